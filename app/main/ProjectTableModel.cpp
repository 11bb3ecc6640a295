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

namespace quarnel
{

namespace
{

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
    return 3;
}

template <typename Value>
int compareValues(const Value &a, const Value &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

QString checkLabel(BrowseModel::CheckState state)
{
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
        m_stale = true;
    });
}

void ProjectTableModel::reload()
{
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    const AppSettings &settings = m_locationsModel.settings();
    const std::set<RuleCategory> enabled = settings.enabledCategories();
    const Date now = m_now();

    std::vector<Row> rows;
    const std::vector<std::size_t> visible = m_browseModel.visibleProjectIndices();
    rows.reserve(visible.size());
    for (std::size_t index : visible) {
        const Project &project = known[index];
        Row row;
        row.index = index;
        row.lastActivity = project.lastActivity(settings.activity.source());
        row.totalBytes = project.totalBytes();
        // One pass, one rule lookup per artifact: this runs for every row on every batch of scan results.
        for (const Artifact &artifact : project.artifacts) {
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

    beginResetModel();
    m_rows = std::move(rows);
    m_stale = false;
    sortRows();
    endResetModel();
}

void ProjectTableModel::checksChanged()
{
    if (!m_rows.empty())
        emit dataChanged(index(0, checkColumn), index(rowCount() - 1, checkColumn));
}

void ProjectTableModel::reclaimableChanged()
{
    if (!m_rows.empty())
        emit dataChanged(index(0, reclaimableColumn), index(rowCount() - 1, reclaimableColumn));
}

void ProjectTableModel::clickHeader(Column column)
{
    if (column == checkColumn || column >= columnCount_)
        return;
    std::vector<SortKey> order = m_sortOrder;
    if (!order.empty() && order.front().column == column) {
        order.front().order = order.front().order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        std::erase_if(order, [column](const SortKey &key) {
            return key.column == column;
        });
        order.insert(order.begin(), SortKey{column, Qt::AscendingOrder});
    }
    setSortOrder(std::move(order));
}

void ProjectTableModel::setSortOrder(std::vector<SortKey> order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> projects;
    projects.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex &index : before)
        projects.push_back(m_rows[static_cast<std::size_t>(index.row())].index);
    m_sortOrder = std::move(order);
    sortRows();
    std::unordered_map<std::size_t, int> rowOfProject;
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        rowOfProject.emplace(m_rows[row].index, static_cast<int>(row));
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto found = rowOfProject.find(projects[static_cast<std::size_t>(i)]);
        after.append(found == rowOfProject.end() ? QModelIndex() : index(found->second, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProjectTableModel::sortRows()
{
    const bool needsName = std::ranges::any_of(m_sortOrder, [](const SortKey &key) {
        return key.column == projectColumn;
    });
    const bool needsTypes = std::ranges::any_of(m_sortOrder, [](const SortKey &key) {
        return key.column == typeColumn;
    });
    // Collation keys are looked up once per row, not once per comparison.
    std::vector<const QCollatorSortKey *> names(needsName ? m_rows.size() : 0);
    std::vector<const QCollatorSortKey *> types(needsTypes ? m_rows.size() : 0);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (needsName)
            names[i] = &nameKey(m_rows[i]);
        if (needsTypes)
            types[i] = &typesKey(m_rows[i]);
    }

    std::vector<std::size_t> order(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto compare = [&](std::size_t a, std::size_t b) {
        const Row &left = m_rows[a];
        const Row &right = m_rows[b];
        for (const SortKey &key : m_sortOrder) {
            int result = 0;
            switch (key.column) {
            case projectColumn:
                result = names[a]->compare(*names[b]);
                break;
            case typeColumn:
                result = types[a]->compare(*types[b]);
                break;
            case statusColumn:
                result = compareValues(statusRank(left.status), statusRank(right.status));
                break;
            case lastActivityColumn:
                // No date is the distant past: older than any date.
                result = compareValues(left.lastActivity.has_value(), right.lastActivity.has_value());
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
            if (result != 0)
                return key.order == Qt::AscendingOrder ? result < 0 : result > 0;
        }
        return false;
    };
    std::ranges::stable_sort(order, compare);

    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i : order)
        sorted.push_back(m_rows[i]);
    m_rows = std::move(sorted);
}

const QCollatorSortKey &ProjectTableModel::nameKey(const Row &row)
{
    const QString name = qString(PathUtil::lastComponent(m_locationsModel.knownProjects()[row.index].path));
    auto found = m_collationKeys.find(name);
    if (found == m_collationKeys.end())
        found = m_collationKeys.emplace(name, collator().sortKey(name)).first;
    return found->second;
}

const QCollatorSortKey &ProjectTableModel::typesKey(const Row &row)
{
    const Project &project = m_locationsModel.knownProjects()[row.index];
    const QString types = typesText(project, m_locationsModel.settings().minorEcosystemFraction());
    auto found = m_collationKeys.find(types);
    if (found == m_collationKeys.end())
        found = m_collationKeys.emplace(types, collator().sortKey(types)).first;
    return found->second;
}

int ProjectTableModel::rowOf(const std::string &path) const
{
    if (m_stale)
        return -1;
    const std::vector<Project> &known = m_locationsModel.knownProjects();
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (known[m_rows[row].index].path == path)
            return static_cast<int>(row);
    }
    return -1;
}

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
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProjectTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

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
            return row.lastActivity ? DateText::relativeDate(*row.lastActivity, m_now()) : QStringLiteral("\u2014");
        case sizeColumn:
            return qString(ByteFormat::string(row.totalBytes));
        case reclaimableColumn:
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
