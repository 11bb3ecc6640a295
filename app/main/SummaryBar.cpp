/*
 * Shows the scan totals, a status line, a strip of reclaimable space and the actions on the
 * current selection. Signals from the models reach refresh through m_refresh; it rereads the
 * models, sets texts, visibility and buttons, and calls the fit functions. These decide what the
 * current width allows: fitContent hides the strip and then moves the actions to a second row,
 * while fitTotals and fitStatus shorten texts. The full texts stay in m_totalsHtml, m_totalsPlain
 * and a label property, and the totals label keeps asking for the full width, so the lines can
 * grow back.
 */
#include "app/main/SummaryBar.h"

#include "app/main/InspectorKit.h"
#include "app/main/StackedBar.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DateText.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/KitAccessibility.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/ProminentButton.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Spinner.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quarnel
{

namespace
{

QString bytes(std::int64_t count)
{
    return qString(ByteFormat::string(count));
}

QLabel *captionLabel(const QString &name)
{
    auto *label = makePlainLabel(QString());
    label->setObjectName(name);
    label->setFont(AppFont::caption());
    setForegroundColor(label, SemanticColor::secondary);
    return label;
}

// The filled button asks for the room of a larger margin around its title, in whatever font and style it is shown:
// a width fixed once would cut the title off after the desktop's font or style changed.
class CleanupButton : public QPushButton
{
public:
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(16, 0); }
};

// The first line: it asks for the width of its whole text even while it shows a shortened one, so that it gets
// its room back when there is some again.
class TotalsLabel : public QLabel
{
public:
    // Called with 0 it drops the extra request, so that sizeHint tells the width of the current
    // text alone; refresh measures that way. updateGeometry makes the layout read the new hint.
    void setFullWidth(int width)
    {
        m_fullWidth = width;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        QSize hint = QLabel::sizeHint();
        hint.setWidth(std::max(hint.width(), m_fullWidth));
        return hint;
    }

    // A minimum width of 0 lets the layout squeeze the label below its text; QLabel's own minimum
    // would hold the whole line's width.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    int m_fullWidth = 0;
};

// A status text as set; the label may show it shortened.
constexpr char wholeTextProperty[] = "wholeText";

// The property keeps the full text because fitStatus overwrites the label's text with a shortened
// one; reading text() back would lose the rest for good.
void setWholeText(QLabel *label, const QString &text)
{
    label->setProperty(wholeTextProperty, text);
    label->setText(text);
}

QString wholeText(const QLabel *label)
{
    return label->property(wholeTextProperty).toString();
}

QString trashHelp()
{
    return QStringLiteral("Cleaned items still take up disk space until you empty the Trash.");
}

} // namespace

SummaryBar::EcosystemBar::EcosystemBar(QWidget *parent)
    : QAbstractButton(parent)
    , m_bar(new EcosystemStackedBar(8, QStringLiteral("Reclaimable space by ecosystem"), this))
{
    setObjectName(QStringLiteral("summaryEcosystemBar"));
    setAccessibleName(QStringLiteral("Reclaimable space by ecosystem"));
    setFixedWidth(barWidth);
    setCursor(Qt::PointingHandCursor);
    m_bar->setObjectName(QStringLiteral("summaryStackedBar"));
    // The bar only draws, hovers and tells its segments' tooltips; presses and the other tooltips are the button's.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(m_bar);
    layout->addStretch(1);
}

void SummaryBar::EcosystemBar::setSlices(std::vector<BreakdownSlice<Ecosystem>> slices)
{
    if (slices == m_slices)
        return;
    m_slices = std::move(slices);
    m_bar->setSlices(m_slices);
    setAccessibleDescription(m_bar->accessibilityValue());
}

void SummaryBar::EcosystemBar::paintEvent(QPaintEvent *)
{
    // A plain button: nothing of its own but the keyboard's focus ring.
    if (!hasFocus() || !m_keyboardFocus)
        return;
    QPainter painter(this);
    InspectorKit::paintFocusRing(painter, QRectF(rect()), palette(), 4);
}

void SummaryBar::EcosystemBar::focusInEvent(QFocusEvent *event)
{
    // Focus gained by a mouse click or by returning to the window does not count as Tab, so the
    // ring stays away. The flag is set before the base class asks for a repaint.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

// The reasons are tried in order, so a scan is named before a cleanup and a cleanup before an
// empty selection. The three conditions are the ones refresh disables the button by; an enabled
// button gets an empty help text.
QString SummaryBar::cleanupHelp(bool scanning, bool cleaning, bool planEmpty)
{
    if (scanning)
        return QStringLiteral("Available when the scan finishes");
    if (cleaning)
        return QStringLiteral("A cleanup is in progress");
    if (planEmpty)
        return QStringLiteral("Select items to clean up");
    return {};
}

SummaryBar::SummaryBar(LocationsModel &locationsModel,
    BrowseModel &browseModel,
    ProjectTotals &projectTotals,
    ScansModel &scansModel,
    HistoryModel &historyModel,
    CleanupModel &cleanupModel,
    std::function<Date()> now,
    QWidget *parent)
    : QWidget(parent)
    , m_locationsModel(locationsModel)
    , m_browseModel(browseModel)
    , m_now(std::move(now))
    , m_projectTotals(projectTotals)
    , m_scansModel(scansModel)
    , m_historyModel(historyModel)
    , m_cleanupModel(cleanupModel)
    , m_refresh(new CoalescedRefresh(this,
          [this] {
              refresh();
          }))
    , m_totalsColumn(new QWidget)
    , m_totals(new TotalsLabel)
    , m_scanned(captionLabel(QStringLiteral("scannedLabel")))
    , m_updating(new QWidget)
    , m_updatingLabel(captionLabel(QStringLiteral("updatingLabel")))
    , m_spinner(new Spinner(ControlSize::mini))
    , m_dryRun(captionLabel(QStringLiteral("dryRunLabel")))
    , m_trash(captionLabel(QStringLiteral("trashLabel")))
    , m_bar(new EcosystemBar)
    , m_selection(makePlainLabel(QString()))
    , m_deselect(new QPushButton(QStringLiteral("Deselect")))
    , m_cleanup(new CleanupButton)
{
    setObjectName(QStringLiteral("summaryBar"));
    setProperty(accessibleRoleProperty, static_cast<int>(QAccessible::StatusBar));
    m_totals->setObjectName(QStringLiteral("summaryTotals"));
    m_totals->setTextInteractionFlags(Qt::NoTextInteraction);
    m_selection->setObjectName(QStringLiteral("selectionSummary"));
    setForegroundColor(m_selection, SemanticColor::secondary);
    m_deselect->setObjectName(QStringLiteral("deselectButton"));
    m_cleanup->setObjectName(QStringLiteral("cleanupButton"));
    setForegroundColor(m_dryRun, SemanticColor::orange);
    setPlainToolTip(m_trash, trashHelp());

    // Label and spinner share one container, so a single setVisible shows or hides both; the label
    // itself is then not hidden, which statusText and fitStatus allow for.
    auto *updatingLayout = new QHBoxLayout(m_updating);
    updatingLayout->setContentsMargins(0, 0, 0, 0);
    updatingLayout->setSpacing(4);
    updatingLayout->addWidget(m_updatingLabel);
    updatingLayout->addWidget(m_spinner);

    // No spacing between the status texts: each later one starts with " · ", a space on either side of its dot.
    auto *status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(0);
    // The same order stands in the lists in statusText and fitStatus; a change here has to be made
    // there too, or the spoken and the shown line differ.
    status->addWidget(m_scanned);
    status->addWidget(m_updating);
    status->addWidget(m_dryRun);
    status->addWidget(m_trash);
    status->addStretch(1);

    // The totals give way (cut at their end) before the selection or the cleanup button would.
    m_totalsColumn->setMinimumWidth(1);
    // The column can change its width while the bar keeps its own, for instance when the selection
    // text appears, so resizeEvent alone would miss it.
    m_totalsColumn->installEventFilter(this);
    m_totalsColumn->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *totals = new QVBoxLayout(m_totalsColumn);
    totals->setContentsMargins(0, 0, 0, 0);
    totals->setSpacing(2);
    totals->addWidget(m_totals);
    totals->addLayout(status);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("summaryActions"));
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(16);
    actions->addWidget(m_selection);
    actions->addWidget(m_deselect);
    actions->addWidget(m_cleanup);

    // One row where the totals and the actions fit side by side; otherwise the actions move to a second row, so
    // that neither the figures nor the buttons are ever cut.
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 10, 16, 10);
    rows->setSpacing(8);
    m_firstRow = new QHBoxLayout;
    m_firstRow->setSpacing(16);
    m_firstRow->addWidget(m_totalsColumn, 0, Qt::AlignVCenter);
    m_firstRow->addWidget(m_bar, 0, Qt::AlignVCenter);
    m_firstRow->addStretch(1);
    m_firstRow->addWidget(m_actions, 0, Qt::AlignVCenter);
    m_secondRow = new QHBoxLayout;
    m_secondRow->setSpacing(16);
    m_secondRow->addStretch(1);
    rows->addLayout(m_firstRow);
    rows->addLayout(m_secondRow);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    // The cleanup is the main action here.
    m_cleanup->setDefault(true);
    makeProminent(m_cleanup);
    m_cleanup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_deselect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(m_bar, &QAbstractButton::clicked, this, [this] {
        if (m_browseModel.focusedProjectID())
            m_browseModel.setFocusedProjectID(std::nullopt);
    });
    connect(m_deselect, &QPushButton::clicked, this, [this] {
        m_browseModel.clearSelection();
    });
    connect(m_cleanup, &QPushButton::clicked, this, [this] {
        m_cleanupModel.requestCleanupOfSelection();
    });

    m_refresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_scansModel, &ScansModel::lastScanDateChanged);
    m_refresh->watch(&m_scansModel, &ScansModel::scanStateChanged);
    m_refresh->watch(&m_cleanupModel, &CleanupModel::isCleaningChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::bytesInTrashChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::selectedArtifactsChanged);
    refresh();
}

void SummaryBar::flushRefresh()
{
    m_refresh->flush();
}

// Totals and actions can stand in two rows, so the wider of the two counts, not their sum; the
// strip is left out because it hides first. The whole totals line is measured in bold, though just
// its figures are bold, which leaves a little to spare. With totals of 400, actions of 452 and
// margins of 16 on either side the result is 484.
int SummaryBar::minimumContentWidth() const
{
    const QMargins margins = layout()->contentsMargins();
    const int spacing = m_firstRow->spacing();
    // The widest totals and selection the figures make: three-digit counts and sizes.
    QFont bold = m_totals->font();
    bold.setBold(true);
    const int totals = QFontMetrics(bold).horizontalAdvance(
        formatKey(totalsKey(888), {QStringLiteral("888"), bytes(888'880'000'000)}).remove(QStringLiteral("**")));
    const int selection =
        QFontMetrics(m_selection->font()).horizontalAdvance(QStringLiteral("888 selected · ") + bytes(888'880'000));
    const int cleanup = m_cleanup->sizeHint().width();
    const int actions = selection + spacing + m_deselect->sizeHint().width() + spacing + cleanup;
    return margins.left() + margins.right() + std::max(totals, actions);
}

// The double asterisks mark the bold figures, and the placeholders take the count and the size.
// Just 1 takes the singular; 0 gives "projects".
QStringView SummaryBar::totalsKey(std::size_t count)
{
    return count == 1 ? u"**%lld** project scanned · **%@** reclaimable"
                      : u"**%lld** projects scanned · **%@** reclaimable";
}

QString SummaryBar::statusText() const
{
    QString text;
    // Asks isHidden rather than isVisible, which would be false for these labels until the window
    // is shown. The updating label is not hidden itself, so its container is asked as well.
    for (QLabel *label : {m_scanned, m_updatingLabel, m_dryRun, m_trash}) {
        if (!label->isHidden() && !(label == m_updatingLabel && m_updating->isHidden()))
            text += wholeText(label);
    }
    return text;
}

// Rereads the models in full, whichever signal caused it. fitContent comes last, because it
// measures the texts and the visibility set before it.
void SummaryBar::refresh()
{
    const AppSettings &settings = m_locationsModel.settings();
    const std::size_t known = m_locationsModel.knownProjects().size();
    const QString count = QString::number(known);
    const QString reclaimable = bytes(m_projectTotals.totalReclaimableBytes());
    const QString html = markdownKeyHtml(totalsKey(known), {count, reclaimable});
    if (html != m_totalsHtml) {
        m_totalsHtml = html;
        m_totalsPlain = formatKey(totalsKey(known), {count, reclaimable}).remove(QStringLiteral("**"));
        auto *totals = static_cast<TotalsLabel *>(m_totals);
        // Without this reset the old width would count in the hint, and a shorter text could not
        // make the label ask for less. The format is set again because fitTotals may have left
        // plain text.
        totals->setFullWidth(0);
        totals->setTextFormat(Qt::RichText);
        totals->setText(m_totalsHtml);
        m_totalsWidth = totals->sizeHint().width();
        totals->setFullWidth(m_totalsWidth);
        m_totals->setAccessibleName(m_totalsPlain);
        fitTotals();
    }

    const std::optional<Date> &lastScan = m_scansModel.lastScanDate();
    const bool scanning = !m_scansModel.scanState().isIdle();
    m_scanned->setVisible(lastScan.has_value());
    if (lastScan)
        setWholeText(m_scanned, QStringLiteral("Scanned ") + DateText::relativeDate(*lastScan, m_now()));
    m_updating->setVisible(scanning);
    // A later text starts with its dot, and with a space before it when a text stands before it.
    bool before = lastScan.has_value();
    // Puts a dot before the text, and a space before the dot when something stands to its left: "
    // · Dry run is on" after a scan date, "· Dry run is on" at the start of the line. A hidden
    // label keeps its old text, which statusText skips.
    const auto later = [&before](QLabel *label, bool shown, const QString &text) {
        label->setVisible(shown);
        if (!shown)
            return;
        setWholeText(label, (before ? QStringLiteral(" · ") : QStringLiteral("· ")) + text);
        before = true;
    };
    if (scanning) {
        setWholeText(m_updatingLabel, lastScan ? QStringLiteral(" · Updating…") : QStringLiteral("Scanning…"));
        before = true;
    }
    later(m_dryRun, settings.dryRun, QStringLiteral("Dry run is on"));
    const std::int64_t inTrash = m_historyModel.bytesInTrash();
    later(m_trash, inTrash >= 1, bytes(inTrash) + QStringLiteral(" waiting in the Trash"));
    // The window's status bar for assistive tools: its name changes when a scan ends or a cleanup changes the totals.
    const QString status = statusText().trimmed();
    setAccessibleName(status.isEmpty() ? m_totalsPlain : m_totalsPlain + QStringLiteral(". ") + status);
    // The column asks for the whole status line too, so that it gets its room back when there is some again.
    const int statusWidth = m_scanned->fontMetrics().horizontalAdvance(statusText())
        + (m_updating->isHidden() ? 0 : m_spinner->sizeHint().width() + 4);
    // The request goes to the totals label because the column asks for as much as its widest row;
    // the status labels cannot ask for their full width once shortened. With totals of 300 and a
    // status line of 420 it asks for 420.
    static_cast<TotalsLabel *>(m_totals)->setFullWidth(std::max(m_totalsWidth, statusWidth));
    fitStatus();

    // The overview's breakdown, made once per change for both.
    const std::shared_ptr<const Breakdown> breakdown = m_projectTotals.breakdown(BreakdownScope::all);
    m_hasSlices = !breakdown->ecosystems.empty();
    m_bar->setSlices(breakdown->ecosystems);
    setPlainToolTip(m_bar,
        m_browseModel.selectedArtifacts().empty() ? QStringLiteral("Show the breakdown of reclaimable space")
                                                  : QStringLiteral("Show the summary of the checked items"));

    // The selected items as the cleanup would take them, counted in the breakdown the overview reads too.
    const std::shared_ptr<const Breakdown> selection = m_projectTotals.breakdown(BreakdownScope::selection);
    const bool nothingSelected = selection->artifacts == 0;
    m_selection->setVisible(!nothingSelected);
    m_deselect->setVisible(!nothingSelected);
    if (!nothingSelected)
        setPlainLabelText(m_selection,
            QString::number(selection->artifacts) + QStringLiteral(" selected · ") + bytes(selection->bytes));

    m_cleanup->setText(
        settings.dryRun ? QStringLiteral("Simulate Cleanup…") : QStringLiteral("Move Selected Items to Trash…"));
    const bool cleaning = m_cleanupModel.isCleaning();
    m_cleanup->setEnabled(!nothingSelected && !scanning && !cleaning);
    setPlainToolTip(m_cleanup, cleanupHelp(scanning, cleaning, nothingSelected));
    fitContent();
}

// Adds up size hints, so the result is the same whichever row holds the actions. The first row's
// spacing stands in for the gaps inside m_actions; both are 16 and have to stay equal. A selection
// of 120, a Deselect button of 80 and a cleanup button of 220 need 120 + 16 + 80 + 16 + 220 = 452.
int SummaryBar::actionsWidth() const
{
    const int spacing = m_firstRow->spacing();
    int width = m_cleanup->sizeHint().width();
    if (!m_selection->isHidden())
        width += m_selection->sizeHint().width() + spacing + m_deselect->sizeHint().width() + spacing;
    return width;
}

// Decides by what the column asks for, not by its present width, so a shortened text does not
// change the outcome. A bar 900 wide has a room of 868 after its margins: a column asking for 400
// and actions of 452 fill that exactly and stay in one row, without the strip; at 899 the actions
// move down.
void SummaryBar::fitContent()
{
    const QMargins margins = layout()->contentsMargins();
    const int spacing = m_firstRow->spacing();
    const int room = width() - margins.left() - margins.right();
    const int oneRow = m_totalsColumn->sizeHint().width() + spacing + actionsWidth();
    const bool wrapped = oneRow > room;
    if (wrapped != m_wrapped) {
        m_wrapped = wrapped;
        // Taking the widget out of both rows spares a check of where it is, as removing it from a
        // layout that does not hold it does nothing. The move is made just when the state changes,
        // to avoid a new layout pass on each refresh and resize.
        m_firstRow->removeWidget(m_actions);
        m_secondRow->removeWidget(m_actions);
        if (wrapped)
            m_secondRow->addWidget(m_actions);
        else
            m_firstRow->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
    // The strip gives way first, before the actions move down.
    m_bar->setVisible(m_hasSlices && !wrapped && oneRow + EcosystemBar::barWidth + spacing <= room);
}

// Switches between the rich text and a shortened plain one, since elidedText would count the
// markup as text; a shortened line thus loses its bold figures. Relies on m_totalsWidth, which
// refresh measures beforehand. Until the column is visible its width may not be the final one, so
// the full text stays.
void SummaryBar::fitTotals()
{
    const int room = m_totalsColumn->width();
    if (room >= m_totalsWidth || !m_totalsColumn->isVisible()) {
        if (m_totals->text() != m_totalsHtml) {
            m_totals->setTextFormat(Qt::RichText);
            m_totals->setText(m_totalsHtml);
        }
        return;
    }
    m_totals->setTextFormat(Qt::PlainText);
    m_totals->setText(m_totals->fontMetrics().elidedText(m_totalsPlain, Qt::ElideRight, room));
}

// Hands the room out from left to right, so earlier texts are served first. With 200 px, a first
// text of 120 stays whole and leaves 80; a second of 100 is shortened to fit 80, and what remains
// goes to the next.
void SummaryBar::fitStatus()
{
    int room = m_totalsColumn->isVisible() ? m_totalsColumn->width() : QWIDGETSIZE_MAX;
    const QString whole = statusText().trimmed();
    for (QLabel *label : {m_scanned, m_updatingLabel, m_dryRun, m_trash}) {
        const QString text = wholeText(label);
        const int beside = label == m_updatingLabel ? m_spinner->sizeHint().width() + 4 : 0;
        const QFontMetrics metrics = label->fontMetrics();
        QString shown = text;
        if (metrics.horizontalAdvance(text) + beside > room)
            shown = metrics.elidedText(text, Qt::ElideRight, std::max(room - beside, 0));
        const bool hidden = label->isHidden() || (label == m_updatingLabel && m_updating->isHidden());
        if (!hidden)
            room = std::max(room - metrics.horizontalAdvance(shown) - beside, 0);
        if (shown != label->text())
            label->setText(shown);
        const QString help = label == m_trash ? trashHelp() : QString();
        // A shortened label gets the whole status line as its tooltip; a full one gets its own
        // help, which is empty except for the trash label.
        setPlainToolTip(label, shown == text ? help : whole);
    }
}

bool SummaryBar::eventFilter(QObject *watched, QEvent *event)
{
    // Watches without consuming: the resize still reaches the column.
    if (watched == m_totalsColumn && event->type() == QEvent::Resize) {
        fitTotals();
        fitStatus();
    }
    return QWidget::eventFilter(watched, event);
}

void SummaryBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Settles the rows and the strip; if the column's width changes as a result, its own resize
    // comes through eventFilter and fits the texts there.
    fitContent();
}

void SummaryBar::paintEvent(QPaintEvent *)
{
    // The bar's material: the window colour, a shade apart from the table above it.
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Window);
    painter.fillRect(rect(), fill);
}

} // namespace quarnel
