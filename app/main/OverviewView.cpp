/*
 * Builds a scrolling column of figures on reclaimable space and keeps it in step with the model.
 * The constructor creates the fixed widgets once with empty texts; after that, refresh fills them
 * from the breakdown of the current scope. Model signals and scope changes schedule that refresh
 * instead of touching widgets themselves. Clicks go the other way: they change a filter, the
 * selection or the focused project in BrowseModel, and the view follows through its signals.
 * Ecosystem, category and project rows live in pools matched by key, so a row widget survives a
 * refresh as long as its key does.
 */
#include "app/main/OverviewView.h"

#include "app/main/BarRow.h"
#include "app/main/EcosystemLegendRow.h"
#include "app/main/InspectorKit.h"
#include "app/main/StackedBar.h"
#include "app/model/BrowseModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/LinkButton.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quarnel
{

namespace
{

// Installs a vertical layout on `section` with the heading as its first item and returns it, so
// whatever the caller adds lands below the heading. The heading's object name is derived:
// "byActivity" gives "byActivityTitle".
QVBoxLayout *makeSection(const QString &title, QWidget *section, const QString &objectName)
{
    section->setObjectName(objectName);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel *heading = InspectorKit::makeLabel(title, AppFont::headline(), SemanticColor::primary, section);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    layout->addWidget(heading);
    return layout;
}

// Nests a separate layout for the rows inside the section's layout. keepRows can then take rows
// out and append them again without disturbing the heading or the bar above them.
QVBoxLayout *makeRowStack(QVBoxLayout *section, int spacing)
{
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    section->addLayout(rows);
    return rows;
}

/// The bar of a row: bytes over the section's largest, 0 when that is below 1 byte.
double fractionOf(std::int64_t bytes, std::int64_t largest)
{
    // 50 of 200 bytes gives 0.25. The guard also keeps a section whose slices are all zero from
    // dividing by zero, and without the casts integer division would turn each fraction below 1
    // into 0.
    return largest < 1 ? 0 : static_cast<double>(bytes) / static_cast<double>(largest);
}

QString symbolOf(ActivityStatus status)
{
    // There is no default case, so a compiler can warn when a status is added without a symbol. A
    // value outside the three falls through to the null string.
    switch (status) {
    case ActivityStatus::active:
        return QStringLiteral("bolt.fill");
    case ActivityStatus::older:
        return QStringLiteral("clock");
    case ActivityStatus::inactive:
        return QStringLiteral("moon.zzz");
    }
    return {};
}

} // namespace

// The order matters: refresh writes to the labels, sections and rows without null checks, so it
// may run only after buildHeader, buildSections and the footer have created them.
OverviewView::OverviewView(LocationsModel &locationsModel,
    BrowseModel &browseModel,
    ProjectTotals &projectTotals,
    ScansModel &scansModel,
    BreakdownScope scope,
    QWidget *parent)
    : QWidget(parent)
    , m_locationsModel(locationsModel)
    , m_browseModel(browseModel)
    , m_projectTotals(projectTotals)
    , m_scansModel(scansModel)
    , m_scope(scope)
    , m_refresh(new CoalescedRefresh(this, [this] {
        refresh();
    }))
{
    setObjectName(QStringLiteral("overview"));
    m_scroll = InspectorKit::makeScrollArea(this, QStringLiteral("overviewScroll"));

    // Made without a parent because the scroll area takes ownership in setWidget, which is called
    // once the layout is in place.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(22);

    buildHeader(content, stack);

    // Stands in for the sections: refresh shows either this label or m_sections, never both.
    m_empty = InspectorKit::makeLabel(QString(), font(), SemanticColor::secondary, content);
    m_empty->setObjectName(QStringLiteral("overviewEmpty"));
    m_empty->setWordWrap(true);
    stack->addWidget(m_empty);

    buildSections(content, stack);

    m_footer = InspectorKit::makeLabel(QString(), AppFont::caption(), SemanticColor::secondary, content);
    m_footer->setObjectName(QStringLiteral("overviewFooter"));
    m_footer->setWordWrap(true);
    stack->addWidget(m_footer);
    // Takes up spare height, so short content stays at the top instead of spreading out.
    stack->addStretch(1);
    m_scroll->setWidget(content);

    watchModel();
    // Called directly, not scheduled, so the labels created empty have their texts by the time the
    // constructor returns.
    refresh();
}

// The header has its own layout with 2 px spacing, which keeps caption, total and summary together
// while the outer stack separates its children by 22 px. The texts are filled in by refreshHeader.
void OverviewView::buildHeader(QWidget *content, QVBoxLayout *stack)
{
    auto *header = new QWidget(content);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(2);
    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(0, 0, 0, 0);
    m_caption = InspectorKit::makeLabel(QString(), AppFont::caption(), SemanticColor::secondary, header);
    m_caption->setObjectName(QStringLiteral("overviewCaption"));
    // The caption and the button use different fonts; aligning both on the baseline makes their
    // texts stand on one line.
    captionRow->addWidget(m_caption, 0, Qt::AlignBaseline);
    captionRow->addStretch(1);
    m_deselectAll = new LinkButton(QStringLiteral("Deselect All"), header);
    m_deselectAll->setObjectName(QStringLiteral("overviewDeselectAll"));
    m_deselectAll->setFont(AppFont::callout());
    setPlainToolTip(m_deselectAll, QStringLiteral("Uncheck everything and show the overview of all projects"));
    connect(m_deselectAll, &QAbstractButton::clicked, this, [this] {
        // Only the checks are cleared. m_scope is left alone here, as the scope is set from
        // outside through setScope.
        m_browseModel.clearSelection();
    });
    captionRow->addWidget(m_deselectAll, 0, Qt::AlignBaseline);
    headerLayout->addLayout(captionRow);
    QFont totalFont = font();
    totalFont.setPixelSize(35);
    totalFont.setBold(true);
    m_total = InspectorKit::makeLabel(QString(), totalFont, SemanticColor::primary, header);
    m_total->setObjectName(QStringLiteral("overviewTotal"));
    headerLayout->addWidget(m_total);
    m_summary = InspectorKit::makeLabel(QString(), AppFont::callout(), SemanticColor::secondary, header);
    m_summary->setObjectName(QStringLiteral("overviewSummary"));
    m_summary->setWordWrap(true);
    headerLayout->addWidget(m_summary);
    stack->addWidget(header);
}

// Everything sits under m_sections so that refresh can hide it with one call. The activity rows
// are created here for good, while the ecosystem, category and project stacks stay empty until
// keepRows fills them.
void OverviewView::buildSections(QWidget *content, QVBoxLayout *stack)
{
    // Sections, 22 px apart like the stack's other children.
    m_sections = new QWidget(content);
    auto *sectionsLayout = new QVBoxLayout(m_sections);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(22);

    auto *ecosystems = new QWidget(m_sections);
    QVBoxLayout *ecosystemLayout =
        makeSection(QStringLiteral("By Ecosystem"), ecosystems, QStringLiteral("byEcosystem"));
    m_ecosystemBar = new EcosystemStackedBar(14, QStringLiteral("Reclaimable space by ecosystem"), ecosystems);
    m_ecosystemBar->setObjectName(QStringLiteral("overviewEcosystemBar"));
    ecosystemLayout->addWidget(m_ecosystemBar);
    m_legendLayout = makeRowStack(ecosystemLayout, 0);
    sectionsLayout->addWidget(ecosystems);

    auto *activity = new QWidget(m_sections);
    QVBoxLayout *activityLayout = makeSection(QStringLiteral("By Activity"), activity, QStringLiteral("byActivity"));
    QVBoxLayout *activityRows = makeRowStack(activityLayout, 0);
    // Row i is tied for good to the i-th status through its click handler. refreshActivity writes
    // slice i into row i, so activitySlices has to deliver the statuses in this same order, or a
    // row would show one status and filter by another.
    for (ActivityStatus status : allActivityStatuses) {
        auto *row = new BarRow(activity);
        row->setObjectName(QStringLiteral("activityRow-") + qString(rawValue(status)));
        connect(row, &QAbstractButton::clicked, this, [this, status] {
            // A click toggles: with the filter on "older", clicking that row returns to all, while
            // clicking "inactive" switches straight to it. The current filter is read at the
            // click, not when the row is made.
            const ActivityFilter chosen = ActivityFilter::status(status);
            m_browseModel.setActivityFilter(m_browseModel.activityFilter() == chosen ? ActivityFilter::all() : chosen);
        });
        activityRows->addWidget(row);
        m_activityRows.push_back(row);
    }
    sectionsLayout->addWidget(activity);

    auto *categories = new QWidget(m_sections);
    m_categoryLayout =
        makeRowStack(makeSection(QStringLiteral("By Category"), categories, QStringLiteral("byCategory")), 0);
    sectionsLayout->addWidget(categories);

    m_projectSection = new QWidget(m_sections);
    m_projectLayout =
        makeRowStack(makeSection(QStringLiteral("By Project"), m_projectSection, QStringLiteral("byProject")), 0);
    sectionsLayout->addWidget(m_projectSection);
    stack->addWidget(m_sections);
}

void OverviewView::watchModel()
{
    m_refresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_scansModel, &ScansModel::lastScanDateChanged);
    // Only a scan's start and end matter here, not every progress it makes.
    connect(&m_scansModel, &ScansModel::scanStateChanged, this, [this] {
        const bool scanning = !m_scansModel.scanState().isIdle();
        // m_scanning holds the state the last refresh displayed. When a scan starts, true differs
        // from false and a refresh is scheduled; once that has run, further progress compares true
        // with true and does nothing until the scan ends.
        if (scanning != m_scanning)
            m_refresh->schedule();
    });
    m_refresh->watch(&m_browseModel, &BrowseModel::selectedArtifactsChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::ecosystemFilterChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::activityFilterChanged);
}

// The new scope is only recorded here; the old figures stay on screen until the scheduled refresh
// runs. Callers that need them at once use refreshNow.
void OverviewView::setScope(BreakdownScope scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    m_refresh->schedule();
}

void OverviewView::refreshNow()
{
    // Scheduling first gives flush something to run even when no model signal has arrived.
    m_refresh->schedule();
    m_refresh->flush();
}

void OverviewView::showEvent(QShowEvent *event)
{
    // A refresh that is still pending runs before the view is painted, so outdated figures do not
    // flash up.
    m_refresh->flush();
    QWidget::showEvent(event);
}

// Header and footer are updated each time, the sections only when there are bytes to show. With a
// total of zero they keep their old rows while hidden, and the next refresh with a total brings
// them up to date before anything is painted. The shared pointer keeps the breakdown alive
// throughout, even if a newer one replaces it in the model.
void OverviewView::refresh()
{
    // The breakdown of every artifact is the one the summary bar reads too, made once per change.
    const std::shared_ptr<const Breakdown> breakdown = m_projectTotals.breakdown(m_scope);
    const std::int64_t total = breakdown->bytes;

    refreshHeader(*breakdown);
    // Emptiness is judged by bytes, not by items: two checked items of 0 bytes still count in the
    // header's summary, but the sections give way to the message.
    const bool empty = total == 0;
    m_empty->setVisible(empty);
    m_sections->setVisible(!empty);
    // Has to be updated at each refresh, since the handler in watchModel compares against it; a
    // stale value would let every progress signal schedule another refresh.
    m_scanning = !m_scansModel.scanState().isIdle();
    if (empty) {
        // While a scan runs the sizes are still coming: asking for a scan, or saying nothing is there, would be wrong.
        setPlainLabelText(m_empty,
            m_scanning ? QStringLiteral("Sizes appear here as the scan measures your projects.")
                : m_scansModel.lastScanDate()
                ? QStringLiteral("Nothing to reclaim with the enabled cleanup rules.")
                : QStringLiteral("Scan your locations to see where space can be reclaimed."));
    } else {
        refreshEcosystems(breakdown->ecosystems, total);
        refreshActivity(*breakdown);
        refreshCategories(breakdown->categories);
        refreshProjects();
    }
    setPlainLabelText(m_footer,
        m_scope == BreakdownScope::all
            ? QStringLiteral("Click an ecosystem or activity to filter the list. Select a project to see exactly what "
                             "would be removed.")
            : QStringLiteral("Click a project to see exactly what is checked in it."));
}

// The number of projects comes from the shares for a selection and from the breakdown's own count
// otherwise. A selection of 3 artifacts in 1 share reads "3 items in 1 project · of …
// reclaimable", where the last figure covers everything reclaimable, not just what is checked.
void OverviewView::refreshHeader(const Breakdown &breakdown)
{
    const std::int64_t total = breakdown.bytes;
    const bool selection = m_scope == BreakdownScope::selection;
    setPlainLabelText(m_caption, selection ? QStringLiteral("Selected") : QStringLiteral("Reclaimable"));
    m_deselectAll->setVisible(selection);
    setPlainLabelText(m_total, InspectorKit::bytesText(total));
    const QLocale locale;
    if (selection) {
        const auto items = static_cast<qlonglong>(breakdown.artifacts);
        const auto projects = static_cast<qlonglong>(breakdown.shares.size());
        setPlainLabelText(m_summary,
            locale.toString(items) + (items == 1 ? QStringLiteral(" item in ") : QStringLiteral(" items in "))
                + locale.toString(projects)
                + (projects == 1 ? QStringLiteral(" project · of ") : QStringLiteral(" projects · of "))
                // A figure is never broken across lines where the summary wraps in a narrow inspector.
                + InspectorKit::bytesText(m_projectTotals.totalReclaimableBytes()).replace(u' ', QChar(0x00A0))
                + QStringLiteral(" reclaimable"));
    } else {
        const qlonglong projects = breakdown.projects;
        setPlainLabelText(m_summary,
            QStringLiteral("across ") + locale.toString(projects)
                + (projects == 1 ? QStringLiteral(" project") : QStringLiteral(" projects")));
    }
}

// Makes `pool` match `keys` in content and order, reusing the row of each key that stays and
// calling `make` for new ones. Afterwards pool[i] belongs to keys[i], which the callers rely on
// when they fill rows by index. With rows A, B, C and keys C, A, D, the rows of C and A are kept,
// D is made, and B is removed. A repeated key gets a row of its own, because a matched entry
// leaves the pool.
template <typename Key, typename Row, typename Make>
void OverviewView::keepRows(RowPool<Key, Row> &pool, QVBoxLayout *layout, const std::vector<Key> &keys, Make make)
{
    // Remembered before the loop below takes entries out of the pool, to tell at the end whether
    // the layout needs changing at all.
    std::vector<Row *> before;
    for (const auto &entry : pool)
        before.push_back(entry.second);
    RowPool<Key, Row> kept;
    for (const Key &key : keys) {
        const auto found = std::ranges::find_if(pool, [&key](const auto &entry) {
            return entry.first == key;
        });
        if (found != pool.end()) {
            // Copied before the erase, which invalidates the iterator. What is left in the pool
            // after the loop are the rows whose keys are gone.
            kept.push_back(*found);
            pool.erase(found);
        } else {
            kept.emplace_back(key, make(key));
        }
    }
    for (const auto &entry : pool) {
        layout->removeWidget(entry.second);
        entry.second->hide();
        // Deletion waits for the event loop, so a row whose click is still being handled is not
        // destroyed under its own handler; hiding it takes it off the screen until then.
        entry.second->deleteLater();
    }
    pool = std::move(kept);
    std::vector<Row *> after;
    for (const auto &entry : pool)
        after.push_back(entry.second);
    if (after == before)
        return;
    // Moving a widget within its layout keeps it, with its focus.
    for (Row *row : after)
        layout->removeWidget(row);
    // All rows are appended again in key order. A row newly made under an already visible parent
    // starts out hidden, hence the show.
    for (Row *row : after) {
        layout->addWidget(row);
        row->show();
    }
}

// Unlike the bar rows of the other sections, which are scaled to the largest entry, the legend
// rows receive the grand total along with their slice.
void OverviewView::refreshEcosystems(const std::vector<BreakdownSlice<Ecosystem>> &slices, std::int64_t total)
{
    m_ecosystemBar->setSlices(slices);
    std::vector<Ecosystem> keys;
    for (const BreakdownSlice<Ecosystem> &slice : slices)
        keys.push_back(slice.key);
    keepRows(m_legendRows, m_legendLayout, keys, [this](Ecosystem ecosystem) {
        // The row layout is nested and belongs to no widget directly; parentWidget climbs to the
        // section widget, which becomes the row's parent.
        auto *row = new EcosystemLegendRow(m_legendLayout->parentWidget());
        row->setObjectName(QStringLiteral("legendRow-") + qString(rawValue(ecosystem)));
        connect(row, &QAbstractButton::clicked, this, [this, ecosystem] {
            // The same toggle as for activity, except that an empty optional means no filter.
            const EcosystemFilter chosen = EcosystemFilter::ecosystem(ecosystem);
            if (m_browseModel.ecosystemFilter() == chosen)
                m_browseModel.setEcosystemFilter(std::nullopt);
            else
                m_browseModel.setEcosystemFilter(chosen);
        });
        return row;
    });
    const std::optional<EcosystemFilter> filter = m_browseModel.ecosystemFilter();
    // The index fits both lists because keepRows has just put the pool in slice order. With no
    // filter set, the comparison with the empty optional is false for each row.
    for (std::size_t i = 0; i < slices.size(); ++i)
        m_legendRows[i].second->setSlice(slices[i], total, filter == EcosystemFilter::ecosystem(slices[i].key));
}

void OverviewView::refreshActivity(const Breakdown &breakdown)
{
    // The largest slice is searched for, as nothing here counts on an order by size: 300, 1200 and
    // 600 bytes give bars of 0.25, 1 and 0.5.
    const std::vector<BreakdownSlice<ActivityStatus>> slices = m_projectTotals.activitySlices(breakdown);
    std::int64_t largest = 0;
    for (const BreakdownSlice<ActivityStatus> &slice : slices)
        largest = std::max(largest, slice.bytes);
    const ActivitySettings &activity = m_locationsModel.settings().activity;
    for (std::size_t i = 0; i < slices.size() && i < m_activityRows.size(); ++i) {
        const ActivityStatus status = slices[i].key;
        BarRow::Content content;
        content.label = qString(displayName(status));
        content.symbol = symbolOf(status);
        content.bytes = slices[i].bytes;
        content.fraction = fractionOf(slices[i].bytes, largest);
        content.color = SemanticColor::accent;
        content.isFiltered = m_browseModel.activityFilter() == ActivityFilter::status(status);
        // The help text depends on the activity settings, one reason why watchModel listens to
        // settingsChanged.
        content.help = QString::fromStdString(rangeDescription(status, activity));
        content.hasAction = true;
        m_activityRows[i]->setContent(content);
    }
}

void OverviewView::refreshCategories(const std::vector<BreakdownSlice<RuleCategory>> &slices)
{
    std::vector<RuleCategory> keys;
    for (const BreakdownSlice<RuleCategory> &slice : slices)
        keys.push_back(slice.key);
    keepRows(m_categoryRows, m_categoryLayout, keys, [this](RuleCategory category) {
        auto *row = new BarRow(m_categoryLayout->parentWidget());
        row->setObjectName(QStringLiteral("categoryRow-") + qString(rawValue(category)));
        return row;
    });
    // Takes the first slice as the largest, so the slices must arrive in descending order: 800 and
    // 200 bytes give bars of 1 and 0.25. In another order a fraction could exceed 1.
    const std::int64_t largest = slices.empty() ? 0 : slices.front().bytes;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const RuleCategory category = slices[i].key;
        BarRow::Content content;
        content.label = qString(title(category));
        content.bytes = slices[i].bytes;
        content.fraction = fractionOf(slices[i].bytes, largest);
        content.color = ecosystemColors()[ecosystem(category)];
        content.help = qString(summary(category));
        // No click handler is connected to category rows, so they must not offer an action.
        content.hasAction = false;
        m_categoryRows[i].second->setContent(content);
    }
}

// Outside the selection scope the list of rows is empty, so keepRows also discards the project
// rows left from an earlier selection while the section is hidden.
void OverviewView::refreshProjects()
{
    const bool shown = m_scope == BreakdownScope::selection;
    m_projectSection->setVisible(shown);
    const std::vector<ProjectBytes> rows =
        shown ? m_projectTotals.selectedBytesByProject() : std::vector<ProjectBytes>{};
    std::vector<std::string> keys;
    for (const ProjectBytes &row : rows)
        keys.push_back(row.project->path);
    // Rows are matched by path, since two projects may share a name. The click handler copies the
    // path, because `keys` is gone when this function returns, and passes it on as the project's
    // ID.
    keepRows(m_projectRows, m_projectLayout, keys, [this](const std::string &path) {
        auto *row = new BarRow(m_projectLayout->parentWidget());
        // Only the last path component goes into the object name, so projects at a/app and b/app
        // both get "projectRow-app"; it does not identify a row uniquely.
        row->setObjectName(QStringLiteral("projectRow-") + QString::fromStdString(PathUtil::lastComponent(path)));
        connect(row, &QAbstractButton::clicked, this, [this, path] {
            m_browseModel.setFocusedProjectID(path);
        });
        return row;
    });
    // As with the categories, the first row must be the largest for the bars to stay within 1.
    const std::int64_t largest = rows.empty() ? 0 : rows.front().bytes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Project &project = *rows[i].project;
        BarRow::Content content;
        content.label = QString::fromStdString(project.name());
        content.bytes = rows[i].bytes;
        content.fraction = fractionOf(rows[i].bytes, largest);
        content.color = SemanticColor::accent;
        // The path in the help text tells apart projects whose labels are the same.
        content.help = QString::fromStdString(PathUtil::abbreviatingWithTilde(project.path));
        content.hasAction = true;
        m_projectRows[i].second->setContent(content);
    }
}

} // namespace quarnel
