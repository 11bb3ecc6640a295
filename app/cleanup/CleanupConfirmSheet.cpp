/*
 * Builds the dialog that shows one pending cleanup and passes the user's go-ahead to the cleanup
 * model. The constructor lays out, once, everything that follows from the stored request;
 * refresh() redoes the parts that depend on the live models, which are the state of the confirm
 * button and the warning about recently active projects. Model signals reach refresh() through the
 * coalescing helper, while confirm() calls it directly. Both compare the id of the model's current
 * request with the stored one, so the sheet acts for the request it displays. A change of notices
 * or width ends in fitHeight(), because wrapped text changes the height needed.
 */
#include "app/cleanup/CleanupConfirmSheet.h"

#include "app/cleanup/CleanupItemList.h"
#include "app/cleanup/SheetLayout.h"
#include "app/model/CleanupModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"
#include "core/rules/CleanupRule.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

// The backticks are Markdown, which is why this text and the next go through markdownKeyHtml()
// before they reach a label as rich text.
constexpr char16_t trackedKey[] =
    u"%lld item(s) contain files committed to Git. They'll show up as deleted in `git status` until regenerated.";
constexpr char16_t unknownKey[] = u"%lld item(s) are in a Git repository whose index Quarnel couldn't read. Check "
                                  u"`git status` before emptying the Trash.";
// %@ takes the formatted size and %lld the item count, in the order of the argument list; the
// asterisks make the size bold.
constexpr char16_t totalKey[] = u"Total: **%@** in %lld item(s)";

// One line: a project name too long for the sheet is cut in the middle, whole in its tooltip.
ElidedLabel *makeTitle(const QString &text, QWidget *parent)
{
    auto *title = new ElidedLabel(text, Qt::ElideMiddle, parent);
    QFont font = AppFont::title2();
    font.setBold(true);
    title->setFont(font);
    title->setObjectName(QStringLiteral("title"));
    return title;
}

} // namespace

// Keeps its own copy of the request, so title, notices, rows and total stay as they were when the
// sheet opened, even if the model moves on to another one. The body reads m_pending, because
// `pending` has been moved from by then.
CleanupConfirmSheet::CleanupConfirmSheet(
    LocationsModel &locationsModel, CleanupModel &cleanupModel, PendingCleanup pending, QWidget *parent)
    : QDialog(parent)
    , m_locationsModel(locationsModel)
    , m_cleanupModel(cleanupModel)
    , m_pending(std::move(pending))
    , m_activeWarning(new SymbolLabel(QStringLiteral("bolt.fill"), SemanticColor::orange, this))
    , m_confirmButton(new QPushButton(this))
    , m_refresh(new CoalescedRefresh(this, [this] {
        refresh();
    }))
{
    setObjectName(QStringLiteral("cleanupConfirmSheet"));
    setWindowTitle(qString(m_pending.title));
    setFont(AppFont::body());
    setMinimumSize(minimumWidth, minimumHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(makeTitle(qString(m_pending.title), this));

    SymbolLabel *mode = m_pending.dryRun ? new SymbolLabel(QStringLiteral("eye"), SemanticColor::orange, this)
                                         : new SymbolLabel(QStringLiteral("trash"), SemanticColor::primary, this);
    mode->setObjectName(QStringLiteral("modeNotice"));
    mode->setText(m_pending.dryRun
            ? QStringLiteral("Dry run is on. Every safety check runs, but nothing is moved.")
            : QStringLiteral("These items will be moved to the Trash. You can put them back from Cleanup History until "
                             "you empty the Trash."));
    layout->addWidget(mode);

    m_activeWarning->setObjectName(QStringLiteral("activeProjectsWarning"));
    // Hidden until refresh() finds an active project, but in the layout from the start, so it
    // keeps its place above the Git warnings.
    m_activeWarning->setVisible(false);
    layout->addWidget(m_activeWarning);

    // The counts are of plan items, not of projects.
    if (const std::int64_t tracked = trackedItemCount(m_pending.plan); tracked > 0) {
        // The stored plan does not change while the sheet is open, so the Git warnings are created
        // here or not at all, unlike the one refresh() shows and hides.
        auto *warning = new SymbolLabel(QStringLiteral("arrow.triangle.branch"), SemanticColor::orange, this);
        warning->setObjectName(QStringLiteral("trackedFilesWarning"));
        warning->setRichText(markdownKeyHtml(trackedKey, {tracked}));
        layout->addWidget(warning);
    }
    if (const std::int64_t unknown = unknownTrackingItemCount(m_pending.plan); unknown > 0) {
        auto *warning = new SymbolLabel(QStringLiteral("questionmark.circle"), SemanticColor::secondary, this);
        warning->setObjectName(QStringLiteral("unknownTrackingWarning"));
        warning->setRichText(markdownKeyHtml(unknownKey, {unknown}));
        layout->addWidget(warning);
    }

    auto *list = new CleanupItemList(this);
    list->setObjectName(QStringLiteral("itemList"));
    list->setAccessibleName(QStringLiteral("Items to clean"));
    list->setMinimumHeight(220);
    for (const CleanupItem &item : m_pending.plan.items) {
        const Artifact &artifact = item.artifact;
        // An artifact may have no rule; its caption is then empty, and the list leaves the caption
        // line out.
        const CleanupRule *rule = artifact.rule();
        list->addRow(CleanupItemList::Row{
            qString(PathUtil::abbreviatingWithTilde(artifact.path)),
            rule ? qString(rule->reason) : QString(),
            qString(ByteFormat::string(artifact.reclaimableBytes())),
            artifact.hasTrackedFiles(),
            artifact.gitTrackingUnknown,
        });
    }
    // The stretch of 1 gives the list the height that the notices and the bottom row leave over.
    layout->addWidget(list, 1);

    auto *bottom = new QHBoxLayout;
    auto *total = new QLabel(this);
    total->setObjectName(QStringLiteral("total"));
    setMarkdownKeyText(total,
        totalKey,
        {qString(ByteFormat::string(m_pending.plan.totalBytes())),
            static_cast<std::int64_t>(m_pending.plan.items.size())});
    bottom->addWidget(total);
    bottom->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Return presses the button that has the focus: on Cancel it cancels, never moves anything.
    cancel->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmButton->setText(m_pending.dryRun ? QStringLiteral("Simulate") : QStringLiteral("Move to Trash"));
    // Return confirms while no other button has the focus.
    m_confirmButton->setAutoDefault(true);
    m_confirmButton->setDefault(true);
    styleConfirmButton();
    connect(m_confirmButton, &QPushButton::clicked, this, &CleanupConfirmSheet::confirm);
    bottom->addWidget(m_confirmButton);
    layout->addLayout(bottom);

    // The first two signals bear on the confirm button, the last two on the active-project
    // warning.
    m_refresh->watch(&m_cleanupModel, &CleanupModel::isCleaningChanged);
    m_refresh->watch(&m_cleanupModel, &CleanupModel::pendingCleanupChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    // Called directly, not through the coalescing helper, so that the button and the warning are
    // settled before the sheet is sized.
    refresh();
    // The start width has to be set before fitHeight(), since it decides how the notices wrap.
    resize(minimumWidth, minimumHeight);
    fitHeight();
    m_confirmButton->setFocus();
}

// Projects A to E give the elements A, B, C and "2 more"; three projects give their names alone.
// Both the verb and the closing pronoun follow the number of projects, not the number of elements.
QString CleanupConfirmSheet::activeProjectsWarning(const std::vector<Project> &projects, std::int64_t activeDays)
{
    const std::size_t count = projects.size();
    QStringList elements;
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 3); ++i)
        elements << qString(projects[i].name());
    // `count` is unsigned, but at least 4 here, so the subtraction cannot wrap: four projects give
    // "1 more".
    if (count >= 4)
        elements << QString::number(count - 3) + QStringLiteral(" more");
    // front() needs a non-empty list, which a count of 1 guarantees.
    const QString subject = count == 1 ? elements.front() + QStringLiteral(" was")
                                       : QLocale().createSeparatedList(elements) + QStringLiteral(" were");
    // For 1 the number is dropped: "within the last day", but "within the last 14 days".
    const QString window =
        activeDays == 1 ? QStringLiteral("day") : QString::number(activeDays) + QStringLiteral(" days");
    return subject + QStringLiteral(" active within the last ") + window + QStringLiteral(". ")
        + QStringLiteral("You'll need to reinstall or rebuild before working on ")
        + (count == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" again.");
}

std::int64_t CleanupConfirmSheet::trackedItemCount(const CleanupPlan &plan)
{
    return std::ranges::count_if(plan.items, [](const CleanupItem &item) {
        return item.artifact.hasTrackedFiles();
    });
}

// Tested apart from hasTrackedFiles(), so an item for which both hold is counted in both warnings.
std::int64_t CleanupConfirmSheet::unknownTrackingItemCount(const CleanupPlan &plan)
{
    return std::ranges::count_if(plan.items, [](const CleanupItem &item) {
        return item.artifact.gitTrackingUnknown;
    });
}

void CleanupConfirmSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The prominent look is applied again, after the base class has handled the new palette.
    if (event->type() == QEvent::PaletteChange)
        styleConfirmButton();
}

void CleanupConfirmSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A change of height alone is left out, so that a height set by fitHeight() does not start it
    // again.
    if (event->oldSize().width() != event->size().width())
        fitHeight();
}

// Checks the same conditions as refresh() does for the button. The check is needed again here
// because model signals are coalesced: the button can still be enabled for a moment after the
// model has changed.
void CleanupConfirmSheet::confirm()
{
    // A sheet left over from another request never confirms the one it does not show.
    const std::optional<PendingCleanup> &current = m_cleanupModel.pendingCleanup();
    if (m_cleanupModel.isCleaning() || !current || current->id != m_pending.id)
        return;
    // `current` refers into the model, which may change it during this call, so it is not read
    // afterwards; refresh() fetches its own.
    m_cleanupModel.confirmPendingCleanup();
    // At once, not at the next refresh: a second Return in the same turn finds the button disabled.
    refresh();
}

void CleanupConfirmSheet::refresh()
{
    const std::optional<PendingCleanup> &current = m_cleanupModel.pendingCleanup();
    // The optional is tested before its id is read. If no request or another one is pending, the
    // button is disabled while the rest of the sheet stays as it is.
    m_confirmButton->setEnabled(!m_cleanupModel.isCleaning() && current && current->id == m_pending.id);

    const std::vector<Project> active = m_cleanupModel.activeProjects(m_pending.plan.items);
    if (active.empty()) {
        m_activeWarning->setVisible(false);
    } else {
        // The empty case is handled above because the text needs at least one project. The day
        // count is read at each refresh, so a changed setting shows up in an open sheet.
        m_activeWarning->setText(activeProjectsWarning(active, m_locationsModel.settings().activity.activeDays()));
        m_activeWarning->setVisible(true);
    }
    fitHeight();
}

void CleanupConfirmSheet::styleConfirmButton()
{
    SheetLayout::makeProminent(m_confirmButton);
}

// The cast holds because the constructor installs a QVBoxLayout, which is a QBoxLayout; a
// different kind of layout would need a change here.
void CleanupConfirmSheet::fitHeight()
{
    SheetLayout::fitHeight(this, static_cast<QBoxLayout *>(layout()), minimumHeight);
}

} // namespace quarnel
