/*
 * Builds the sidebar column and keeps its rows in step with the models. Data flows one way: a
 * click writes a filter or setting to a model or emits a signal, the model's change signal reaches
 * the coalesced refresh, and `refresh()` then reads everything back and updates badges, selection,
 * captions and tooltips. Ecosystem and location rows are rebuilt when their list differs from the
 * remembered one, and otherwise updated in place. The fixed parts must be built before the first
 * refresh, which addresses the "Show" rows by position.
 */
#include "app/main/SidebarView.h"

#include "app/main/SidebarRow.h"
#include "app/model/BrowseModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/EcosystemText.h"
#include "app/ui/KitAccessibility.h"
#include "app/ui/RefusedLocations.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/base/Environment.h"
#include "core/base/PathUtil.h"
#include "core/scan/LocationPolicy.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

// The label has no parent here; the layout it is added to gives it one. Plain text format keeps Qt
// from reading a title as rich text.
QLabel *makeHeader(const QString &title)
{
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    QFont font = AppFont::caption();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setContentsMargins(10, 12, 10, 4);
    setForegroundColor(label, SemanticColor::secondary);
    return label;
}

// The switch under the list: in a sidebar too narrow for its title (a small screen at a large scale) the title is
// shortened with "…" rather than cut, and reads whole as its name and tooltip.
class ShorteningSwitch : public QCheckBox
{
public:
    // The accessible name is set explicitly because the visible text may later be shortened;
    // without it, assistive tools would read the cut text.
    ShorteningSwitch(const QString &title, const QString &help)
        : QCheckBox(title)
        , m_title(title)
        , m_help(help)
    {
        setAccessibleName(title);
        setPlainToolTip(this, help);
    }

    // Based on the whole title even while a shortened one is shown. If the hint followed the shown
    // text, a switch once shortened would ask for less room and might never grow back.
    QSize sizeHint() const override { return wholeHint(); }

    QSize minimumSizeHint() const override
    {
        const QSize whole = wholeHint();
        // Takes the title's width out of the whole hint and puts the width of "…" in. With a whole
        // hint of 205, a title of 180 and an ellipsis of 10, the minimum is 35.
        return QSize(whole.width() - fontMetrics().horizontalAdvance(m_title) + fontMetrics().horizontalAdvance(u'…'),
            whole.height());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QCheckBox::resizeEvent(event);
        // What remains of the hint without the title is the indicator and its spacing. With a
        // whole hint of 205 and a title of 180 that is 25, so a switch 125 wide leaves 100 for the
        // text. The room turns negative when the switch is narrower than the indicator part, hence
        // the clamp to 0 below.
        const int room = width() - (wholeHint().width() - fontMetrics().horizontalAdvance(m_title));
        const QString shown = fontMetrics().elidedText(m_title, Qt::ElideRight, std::max(room, 0));
        // Most resizes change nothing in the text; returning here spares a `setText`, which would
        // make the layout work again. The tooltip depends on the shown text alone, so it is still
        // right.
        if (shown == text())
            return;
        setText(shown);
        setPlainToolTip(this, shown == m_title ? m_help : m_title + QStringLiteral(": ") + m_help);
    }

private:
    // The width Qt would ask for with the full title. Qt measures the current text, so the
    // difference between the two texts is added: a hint of 125 for a shown text of 100 becomes 205
    // for a title of 180.
    QSize wholeHint() const
    {
        if (text() == m_title)
            return QCheckBox::sizeHint();
        const int missing = fontMetrics().horizontalAdvance(m_title) - fontMetrics().horizontalAdvance(text());
        return QCheckBox::sizeHint() + QSize(missing, 0);
    }

    QString m_title;
    QString m_help;
};

// A stable suffix for the row's object name. A filter that selects no ecosystem stands for the
// unsupported stacks.
QString rawName(const EcosystemFilter &filter)
{
    if (const auto ecosystem = filter.selectedEcosystem())
        return qString(rawValue(*ecosystem));
    return QStringLiteral("unsupported");
}

} // namespace

// The enum value is the array index, here as in `counts()`, so ecosystem values must run from 0
// without gaps up to the size of `allEcosystems`.
std::int64_t SidebarView::Counts::of(const EcosystemFilter &filter) const
{
    if (const auto ecosystem = filter.selectedEcosystem())
        return byEcosystem[static_cast<std::size_t>(*ecosystem)];
    return unsupported;
}

// A project may count under several ecosystems but under one status. An active project with two
// ecosystems and an enabled artifact adds 1 to `all`, 1 to its status and 1 to each of the two
// ecosystems, so the ecosystem badges can add up to more than "All Projects", while the statuses
// add up to it.
SidebarView::Counts SidebarView::counts(const LocationsModel &locationsModel, Date now)
{
    const AppSettings &settings = locationsModel.settings();
    const std::set<RuleCategory> enabled = settings.enabledCategories();
    Counts counts;
    for (const Project &project : locationsModel.knownProjects()) {
        // Counted before the cleanable test, because a project of unsupported stacks counts here
        // even with nothing to clean.
        if (project.isUnsupportedOnly())
            ++counts.unsupported;
        // One artifact with a known rule in an enabled category is enough. An artifact without a
        // rule never makes a project cleanable.
        const bool cleanable = std::ranges::any_of(project.artifacts, [&enabled](const Artifact &artifact) {
            const CleanupRule *rule = artifact.rule();
            return rule && enabled.contains(rule->category);
        });
        if (!cleanable)
            continue;
        ++counts.all;
        ++counts.byStatus[static_cast<std::size_t>(project.activityStatus(settings.activity, now))];
        for (Ecosystem ecosystem : project.ecosystems)
            ++counts.byEcosystem[static_cast<std::size_t>(ecosystem)];
    }
    return counts;
}

// Gathers the answer on the calling thread and hands it to the overload below, so both give the
// same texts. `refresh()` uses the other overload, with answers from the checks, so as not to wait
// for the disk.
SidebarView::LocationTexts SidebarView::locationTexts(const ProjectTotals &totals, const std::string &path)
{
    LocationChecks::Answer answer;
    answer.refusal = LocationPolicy::refusal(path, Environment::homeDirectory());
    answer.resolved = PathUtil::resolved(path);
    return locationTexts(totals, path, answer);
}

SidebarView::LocationTexts SidebarView::locationTexts(
    const ProjectTotals &totals, const std::string &path, const std::optional<LocationChecks::Answer> &answer)
{
    LocationTexts texts;
    texts.title = qString(PathUtil::lastComponent(path));
    // The order of the cases matters: a refusal is tested before the resolved path, so a refused
    // folder that exists shows the refusal and not a size. With neither a refusal nor a resolved
    // path the folder counts as missing, and its caption stays empty.
    if (!answer) {
        texts.caption = notKnownYetText();
        texts.help = notAnsweringText(path);
    } else if (answer->refusal) {
        // Short, so that the folder's name keeps its room; why is in the tooltip and the Scanning pane.
        texts.caption = QStringLiteral("Not scanned");
        texts.warning = true;
        texts.help = refusalMessage(path, *answer->refusal) + QStringLiteral(" Right-click to remove it.");
    } else if (answer->resolved) {
        // The real path, so that projects recorded under it count for a location stored through a link.
        texts.caption = qString(ByteFormat::string(totals.reclaimableBytesInRoot(*answer->resolved)));
        texts.help = qString(PathUtil::abbreviatingWithTilde(path));
    } else {
        texts.warning = true;
        texts.help = QStringLiteral("Folder not found: ") + qString(path);
    }
    return texts;
}

// `now` is a function rather than a date, so that each refresh sorts projects by activity as of
// that moment.
SidebarView::SidebarView(LocationsModel &locationsModel,
    BrowseModel &browseModel,
    ProjectTotals &projectTotals,
    DesktopActions &desktopActions,
    std::function<Date()> now,
    QWidget *parent)
    : QWidget(parent)
    , m_locationsModel(locationsModel)
    , m_browseModel(browseModel)
    , m_now(std::move(now))
    , m_projectTotals(projectTotals)
    , m_desktopActions(desktopActions)
    , m_refresh(new CoalescedRefresh(this,
          [this] {
              refresh();
          }))
    , m_ecosystemSection(new QWidget)
    , m_resetButton(new QPushButton(QStringLiteral("Reset")))
    , m_ecosystemRowsLayout(new QVBoxLayout)
    , m_locationRowsLayout(new QVBoxLayout)
    , m_showEmpty(new ShorteningSwitch(QStringLiteral("Show already-clean projects"),
          QStringLiteral("Also list projects that have nothing to clean")))
{
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(QStringLiteral("Sidebar"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("sidebarContent"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(6, 0, 6, 8);
    list->setSpacing(0);

    // The sections appear in the order of these calls. The locations come last because that
    // section ends with the stretch that pushes all rows to the top.
    buildShowSection(list);
    buildEcosystemSection(list);
    buildLocationSection(list);
    QScrollArea *scroll = buildScroll(content);
    QWidget *footer = buildFooter();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    setForegroundColor(divider, SemanticColor::tertiary);
    layout->addWidget(divider);
    layout->addWidget(footer);

    // Comes after the building steps, since a refresh needs the rows to exist. The direct call
    // fills the sidebar at once, without waiting for a model to change.
    watchModel();
    refresh();
}

void SidebarView::buildShowSection(QVBoxLayout *list)
{
    list->addWidget(makeHeader(QStringLiteral("Show")));

    struct ShowRow {
        ActivityFilter filter;
        QString name;
        QString title;
        QString symbol;
    };

    // The order is a contract with `refresh()`: "All Projects" at position 0, then the statuses in
    // the order of `allActivityStatuses`. Reordering one without the other puts counts and
    // tooltips on the wrong rows.
    const ShowRow showRows[] = {
        {ActivityFilter::all(),
            QStringLiteral("all"),
            QStringLiteral("All Projects"),
            QStringLiteral("square.stack.3d.up")},
        {ActivityFilter::status(ActivityStatus::active),
            QStringLiteral("active"),
            QStringLiteral("Active"),
            QStringLiteral("bolt.fill")},
        {ActivityFilter::status(ActivityStatus::older),
            QStringLiteral("older"),
            QStringLiteral("Older"),
            QStringLiteral("clock")},
        {ActivityFilter::status(ActivityStatus::inactive),
            QStringLiteral("inactive"),
            QStringLiteral("Inactive"),
            QStringLiteral("moon.zzz")},
    };
    for (const ShowRow &show : showRows) {
        auto *row = new SidebarRow;
        // One of four exclusive filters: read as radio buttons, the current one checked. Set before anything else,
        // since assistive tools may see the row from its first change on.
        row->setProperty(choiceButtonProperty, true);
        row->setCheckable(true);
        row->setObjectName(QStringLiteral("showRow-") + show.name);
        row->setTitle(show.title);
        row->setSymbol(show.symbol, SemanticColor::accent);
        // The filter is copied into the handler because the array is gone when this method
        // returns. `clicked` comes from a press, not from checking the row in code, so the
        // selection set by a refresh does not write back to the model.
        connect(row, &QAbstractButton::clicked, this, [this, filter = show.filter] {
            m_browseModel.setActivityFilter(filter);
        });
        m_showRows.push_back(row);
        list->addWidget(row);
    }
}

// Lays out the header with its Reset button and an empty layout for the rows, which
// `rebuildEcosystemRows()` fills. All of it sits in one widget, so a refresh can hide the section
// as a whole.
void SidebarView::buildEcosystemSection(QVBoxLayout *list)
{
    m_ecosystemSection->setObjectName(QStringLiteral("ecosystemSection"));
    auto *ecosystemLayout = new QVBoxLayout(m_ecosystemSection);
    ecosystemLayout->setContentsMargins(0, 0, 0, 0);
    ecosystemLayout->setSpacing(0);
    auto *ecosystemHeader = new QHBoxLayout;
    ecosystemHeader->setContentsMargins(0, 0, 10, 0);
    ecosystemHeader->addWidget(makeHeader(QStringLiteral("Ecosystems")));
    ecosystemHeader->addStretch(1);
    m_resetButton->setObjectName(QStringLiteral("resetEcosystemFilterButton"));
    m_resetButton->setFlat(true);
    m_resetButton->setFont(AppFont::caption());
    m_resetButton->setCursor(Qt::PointingHandCursor);
    setPlainToolTip(m_resetButton, QStringLiteral("Show all ecosystems"));
    setForegroundColor(m_resetButton, SemanticColor::accent);
    connect(m_resetButton, &QPushButton::clicked, this, [this] {
        m_browseModel.setEcosystemFilter(std::nullopt);
    });
    ecosystemHeader->addWidget(m_resetButton, 0, Qt::AlignBottom);
    ecosystemLayout->addLayout(ecosystemHeader);
    m_ecosystemRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_ecosystemRowsLayout->setSpacing(0);
    ecosystemLayout->addLayout(m_ecosystemRowsLayout);
    list->addWidget(m_ecosystemSection);
}

void SidebarView::buildLocationSection(QVBoxLayout *list)
{
    list->addWidget(makeHeader(QStringLiteral("Locations")));
    m_locationRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_locationRowsLayout->setSpacing(0);
    list->addLayout(m_locationRowsLayout);
    // Added to the outer list, not to the layout of the location rows, so it stays below them and
    // survives their rebuilding.
    auto *add = new SidebarRow;
    add->setObjectName(QStringLiteral("addLocationButton"));
    add->setTitle(QStringLiteral("Add Location…"));
    add->setSymbol(QStringLiteral("plus"), SemanticColor::secondary);
    setForegroundColor(add, SemanticColor::secondary);
    connect(add, &QAbstractButton::clicked, this, &SidebarView::addLocationRequested);
    list->addWidget(add);
    list->addStretch(1);
}

QScrollArea *SidebarView::buildScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows take the focus; the list around them is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    // With no sideways scrolling, rows wider than the viewport cannot be scrolled into view;
    // `readableWidth()` gives the width that avoids this for the filter rows.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow `setWidget()`, which turns the automatic background fill on for the widget it
    // takes.
    content->setAutoFillBackground(false);
    return scroll;
}

QWidget *SidebarView::buildFooter()
{
    // The footer stays at the bottom however long the list is.
    m_showEmpty->setObjectName(QStringLiteral("showEmptyProjectsSwitch"));
    m_showEmpty->setFont(AppFont::caption());
    // `clicked` rather than `toggled`, because `refresh()` sets the check mark from the model;
    // `toggled` would fire then too and send the value back.
    connect(m_showEmpty, &QCheckBox::clicked, this, [this](bool checked) {
        m_browseModel.setShowEmptyProjects(checked);
    });
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto *footerLayout = new QHBoxLayout(footer);
    // Margins that leave the switch whole in the sidebar's least width at the usual scale.
    footerLayout->setContentsMargins(10, 10, 10, 10);
    footerLayout->addWidget(m_showEmpty);
    footerLayout->addStretch(1);
    return footer;
}

// Several of these signals may come from one action; going through the coalesced refresh lets them
// share a run. The location answers are watched as well, so a row shown as not known yet gets its
// size or warning once its check has answered.
void SidebarView::watchModel()
{
    m_refresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::activityFilterChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::ecosystemFilterChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::showEmptyProjectsChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::locationAnswersChanged);
}

const LocationChecks &SidebarView::locationChecks() const
{
    return m_locationsModel.locationChecks();
}

// Location rows are left out: their titles are folder names of any length, and one long name would
// otherwise widen the sidebar. The 12 is the list's left and right margin of 6 each; with a widest
// row of 200 and a scroll bar of 14 the result is 226.
int SidebarView::readableWidth() const
{
    int widest = 0;
    for (const std::vector<SidebarRow *> *rows : {&m_showRows, &m_ecosystemRows}) {
        for (const SidebarRow *row : *rows)
            widest = std::max(widest, row->sizeHint().width());
    }
    // The list's side margins, and its scroll bar, which a long list of locations shows.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return widest + 12 + scrollBar;
}

void SidebarView::flushRefresh()
{
    m_refresh->flush();
}

// Safe to repeat, as it derives everything from the models. Rows are replaced only when the list
// behind them changed, so an ordinary update of counts leaves the keyboard focus on its row.
void SidebarView::refresh()
{
    const AppSettings &settings = m_locationsModel.settings();

    // Show: "All Projects" counts every known project with something to clean.
    const Counts counts = SidebarView::counts(m_locationsModel, m_now());
    const ActivityFilter current = m_browseModel.activityFilter();
    m_showRows[0]->setBadge(counts.all);
    m_showRows[0]->setSelected(current == ActivityFilter::all());
    for (std::size_t i = 0; i < allActivityStatuses.size(); ++i) {
        const ActivityStatus status = allActivityStatuses[i];
        // Shifted by one because position 0 is "All Projects": status 0 is shown by row 1.
        SidebarRow *row = m_showRows[i + 1];
        row->setBadge(counts.byStatus[static_cast<std::size_t>(status)]);
        row->setSelected(current == ActivityFilter::status(status));
        setPlainToolTip(row, qString(rangeDescription(status, settings.activity)));
    }

    // Ecosystems.
    const std::vector<EcosystemFilter> filters = m_projectTotals.ecosystemFilters();
    // After this the rows match `filters` one to one, which the loop below relies on when it
    // indexes `m_ecosystemRows`.
    if (filters != m_ecosystemFilters)
        rebuildEcosystemRows(filters);
    m_ecosystemSection->setVisible(!filters.empty());
    const std::optional<EcosystemFilter> active = m_browseModel.ecosystemFilter();
    m_resetButton->setVisible(active.has_value());
    for (std::size_t i = 0; i < filters.size(); ++i) {
        SidebarRow *row = m_ecosystemRows[i];
        const bool isActive = active && *active == filters[i];
        row->setEmphasized(isActive);
        row->setBadge(counts.of(filters[i]));
        // The tooltip tells what a click will do: on the active row it clears the filter.
        setPlainToolTip(row, isActive ? QStringLiteral("Show all ecosystems") : helpText(filters[i]));
    }

    // Locations, in stored order; refused and missing ones too.
    const std::vector<ScanRoot> &roots = settings.scanRoots;
    std::vector<std::string> paths;
    for (const ScanRoot &root : roots)
        paths.push_back(root.path);
    // Compares the paths and not just their number, so a reordered list rebuilds the rows too. The
    // paths are stored with the rows because the context menu finds its location through them by
    // index.
    if (paths != m_locationPaths) {
        rebuildLocationRows(paths.size());
        m_locationPaths = paths;
    }
    // The disk is asked on the checks' threads; a location whose check has not answered shows as not known yet.
    m_locationsModel.checkLocations();
    const LocationChecks &checks = m_locationsModel.locationChecks();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Uses the stored path as the key to the answer, also when the folder is reached through a
        // link.
        const LocationTexts texts = locationTexts(m_projectTotals, paths[i], checks.answer(paths[i]));
        SidebarRow *row = m_locationRows[i];
        row->setTitle(texts.title);
        row->setCaption(texts.caption);
        if (texts.warning)
            row->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), SemanticColor::orange);
        else
            row->setSymbol(QStringLiteral("folder"), SemanticColor::secondary);
        setPlainToolTip(row, texts.help);
    }

    // Emits no `clicked`, so this does not reach the model.
    m_showEmpty->setChecked(m_browseModel.showEmptyProjects());
}

// Deleting a row also takes it out of its layout and ends its connections. Storing the filters at
// the end is what lets the next refresh skip the rebuild when nothing changed.
void SidebarView::rebuildEcosystemRows(const std::vector<EcosystemFilter> &filters)
{
    for (SidebarRow *row : m_ecosystemRows)
        delete row;
    m_ecosystemRows.clear();
    for (const EcosystemFilter &filter : filters) {
        auto *row = new SidebarRow;
        row->setObjectName(QStringLiteral("ecosystemRow-") + rawName(filter));
        row->setFilterToggle(true);
        if (const auto ecosystem = filter.selectedEcosystem()) {
            row->setTitle(qString(displayName(*ecosystem)));
            row->setDot(ecosystemColors()[*ecosystem]);
        } else {
            row->setTitle(QStringLiteral("Unsupported"));
            row->setDot(SemanticColor::grey);
        }
        // Reads the active filter at the time of the click, so the handler stays right while the
        // row is kept across refreshes. With filter A active, a click on A clears the filter and a
        // click on B switches to B.
        connect(row, &QAbstractButton::clicked, this, [this, filter] {
            const std::optional<EcosystemFilter> active = m_browseModel.ecosystemFilter();
            m_browseModel.setEcosystemFilter(
                active && *active == filter ? std::nullopt : std::optional<EcosystemFilter>(filter));
        });
        m_ecosystemRowsLayout->addWidget(row);
        m_ecosystemRows.push_back(row);
    }
    m_ecosystemFilters = filters;
}

// Makes bare rows that know just their position; titles, captions and icons are filled in by the
// loop in `refresh()` that follows.
void SidebarView::rebuildLocationRows(std::size_t count)
{
    for (SidebarRow *row : m_locationRows)
        delete row;
    m_locationRows.clear();
    for (std::size_t i = 0; i < count; ++i) {
        auto *row = new SidebarRow;
        row->setObjectName(QStringLiteral("locationRow-") + QString::number(i));
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, i](const QPoint &position) {
            QMenu *menu = makeLocationMenu(i);
            if (!menu)
                return;
            // This handler owns the menu and `popup()` returns at once, so the menu is left to
            // delete itself when it closes. The position arrives in the row's coordinates and has
            // to be mapped to the screen.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(row->mapToGlobal(position));
        });
        m_locationRowsLayout->addWidget(row);
        m_locationRows.push_back(row);
    }
}

// Returns null for an index past the stored list, which callers must check.
QMenu *SidebarView::makeLocationMenu(std::size_t index)
{
    if (index >= m_locationPaths.size())
        return nullptr;
    // The path is copied into both actions, so they still act on the location the menu was opened
    // for if the list changes while it is open; an index could then point to another one.
    const std::string path = m_locationPaths[index];
    // The sidebar is the parent, so a menu still alive when the sidebar goes is deleted with it.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("locationContextMenu"));
    menu->addAction(QStringLiteral("Open Containing Folder"), this, [this, path] {
        m_desktopActions.revealInFinder(path);
    });
    menu->addAction(QStringLiteral("Remove Location"), this, [this, path] {
        m_locationsModel.removeScanRoot(path);
    });
    return menu;
}

} // namespace quarnel
