/*
 * Turns the projects that pass the filters into sorted table rows and answers the views' requests
 * for their cells. A reload takes project positions from the browse model, computes each row's
 * sizes, date and status, sorts, and swaps the result in under a model reset. Rows refer to
 * projects by position in `knownProjects()`, so a change of that list makes them stale, and
 * lookups by row or path find nothing until the next reload. Text columns are sorted by integer
 * ranks cached per change of the list, and the name keys behind them are made ahead in timer
 * slices.
 */
#include "app/main/ProjectTableModel.h"

#include "app/model/LocationsModel.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/ui/DateText.h"
#include "app/ui/EcosystemText.h"
#include "app/ui/StatusPill.h"
#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"
#include "core/rules/RuleCatalog.h"

#include <QCollator>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace quarnel
{

namespace
{

// One collator makes every key, since keys compare meaningfully only when made with the same
// locale and options. Numeric mode asks for "app2" before "app10"; ignoring case makes "Web" and
// "web" equal, so they get the same rank.
QCollator &collator()
{
    static QCollator instance = [] {
        QCollator made{QLocale()};
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return instance;
}

// The status's raw value compared as text: active < inactive < older.
int statusRank(ActivityStatus status)
{
    switch (status) {
    case ActivityStatus::active:
        return 0;
    case ActivityStatus::inactive:
        return 1;
    case ActivityStatus::older:
        return 2;
    }
    // Reached only by a value outside the three above; it ranks after them.
    return 3;
}

// Built on `<` alone, so ranks, byte counts, dates and bools all work. For bools false comes
// first, which is how a missing date lands before a present one.
template <typename Value>
int compareValues(const Value &a, const Value &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

QString checkLabel(BrowseModel::CheckState state)
{
    // The label names what a click offers, so a partly selected project still reads "Select".
    return state == BrowseModel::CheckState::all ? QStringLiteral("Deselect project artifacts")
                                                 : QStringLiteral("Select project artifacts");
}

Qt::CheckState qtCheckState(BrowseModel::CheckState state)
{
    switch (state) {
    case BrowseModel::CheckState::all:
        return Qt::Checked;
    case BrowseModel::CheckState::some:
        return Qt::PartiallyChecked;
    case BrowseModel::CheckState::none:
        break;
    }
    return Qt::Unchecked;
}

} // namespace

// The models are kept by reference and must outlive this object. The table starts empty; the first
// `reload` fills it.
ProjectTableModel::ProjectTableModel(LocationsModel &locationsModel,
    BrowseModel &browseModel,
    ScansModel &scansModel,
    std::function<Date()> now,
    QObject *parent)
    : QAbstractTableModel(parent)
    , m_locationsModel(locationsModel)
    , m_browseModel(browseModel)
    , m_now(std::move(now))
    , m_scansModel(scansModel)
{
    // Directly, not coalesced: from this moment until the next reload no row may read the replaced list.
    connect(&locationsModel, &LocationsModel::knownProjectsChanged, this, [this] {
        // The flag blocks access through the rows until the next reload clears it. The counter
        // only grows, so caches can tell which list they were made from.
        m_stale = true;
        ++m_knownChanges;
    });
    // A settings change leaves positions valid, so the rows do not become stale. The count makes
    // the next `RowsSource` differ, which rules out reusing the kept rows.
    connect(&locationsModel, &LocationsModel::settingsChanged, this, [this] {
        ++m_settingsChanges;
    });
    m_prepareTimer.setSingleShot(true);
    // A zero interval fires once the event loop has dealt with its pending events;
    // `prepareNameKeys` starts the timer again for each further slice.
    m_prepareTimer.setInterval(0);
    connect(&m_prepareTimer, &QTimer::timeout, this, &ProjectTableModel::prepareNameKeys);
}

// Either narrows a kept, already sorted list by the search text, or makes and sorts just the
// visible rows. The clock is read once, so all statuses made in one reload are judged against the
// same date.
void ProjectTableModel::reload()
{
    const Date now = m_now();
    const RowsSource source = rowsSource();
    // Since the last reload, nothing but the search text (or nothing at all) changed.
    const bool searchOnly = m_lastSource == source;
    // Stored only after the comparison above. On the first reload the optional is empty and equals
    // no source, so the full path is taken.
    m_lastSource = source;

    std::vector<Row> rows;
    // The kept list is built at the second reload in a row from an equal source, not at the first.
    // A single change of filter or sort order thus costs only the visible rows, and the larger
    // list is made once the search text starts to vary.
    if (!source.activityFilter.selectedStatus() && (searchOnly || m_unsearchedSource == source)) {
        // The order of the tests matters: an equal source means that the kept positions index the
        // current list, which `keptStatusesHold` relies on.
        if (m_unsearchedSource != source || !keptStatusesHold(now)) {
            m_unsearchedRows = makeRows(m_browseModel.filteredProjectIndices(), now);
            sortRows(m_unsearchedRows);
            m_unsearchedSource = source;
        }
        // The search gets the positions in sorted order, and the walk below needs them back in
        // that same order.
        std::vector<std::size_t> order;
        order.reserve(m_unsearchedRows.size());
        for (const Row &row : m_unsearchedRows)
            order.push_back(row.index);
        const std::vector<std::size_t> found = m_browseModel.searchedProjectIndices(order);
        rows.reserve(found.size());
        // `found` is a subsequence of `order`, and a project has one row.
        auto next = found.begin();
        // With kept positions 4, 1, 7, 2 and `found` holding 1, 2, the walk passes over 4, takes
        // 1, passes over 7 and takes 2. If `found` came back as 2, 1, only 2 would be taken.
        for (const Row &row : m_unsearchedRows) {
            if (next == found.end())
                break;
            if (row.index == *next) {
                rows.push_back(row);
                ++next;
            }
        }
    } else {
        // Drops both together, so that `m_unsearchedSource` is set only while `m_unsearchedRows`
        // belongs to it.
        m_unsearchedSource.reset();
        m_unsearchedRows.clear();
        rows = makeRows(m_browseModel.visibleProjectIndices(), now);
        sortRows(rows);
    }

    // A reset makes views drop their selection and persistent indexes, so no old row number has to
    // be mapped to a new one.
    beginResetModel();
    m_rows = std::move(rows);
    // Cleared before `endResetModel`: views may read cells as soon as the reset is announced, and
    // `projectAt` gives null while the flag is set.
    m_stale = false;
    endResetModel();
    // Not while a scan changes the list at every batch: at its end.
    if (m_preparedChanges != m_knownChanges && m_scansModel.scanState().isIdle()) {
        // Preparation starts over because the pointers collected so far are ordered by the
        // previous list's positions. The keys themselves stay in `m_collationKeys`, so a name seen
        // before costs a lookup only.
        m_preparedChanges = m_knownChanges;
        m_preparedNames = 0;
        m_preparedNameKeys.clear();
        m_prepareTimer.start();
    }
}

// Does one timer turn's work and starts the timer again until every position has its key. For 1200
// projects the turns cover positions 0 to 511, 512 to 1023 and 1024 to 1199.
void ProjectTableModel::prepareNameKeys()
{
    // About a millisecond per slice.
    constexpr std::size_t slice = 512;
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    if (m_preparedChanges != m_knownChanges)
        return; // the reload that follows the change starts again
    const std::size_t end = std::min(known.size(), m_preparedNames + slice);
    // The first slice brings the vector to full length, with null at positions not reached yet.
    // Its entries may be used as a whole only once `m_preparedNames` equals its size.
    m_preparedNameKeys.resize(known.size());
    for (; m_preparedNames < end; ++m_preparedNames)
        m_preparedNameKeys[m_preparedNames] =
            &collationKey(qString(PathUtil::lastComponent(known[m_preparedNames].path)));
    if (m_preparedNames < known.size())
        m_prepareTimer.start();
}

// The list and the settings enter as counters, which keeps the comparison cheap. Any further input
// that shapes the rows has to be added here, or kept rows would be reused after it changed. The
// clock is left out and checked by `keptStatusesHold`.
ProjectTableModel::RowsSource ProjectTableModel::rowsSource() const
{
    return RowsSource{m_knownChanges,
        m_settingsChanges,
        m_browseModel.ecosystemFilter(),
        m_browseModel.activityFilter(),
        m_browseModel.showEmptyProjects(),
        m_sortOrder};
}

// `indices` must be positions in the current list, as they are used without a range check. Rows
// come out in the order given; sorting is a separate step.
std::vector<ProjectTableModel::Row> ProjectTableModel::makeRows(const std::vector<std::size_t> &indices, Date now) const
{
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    const AppSettings &settings = m_locationsModel.settings();
    const std::set<RuleCategory> enabled = settings.enabledCategories();
    std::vector<Row> rows;
    rows.reserve(indices.size());
    for (std::size_t index : indices) {
        const Project &project = known[index];
        Row row;
        row.index = index;
        row.lastActivity = project.lastActivity(settings.activity.source());
        row.totalBytes = project.totalBytes();
        // One pass, one rule lookup per artifact: this runs for every row on every batch of scan results.
        for (const Artifact &artifact : project.artifacts) {
            // An artifact without a rule or in a disabled category adds to neither sum. If an
            // enabled one has 30 reclaimable and 5 shared bytes and a disabled one has 100, the
            // row holds 30 and 5.
            const CleanupRule *rule = artifact.rule();
            if (rule && enabled.contains(rule->category)) {
                row.reclaimable += artifact.reclaimableBytes();
                row.shared += artifact.sharedBytes();
            }
        }
        row.status = project.activityStatus(settings.activity, now);
        row.fullySized = project.isFullySized();
        rows.push_back(std::move(row));
    }
    return rows;
}

// A status can change merely because time passes, with no signal and an equal `RowsSource`. One
// differing row is enough to have all kept rows made again.
bool ProjectTableModel::keptStatusesHold(Date now) const
{
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    const ActivitySettings &activity = m_locationsModel.settings().activity;
    return std::ranges::all_of(m_unsearchedRows, [&](const Row &row) {
        return known[row.index].activityStatus(activity, now) == row.status;
    });
}

void ProjectTableModel::checksChanged()
{
    // Without rows both corners of the range would be invalid indexes.
    if (!m_rows.empty())
        emit dataChanged(index(0, checkColumn), index(rowCount() - 1, checkColumn));
}

void ProjectTableModel::reclaimableChanged()
{
    if (!m_rows.empty())
        emit dataChanged(index(0, reclaimableColumn), index(rowCount() - 1, reclaimableColumn));
}

// From Reclaimable descending, a click on Project gives Project ascending, then Reclaimable
// descending. A second click turns Project to descending. A click on Reclaimable then gives
// Reclaimable ascending, Project descending.
void ProjectTableModel::clickHeader(Column column)
{
    if (column == checkColumn || column >= columnCount_)
        return;
    std::vector<SortKey> order = m_sortOrder;
    if (!order.empty() && order.front().column == column) {
        order.front().order = order.front().order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        // Keeps each column in the order once: a later key for the same column could never decide,
        // as the first one already found the rows equal.
        std::erase_if(order, [column](const SortKey &key) {
            return key.column == column;
        });
        order.insert(order.begin(), SortKey{column, Qt::AscendingOrder});
    }
    setSortOrder(std::move(order));
}

// Announces a layout change rather than a reset, so views keep their selection and current cell,
// whose persistent indexes move along with the projects. The order is part of `RowsSource`, so the
// next reload after a changed order makes its rows anew.
void ProjectTableModel::setSortOrder(std::vector<SortKey> order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, because views and proxies may create persistent indexes in answer to
    // it.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> projects;
    projects.reserve(static_cast<std::size_t>(before.size()));
    // Row numbers are about to change, so each index is remembered by its project's position,
    // which sorting leaves alone.
    for (const QModelIndex &index : before)
        projects.push_back(m_rows[static_cast<std::size_t>(index.row())].index);
    m_sortOrder = std::move(order);
    sortRows(m_rows);
    if (!before.isEmpty()) {
        // Rows by project position: each project has at most one row.
        std::size_t end = 0;
        for (const Row &row : m_rows)
            end = std::max(end, row.index + 1);
        // If the sorted rows hold positions 5 and 2, `end` is 6 and the table becomes -1, -1, 1,
        // -1, -1, 0: an index on project 5 moves to row 0.
        std::vector<int> rowOfProject(end, -1);
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            rowOfProject[m_rows[row].index] = static_cast<int>(row);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            const std::size_t project = projects[static_cast<std::size_t>(i)];
            const int row = project < end ? rowOfProject[project] : -1;
            after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Sorts a list of row numbers, then copies the rows once into their final order. Ranks are
// requested only for text columns in the sort order, so other sorts cause no collation work.
void ProjectTableModel::sortRows(std::vector<Row> &rows)
{
    const bool needsName = std::ranges::any_of(m_sortOrder, [](const SortKey &key) {
        return key.column == projectColumn;
    });
    const bool needsTypes = std::ranges::any_of(m_sortOrder, [](const SortKey &key) {
        return key.column == typeColumn;
    });
    // Static so that the references below stay bound to a living vector; it stands in for ranks
    // that no sort key reads.
    static const std::vector<std::uint32_t> none;
    const std::vector<std::uint32_t> &names = needsName ? nameRanks() : none;
    const std::vector<std::uint32_t> &types = needsTypes ? typesRanks() : none;
    // Rows older than the known projects (a sort before the refresh that follows their change) sort last.
    const auto rankOf = [](const std::vector<std::uint32_t> &ranks, std::size_t index) {
        return index < ranks.size() ? ranks[index] : UINT32_MAX;
    };

    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto compare = [&](std::size_t a, std::size_t b) {
        const Row &left = rows[a];
        const Row &right = rows[b];
        for (const SortKey &key : m_sortOrder) {
            int result = 0;
            switch (key.column) {
            case projectColumn:
                result = compareValues(rankOf(names, left.index), rankOf(names, right.index));
                break;
            case typeColumn:
                result = compareValues(rankOf(types, left.index), rankOf(types, right.index));
                break;
            case statusColumn:
                result = compareValues(statusRank(left.status), statusRank(right.status));
                break;
            case lastActivityColumn:
                // No date is the distant past: older than any date.
                result = compareValues(left.lastActivity.has_value(), right.lastActivity.has_value());
                // Equal presence together with a left date means that both dates exist, so both
                // may be dereferenced.
                if (result == 0 && left.lastActivity)
                    result = compareValues(*left.lastActivity, *right.lastActivity);
                break;
            case sizeColumn:
                result = compareValues(left.totalBytes, right.totalBytes);
                break;
            case reclaimableColumn:
                result = compareValues(left.reclaimable, right.reclaimable);
                break;
            default:
                break;
            }
            // Direction flips the test, not the finished list, so tied rows go on to the next key
            // and keep their incoming order in either direction.
            if (result != 0)
                return key.order == Qt::AscendingOrder ? result < 0 : result > 0;
        }
        return false;
    };
    // Rows that tie on every key stay in the order they came in, which in a reload is that of the
    // browse model's positions.
    std::ranges::stable_sort(order, compare);

    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order)
        sorted.push_back(rows[i]);
    rows = std::move(sorted);
}

// The reference stays valid while the map grows, as `unordered_map` does not move its elements
// when it rehashes. `m_preparedNameKeys` holds pointers to these keys, so erasing entries would
// leave it dangling.
const QCollatorSortKey &ProjectTableModel::collationKey(const QString &text)
{
    auto found = m_collationKeys.find(text);
    if (found == m_collationKeys.end())
        found = m_collationKeys.emplace(text, collator().sortKey(text)).first;
    return found->second;
}

// The cache is judged by the list's revision and `minorFraction` alone, so `textOf` must depend on
// nothing else that can change.
template <typename TextOf>
void ProjectTableModel::makeRanks(
    CollationRanks &ranks, double minorFraction, TextOf textOf, const std::vector<const QCollatorSortKey *> *prepared)
{
    const std::uint64_t revision = m_knownChanges;
    if (ranks.made && ranks.revision == revision && ranks.minorFraction == minorFraction)
        return;
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    std::vector<const QCollatorSortKey *> keys;
    // Prepared keys are taken only when there is one for each known project; otherwise they are
    // made here, all at once.
    if (prepared && prepared->size() == known.size()) {
        keys = *prepared;
    } else {
        keys.resize(known.size());
        for (std::size_t i = 0; i < known.size(); ++i)
            keys[i] = &collationKey(textOf(known[i]));
    }
    std::vector<std::size_t> order(known.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stability is not needed: positions with equal keys may come out either way round, yet get
    // the same rank below.
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
        return keys[a]->compare(*keys[b]) < 0;
    });
    ranks.ranks.assign(known.size(), 0);
    std::uint32_t rank = 0;
    // Starts at 1 because the first position in order already has rank 0. For the names "b", "a",
    // "B", "a" gets 0 and the other two share 1, so the ranks by position are 1, 0, 1.
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (keys[order[i - 1]]->compare(*keys[order[i]]) != 0)
            ++rank;
        ranks.ranks[order[i]] = rank;
    }
    ranks.made = true;
    ranks.revision = revision;
    ranks.minorFraction = minorFraction;
}

const std::vector<std::uint32_t> &ProjectTableModel::nameRanks()
{
    // Before the first slice both numbers are zero and this holds as well; the size check in
    // `makeRanks` then turns the empty vector down, unless no project is known.
    const bool prepared = m_preparedChanges == m_knownChanges && m_preparedNames == m_preparedNameKeys.size();
    makeRanks(
        m_nameRanks,
        0,
        [](const Project &project) {
            return qString(PathUtil::lastComponent(project.path));
        },
        prepared ? &m_preparedNameKeys : nullptr);
    return m_nameRanks.ranks;
}

const std::vector<std::uint32_t> &ProjectTableModel::typesRanks()
{
    // The fraction decides which ecosystems appear in the text, so ranks made with another value
    // are not reused even when the list is the same.
    const double minorFraction = m_locationsModel.settings().minorEcosystemFraction();
    makeRanks(m_typesRanks, minorFraction, [minorFraction](const Project &project) {
        return typesText(project, minorFraction);
    });
    return m_typesRanks.ranks;
}

int ProjectTableModel::rowOf(const std::string &path) const
{
    // Comes first because positions from a replaced list could lie past the end of the new one.
    if (m_stale)
        return -1;
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (known[m_rows[row].index].path == path)
            return static_cast<int>(row);
    }
    return -1;
}

// The pointer leads into the model's own list: use it at once and do not keep it across a change
// of the known projects.
const Project *ProjectTableModel::projectAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    const std::size_t index = m_rows[static_cast<std::size_t>(row)].index;
    if (m_stale || index >= known.size())
        return nullptr;
    return &known[index];
}

QString ProjectTableModel::typesText(const Project &project, double minorFraction)
{
    if (project.isUnsupportedOnly())
        return QStringLiteral("Unsupported");
    QStringList names;
    for (Ecosystem ecosystem : project.significantEcosystems(minorFraction))
        names.append(
            ecosystem == Ecosystem::dart && project.usesFlutter ? QStringLiteral("Flutter") : shortName(ecosystem));
    return names.join(QStringLiteral(", "));
}

QString ProjectTableModel::lastActivityHelp(const Project &project, ActivitySource source)
{
    const std::optional<Date> date = project.lastActivity(source);
    if (!date)
        return {};
    // Without Git activity the text says file change, whatever the source setting is.
    const bool fileChange = source == ActivitySource::fileModification || !project.lastGitActivity;
    return (fileChange ? QStringLiteral("Last file change") : QStringLiteral("Last Git activity"))
        + QStringLiteral(": ") + DateText::longDateShortTime(*date);
}

QString ProjectTableModel::sharedHelp(std::int64_t shared)
{
    if (shared < 1)
        return {};
    return qString(ByteFormat::string(shared))
        + QStringLiteral(" more is shared with files elsewhere (e.g. a package store) and won't be freed.");
}

int ProjectTableModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProjectTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

// An invalid index, a row out of range and stale rows all give an empty value for every role.
// Sizes and status come from the last reload, while names and check states are read from the
// models at each call. The custom roles ignore the column.
QVariant ProjectTableModel::data(const QModelIndex &index, int role) const
{
    const Project *project = projectAt(index.row());
    if (!project)
        return {};
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    const AppSettings &settings = m_locationsModel.settings();

    switch (role) {
    case pathRole:
        return qString(project->path);
    case tildePathRole:
        return qString(PathUtil::abbreviatingWithTilde(project->path));
    case checkRole:
        return static_cast<int>(m_browseModel.checkState(*project));
    case fullySizedRole:
        return row.fullySized;
    case sharedRole:
        return static_cast<qlonglong>(row.shared);
    case statusRole:
        return static_cast<int>(row.status);
    case Qt::CheckStateRole:
        if (index.column() == checkColumn)
            return qtCheckState(m_browseModel.checkState(*project));
        return {};
    case Qt::AccessibleTextRole:
        // The check box is where the keyboard lands in a row: it says which row it is, its state says the rest.
        if (index.column() == checkColumn)
            return rowSummary(index.row());
        // The other columns are spoken as they are displayed; the Reclaimable case below looks at
        // the role again to add its suffix.
        [[fallthrough]];
    case Qt::DisplayRole:
        switch (index.column()) {
        case checkColumn:
            return checkLabel(m_browseModel.checkState(*project));
        case projectColumn:
            return qString(project->name());
        case typeColumn:
            return typesText(*project, settings.minorEcosystemFraction());
        case statusColumn:
            return StatusPill::text(row.status);
        case lastActivityColumn:
            // Reads the clock on each request, so this text can move on between reloads while the
            // row's status stays as it was made.
            return row.lastActivity ? DateText::relativeDate(*row.lastActivity, m_now()) : QStringLiteral("\u2014");
        case sizeColumn:
            return qString(ByteFormat::string(row.totalBytes));
        case reclaimableColumn:
            // Until every artifact is sized no partial sum is shown: the cell is blank during a
            // scan and a dash otherwise. `rowSummary` recognises both and leaves the size out.
            if (!row.fullySized)
                return m_scansModel.scanState().isScanning() ? QString() : QStringLiteral("\u2014");
            // The link symbol reads as "Partly shared".
            if (role == Qt::AccessibleTextRole && row.shared >= 1)
                return qString(ByteFormat::string(row.reclaimable)) + QStringLiteral(", Partly shared");
            return qString(ByteFormat::string(row.reclaimable));
        default:
            return {};
        }
    case Qt::ToolTipRole:
        switch (index.column()) {
        case statusColumn:
            return StatusPill::help(row.status, settings.activity);
        case lastActivityColumn:
            return lastActivityHelp(*project, settings.activity.source());
        case reclaimableColumn:
            return row.fullySized ? sharedHelp(row.shared) : QString();
        default:
            return {};
        }
    default:
        return {};
    }
}

QString ProjectTableModel::rowSummary(int row) const
{
    const Project *project = projectAt(row);
    if (!project)
        return {};
    QStringList parts{qString(project->name())};
    // Goes through the cell's display text, so formatting stays in one place and the "Partly
    // shared" suffix is not included. The dash tested for below has to match the one `data`
    // returns.
    const QString reclaimable = index(row, reclaimableColumn).data().toString();
    if (!reclaimable.isEmpty() && reclaimable != QStringLiteral("\u2014"))
        parts.append(reclaimable + QStringLiteral(" reclaimable"));
    parts.append(StatusPill::text(m_rows[static_cast<std::size_t>(row)].status));
    // Screen readers do not speak an item view cell's check state: the name says it.
    parts.append(checkStateText(row));
    return parts.join(QStringLiteral(", "));
}

QString ProjectTableModel::checkStateText(int row) const
{
    const Project *project = projectAt(row);
    if (!project)
        return {};
    switch (m_browseModel.checkState(*project)) {
    case BrowseModel::CheckState::all:
        return QStringLiteral("checked");
    case BrowseModel::CheckState::some:
        return QStringLiteral("partly checked");
    default:
        return QStringLiteral("not checked");
    }
}

Qt::ItemFlags ProjectTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The base class does not set this flag, and Qt's standard item delegate ignores clicks and
    // the space key on a check box without it.
    if (index.isValid() && index.column() == checkColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ProjectTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    switch (section) {
    case checkColumn:
        // The check column's header is blank on screen, but assistive tools still get a name for
        // it.
        return role == Qt::DisplayRole ? QString() : QStringLiteral("Selected");
    case projectColumn:
        return QStringLiteral("Project");
    case typeColumn:
        return QStringLiteral("Type");
    case statusColumn:
        return QStringLiteral("Status");
    case lastActivityColumn:
        return QStringLiteral("Last Activity");
    case sizeColumn:
        return QStringLiteral("Size");
    case reclaimableColumn:
        return QStringLiteral("Reclaimable");
    default:
        return {};
    }
}

} // namespace quarnel
