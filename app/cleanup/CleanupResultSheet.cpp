/*
 * Shows how a real or simulated cleanup went: figures, notices, lists of unconfirmed and skipped
 * items, and buttons that lead on to the history, the feedback window and the Trash. The
 * constructor runs the build methods once over the stored report, then watches the models and
 * refreshes. refresh() updates what can change afterwards: which optional buttons are enabled, and
 * the project's sizes. Buttons that do not apply are not created, so refresh() tests their
 * pointers. The static helpers derive texts, sizes and the minimum height from their arguments
 * alone, without touching the widgets.
 */
#include "app/cleanup/CleanupResultSheet.h"

#include "app/cleanup/CleanupItemList.h"
#include "app/cleanup/SheetLayout.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/QtText.h"
#include "app/model/Workspace.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"
#include "app/ui/WindowRouter.h"
#include "core/base/ByteFormat.h"
#include "core/base/Environment.h"
#include "core/base/PathUtil.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

QString sizeText(std::int64_t bytes)
{
    return qString(ByteFormat::string(bytes));
}

constexpr char16_t logWarningKey[] = u"%lld item(s) couldn't be recorded in the cleanup log, so Cleanup History won't "
                                     u"list them. Restore them from the Trash in your file manager if needed.";
constexpr char16_t unconfirmedKey[] =
    u"%lld item(s) were moved, but Quarnel couldn't confirm what reached the Trash. "
    u"Check the Trash, and use Restore in your file manager if something else is there.";
constexpr char16_t skippedKey[] = u"Skipped %lld item(s)";
// Size before, then size after, for example "900 MB → 600 MB".
constexpr char16_t projectSizesKey[] = u"%@ → %@";

QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent)
{
    QLabel *label = makePlainLabel(text, parent);
    label->setFont(font);
    setForegroundColor(label, SemanticColor::secondary);
    return label;
}

// The reminder that the space comes back only once the Trash is emptied: a rounded panel a shade off the window
// background with a hairline border.
class EmptyTrashCallout : public QWidget
{
public:
    explicit EmptyTrashCallout(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("emptyTrashCallout"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(12);
        layout->addWidget(
            new SymbolView(QStringLiteral("trash"), SemanticColor::accent, 22, this), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *headline = makePlainLabel(QStringLiteral("Empty the Trash to get the space back"), this);
        headline->setFont(AppFont::headline());
        headline->setWordWrap(true);
        texts->addWidget(headline);
        QLabel *detail = secondaryLabel(QStringLiteral("Until then, the items still take up room on your disk. Empty "
                                                       "it from your file manager. You can put items back from "
                                                       "Cleanup History until you do."),
            AppFont::callout(),
            this);
        detail->setWordWrap(true);
        texts->addWidget(detail);
        // The stretch of 1 gives the texts the width beside the symbol, into which they wrap.
        layout->addLayout(texts, 1);
        // The panel is a bare widget with no text of its own, so assistive tools get their name
        // and description from the two labels.
        setAccessibleName(headline->text());
        setAccessibleDescription(detail->text());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &palette = this->palette();
        const QColor window = palette.color(QPalette::Window);
        // A dark window is made lighter (125 means 1.25 times as bright) and a light one darker,
        // so the panel stands out in both appearances.
        const QColor fill = isDarkAppearance(palette) ? window.lighter(125) : window.darker(106);
        QColor border = palette.color(QPalette::WindowText);
        border.setAlphaF(0.14);
        QPainterPath path;
        // The inset of half a pixel puts the middle of the 1-pixel border on pixel centers: the
        // line stays sharp and within the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // paintEvent() reads its colors from the palette each time, so a repaint is all that a new
        // palette needs.
        if (event->type() == QEvent::PaletteChange)
            update();
    }
};

// The choice of reasons also decides what "Copy" yields: a row with a reason copies the reason, a
// row without one copies its path.
CleanupItemList *outcomeList(const std::vector<CleanupOutcome> &outcomes, bool withReasons, QWidget *parent)
{
    auto *list = new CleanupItemList(parent);
    list->setCopyable(true);
    for (const CleanupOutcome &outcome : outcomes) {
        CleanupItemList::Row row;
        row.path = qString(PathUtil::abbreviatingWithTilde(outcome.item.artifact.path));
        if (withReasons)
            row.detail = CleanupResultSheet::outcomeReason(outcome);
        list->addRow(row);
    }
    return list;
}

} // namespace

// The problem lines are taken from m_finished, since the parameter has been moved from by then.
// Members are initialized in the order the class declares them, so m_finished must stay declared
// ahead of m_problemLines.
CleanupResultSheet::CleanupResultSheet(LocationsModel &locationsModel,
    HistoryModel &historyModel,
    ProblemReportModel &problemReportModel,
    WindowRouter &router,
    Workspace &workspace,
    FinishedCleanup finished,
    QWidget *parent)
    : QDialog(parent)
    , m_locationsModel(locationsModel)
    , m_historyModel(historyModel)
    , m_problemReportModel(problemReportModel)
    , m_router(router)
    , m_workspace(workspace)
    , m_finished(std::move(finished))
    , m_problemLines(ProblemReportModel::reportProblemLines(m_finished.report))
    , m_doneButton(new QPushButton(QStringLiteral("Done"), this))
    , m_refresh(new CoalescedRefresh(this, [this] {
        refresh();
    }))
{
    const CleanupReport &report = m_finished.report;
    setObjectName(QStringLiteral("cleanupResultSheet"));
    setWindowTitle(report.dryRun ? QStringLiteral("Simulation Complete") : QStringLiteral("Cleanup Complete"));
    setFont(AppFont::body());
    setMinimumSize(frameWidth, frameHeight(report));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    // The order of these calls is the order on screen. buildTitle() takes its text from
    // windowTitle(), so the window title has to be set before it runs.
    buildTitle(layout);
    buildFigures(layout);
    buildNotices(layout);
    buildItemLists(layout);
    buildButtons(layout);
    // Comes after building, because refresh() works on the buttons and the size label made above.
    watchModel();
    refresh();
    // The width has to be in place before fitHeight(), since it decides how the notices wrap.
    resize(frameWidth, frameHeight(report));
    fitHeight();
    m_doneButton->setFocus();
}

void CleanupResultSheet::buildTitle(QVBoxLayout *layout)
{
    QLabel *title = makePlainLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = AppFont::title2();
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
}

void CleanupResultSheet::buildFigures(QVBoxLayout *layout)
{
    const bool dryRun = m_finished.report.dryRun;
    const std::int64_t reclaimed = m_finished.report.reclaimedBytes();

    // The figures: what moved, and how the cleaned project shrank.
    auto *figures = new QHBoxLayout;
    figures->setSpacing(24);
    auto *moved = new QVBoxLayout;
    QLabel *movedCaption = secondaryLabel(
        dryRun ? QStringLiteral("Would move to Trash") : QStringLiteral("Moved to Trash"), AppFont::caption(), this);
    movedCaption->setObjectName(QStringLiteral("movedCaption"));
    moved->addWidget(movedCaption);
    QLabel *movedBytes = makePlainLabel(sizeText(reclaimed), this);
    movedBytes->setObjectName(QStringLiteral("movedBytes"));
    QFont bigFont = font();
    bigFont.setPixelSize(35);
    bigFont.setBold(true);
    movedBytes->setFont(bigFont);
    moved->addWidget(movedBytes);
    figures->addLayout(moved);
    figures->setAlignment(moved, Qt::AlignVCenter);
    // Without a cleaned project there is no pair of sizes to show. refresh() tests the same
    // optional before it looks for the label.
    if (m_finished.cleanedProject) {
        auto *project = new QVBoxLayout;
        auto *name = new ElidedLabel(qString(m_finished.cleanedProject->name()), Qt::ElideMiddle, this);
        name->setFont(AppFont::caption());
        setForegroundColor(name, SemanticColor::secondary);
        name->setObjectName(QStringLiteral("projectName"));
        project->addWidget(name);
        auto *sizes = new QLabel(this);
        // The label is created empty; refresh() finds it by this name and fills it, so the name
        // must be the same in both places.
        sizes->setObjectName(QStringLiteral("projectSizes"));
        sizes->setTextFormat(Qt::PlainText);
        QFont sizesFont = AppFont::title3();
        sizesFont.setWeight(QFont::DemiBold);
        sizes->setFont(sizesFont);
        project->addWidget(sizes);
        figures->addLayout(project);
        figures->setAlignment(project, Qt::AlignVCenter);
    }
    figures->addStretch(1);
    layout->addLayout(figures);
}

void CleanupResultSheet::buildNotices(QVBoxLayout *layout)
{
    const CleanupReport &report = m_finished.report;
    const bool dryRun = report.dryRun;
    const std::size_t logFailures = report.logFailures().size();
    const std::int64_t reclaimed = report.reclaimedBytes();

    QLabel *summary = secondaryLabel(summaryText(report), font(), this);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    // A dry run has moved nothing, and with a total of zero there is no space to get back, so the
    // reminder is left out in both cases.
    if (!dryRun && reclaimed > 0)
        layout->addWidget(new EmptyTrashCallout(this));

    if (logFailures > 0) {
        auto *warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), SemanticColor::orange, this);
        warning->setObjectName(QStringLiteral("logWarning"));
        // The plain text goes in through setText(): unlike the Git warnings of the confirmation
        // sheet, this key holds no Markdown.
        warning->setText(formatKey(logWarningKey, {static_cast<std::int64_t>(logFailures)}));
        layout->addWidget(warning);
    }
}

// Adds up to two lists, each with its own heading or warning above it. Both have a stretch of 1
// and so share the spare height; the minimum heights of 60 and 120 leave more to the skipped items
// when room is short.
void CleanupResultSheet::buildItemLists(QVBoxLayout *layout)
{
    const std::vector<CleanupOutcome> problems = m_finished.report.problems();
    const std::vector<CleanupOutcome> unconfirmed = m_finished.report.unconfirmedOutcomes();

    bool hasList = false;
    if (!unconfirmed.empty()) {
        auto *warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle"), SemanticColor::orange, this);
        warning->setObjectName(QStringLiteral("unconfirmedWarning"));
        warning->setText(formatKey(unconfirmedKey, {static_cast<std::int64_t>(unconfirmed.size())}));
        layout->addWidget(warning);
        // Without reasons, as the warning above speaks for all these rows; copying them yields
        // their paths.
        CleanupItemList *list = outcomeList(unconfirmed, false, this);
        list->setObjectName(QStringLiteral("unconfirmedList"));
        list->setAccessibleName(QStringLiteral("Unconfirmed items"));
        list->setMinimumHeight(60);
        layout->addWidget(list, 1);
        hasList = true;
    }

    if (!problems.empty()) {
        QLabel *heading = makePlainLabel(formatKey(skippedKey, {static_cast<std::int64_t>(problems.size())}), this);
        heading->setObjectName(QStringLiteral("problemsHeading"));
        heading->setFont(AppFont::headline());
        setForegroundColor(heading, SemanticColor::orange);
        layout->addWidget(heading);
        // With reasons, as each item can have been left out for a different cause; copying yields
        // those texts.
        CleanupItemList *list = outcomeList(problems, true, this);
        list->setObjectName(QStringLiteral("problemList"));
        // Reuses the heading, so the name read out includes the number of items.
        list->setAccessibleName(heading->text());
        list->setMinimumHeight(120);
        layout->addWidget(list, 1);
        hasList = true;
    }

    // The lists take the room left over; without them the buttons stay at the bottom.
    if (!hasList)
        layout->addStretch(1);
}

// Decides which buttons exist, which follows from the report and so stays fixed: history after a
// real run, the problem report when there are problem lines, the Trash when a real run moved
// something. Whether an existing button can be pressed at the moment is left to refresh().
void CleanupResultSheet::buildButtons(QVBoxLayout *layout)
{
    const bool dryRun = m_finished.report.dryRun;
    const std::vector<CleanupOutcome> succeeded = m_finished.report.succeeded();

    auto *buttons = new QHBoxLayout;
    if (!dryRun) {
        m_historyButton = new QPushButton(QStringLiteral("Cleanup History…"), this);
        m_historyButton->setObjectName(QStringLiteral("historyButton"));
        // Push buttons in a dialog are auto-default unless told otherwise, and would then take
        // Return while they have the focus. With this off on each button, Return goes to "Done",
        // the default button.
        m_historyButton->setAutoDefault(false);
        connect(m_historyButton, &QPushButton::clicked, this, &CleanupResultSheet::openHistory);
        buttons->addWidget(m_historyButton);
    }
    if (!m_problemLines.empty()) {
        m_reportButton = new QPushButton(QStringLiteral("Report a Problem…"), this);
        m_reportButton->setObjectName(QStringLiteral("reportButton"));
        m_reportButton->setAutoDefault(false);
        setPlainToolTip(m_reportButton, QStringLiteral("Send these failures to Quarnel support from your mail app"));
        connect(m_reportButton, &QPushButton::clicked, this, &CleanupResultSheet::reportProblem);
        buttons->addWidget(m_reportButton);
    }
    buttons->addStretch(1);
    if (!dryRun && !succeeded.empty()) {
        m_trashButton = new QPushButton(QStringLiteral("Show in Trash"), this);
        m_trashButton->setObjectName(QStringLiteral("showInTrashButton"));
        m_trashButton->setAutoDefault(false);
        setPlainToolTip(m_trashButton,
            QStringLiteral(
                "Show this cleanup's items in the Trash in your file manager. Its Restore, or Put Back in Cleanup "
                "History, returns them to where they were."));
        connect(m_trashButton, &QPushButton::clicked, this, &CleanupResultSheet::showInTrash);
        buttons->addWidget(m_trashButton);
    }
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setAutoDefault(false);
    m_doneButton->setDefault(true);
    connect(m_doneButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_doneButton);
    layout->addLayout(buttons);
}

// The history signals bear on what trashPaths() finds, the known projects on the size shown as
// "after", and the router's scenes on whether the history and feedback buttons have a window to
// open.
void CleanupResultSheet::watchModel()
{
    m_refresh->watch(&m_historyModel, &HistoryModel::historyChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::bytesInTrashChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_refresh->watch(&m_router, &WindowRouter::scenesChanged);
}

// Serves as minimum height, starting height and lower bound for fitHeight(). A real run without
// problems gives 64 + 280 = 344; with both problems and unconfirmed items it gives 64 + 440 + 140
// = 644; a dry run with neither gives 280.
int CleanupResultSheet::frameHeight(const CleanupReport &report)
{
    return (report.dryRun ? 0 : 64) + (report.problems().empty() ? 280 : 440)
        + (report.unconfirmedOutcomes().empty() ? 0 : 140);
}

// Counts the succeeded items alone; the skipped ones are counted in their own heading. Three moved
// items give "3 item(s) moved.", and a dry run of them gives "3 item(s) passed all safety checks."
// followed by the hint about Settings.
QString CleanupResultSheet::summaryText(const CleanupReport &report)
{
    QString text = QString::number(report.succeeded().size()) + QStringLiteral(" item(s) ")
        + (report.dryRun ? QStringLiteral("passed all safety checks") : QStringLiteral("moved")) + QLatin1Char('.');
    if (report.dryRun)
        text += QStringLiteral(" Turn off dry run in Settings to clean for real.");
    return text;
}

QString CleanupResultSheet::outcomeReason(const CleanupOutcome &outcome)
{
    using Kind = CleanupOutcome::Status::Kind;
    switch (outcome.status.kind) {
    case Kind::skipped:
        // The violation is optional and is tested before it is read; without one the prefix stands
        // alone.
        return QStringLiteral("Skipped for safety: ")
            + (outcome.status.violation ? qString(description(*outcome.status.violation)) : QString());
    case Kind::failed:
        // The message is free text that can hold a path at any point, so the home folder is
        // searched for inside it instead of being cut from the front.
        return QStringLiteral("Failed: ")
            + withHomeAbbreviated(qString(outcome.status.message), qString(Environment::homeDirectory()));
    // Successful items have no reason and fall through to the empty text. Naming both kinds
    // instead of using a default lets compilers warn here when a new kind is added.
    case Kind::trashed:
    case Kind::wouldTrash:
        break;
    }
    return QString();
}

// Replaces the home folder where it stands as a whole path or as the start of one. With the home
// "/home/me", the text "'/home/me/x' to /home/meg" becomes "'~/x' to /home/meg": the first match
// follows a quote and goes on with a slash, while the second goes on with a letter and so belongs
// to another name.
QString CleanupResultSheet::withHomeAbbreviated(const QString &text, const QString &home)
{
    QString folder = home;
    // "/home/me/" becomes "/home/me", so that the character after a match is the slash or the end
    // tested below. The length check keeps a lone "/" from being cut to nothing.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // An empty folder would match everywhere, and the root would match the slashes inside other
    // paths, so both leave the text unchanged.
    if (folder.isEmpty() || folder == QStringLiteral("/"))
        return text;
    // The full stop is left out on purpose of this set: it can belong to a name or end a sentence,
    // and the test for the end of a match looks one character further to tell.
    const auto isNameCharacter = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-');
    };
    QString result;
    // Everything before `from` has already been copied into `result`, either as it was or as a
    // tilde.
    qsizetype from = 0;
    // Moves on by one character, not past the whole match, so a rejected match cannot hide one
    // that starts inside it. The `at < from` test below then drops matches that overlap text
    // already replaced.
    for (qsizetype at = text.indexOf(folder); at >= 0; at = text.indexOf(folder, at + 1)) {
        const qsizetype end = at + folder.size();
        // A path starts the text or follows a space, a quote or a bracket, never another name.
        const bool starts = at == 0 || !(isNameCharacter(text[at - 1]) || text[at - 1] == QLatin1Char('/'));
        // It goes on with "/" or ends: a sentence's full stop ends it, "/home/me.old" does not.
        const bool ends = end == text.size() || text[end] == QLatin1Char('/')
            || (!isNameCharacter(text[end])
                && !(text[end] == QLatin1Char('.') && end + 1 < text.size() && isNameCharacter(text[end + 1])));
        if (!starts || !ends || at < from)
            continue;
        result += text.mid(from, at - from) + QLatin1Char('~');
        // Points just behind the folder, so a slash that follows is copied with the next piece and
        // "~/x" keeps it.
        from = end;
    }
    // Adds the rest. If nothing was replaced, `from` is still 0 and this is the whole text.
    return result + text.mid(from);
}

// For a project of 900 MB with 300 MB reclaimed, a dry run gives 900 and 600. A real run gives the
// total of `current` if the project is still known, say 650, and otherwise the same estimate of
// 600. Without a cleaned project the default sizes are returned.
CleanupResultSheet::ProjectSizes CleanupResultSheet::projectSizes(
    const FinishedCleanup &finished, const std::optional<Project> &current)
{
    ProjectSizes sizes;
    if (!finished.cleanedProject)
        return sizes;
    sizes.before = finished.cleanedProject->totalBytes();
    // A dry run passes over `current`: nothing was moved, so the known size would not show what
    // the cleanup would save.
    if (!finished.report.dryRun && current)
        sizes.after = current->totalBytes();
    else
        sizes.after = sizes.before - finished.report.reclaimedBytes();
    // The estimate falls below zero when the report reclaimed more than the project's own total:
    // 200 MB less 300 MB is shown as 0.
    sizes.after = std::max<std::int64_t>(0, sizes.after);
    return sizes;
}

void CleanupResultSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Back from the file manager: the items may have been put back or the Trash emptied meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_refresh->schedule();
}

void CleanupResultSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Wrapping depends on the width alone. Leaving out pure height changes keeps a height set by
    // fitHeight() from starting it again.
    if (event->oldSize().width() != event->size().width())
        fitHeight();
}

void CleanupResultSheet::refresh()
{
    // Each pointer is tested because buildButtons() may have left the button out. The first two
    // depend on whether the router has the window they would open.
    if (m_historyButton)
        m_historyButton->setEnabled(m_router.hasScene(WindowID::history));
    if (m_reportButton)
        m_reportButton->setEnabled(m_router.hasScene(WindowID::feedback));
    // Disabled once the history has no place in the Trash left to show for this report.
    if (m_trashButton)
        m_trashButton->setEnabled(!trashPaths().isEmpty());
    if (m_finished.cleanedProject) {
        if (auto *label = findChild<QLabel *>(QStringLiteral("projectSizes"))) {
            // The project is looked up by its path at each refresh, so a newer known size replaces
            // the estimate while the sheet is open.
            const ProjectSizes sizes =
                projectSizes(m_finished, m_locationsModel.knownProjectAtPath(m_finished.cleanedProject->path));
            label->setText(formatKey(projectSizesKey, {sizeText(sizes.before), sizeText(sizes.after)}));
        }
    }
    fitHeight();
}

// Goes from the report to its history records and from those to their places in the Trash. The
// result is worked out at each call and not kept, because items can leave the Trash while the
// sheet is open.
QStringList CleanupResultSheet::trashPaths() const
{
    QStringList paths;
    for (const QUrl &url : m_historyModel.trashURLs(m_historyModel.historyRecordsForReport(m_finished.report)))
        paths << url.toLocalFile();
    return paths;
}

void CleanupResultSheet::showInTrash()
{
    // Looked up again at the click, since the button may still be enabled from an earlier refresh.
    // If nothing is left, the scheduled refresh disables it.
    const QStringList paths = trashPaths();
    if (!paths.isEmpty())
        m_workspace.showInTrash(paths);
    else
        m_refresh->schedule();
}

void CleanupResultSheet::openHistory()
{
    accept();
    // Members are still read after accept(), so closing the sheet must not delete it on the spot;
    // a deferred deletion is fine. The same holds for reportProblem().
    m_router.open(WindowID::history);
}

void CleanupResultSheet::reportProblem()
{
    // The draft is filled in before the feedback window is opened, so it is ready when the window
    // appears.
    m_problemReportModel.draftFeedbackFromErrors(m_problemLines);
    accept();
    m_router.open(WindowID::feedback);
}

// The cast holds because the constructor installs a QVBoxLayout. The lower bound comes from the
// report, so a sheet with lists does not shrink to the height of one without.
void CleanupResultSheet::fitHeight()
{
    SheetLayout::fitHeight(this, static_cast<QBoxLayout *>(layout()), frameHeight(m_finished.report));
}

} // namespace quarnel
