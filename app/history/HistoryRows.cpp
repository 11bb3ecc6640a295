#include "app/history/HistoryRows.h"

#include "app/model/LocalizedText.h"
#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace quarnel
{

std::string_view rawValue(HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::all:
        return "All";
    case HistoryFilter::inTrash:
        return "In Trash";
    case HistoryFilter::notInTrash:
        return "Not in Trash";
    }
    return "All";
}

std::optional<HistoryFilter> historyFilterFromRaw(std::string_view raw)
{
    for (HistoryFilter filter : allHistoryFilters) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

bool admits(HistoryFilter filter, CleanupRecord::State state)
{
    switch (filter) {
    case HistoryFilter::all:
        return true;
    case HistoryFilter::inTrash:
        return state != CleanupRecord::State::notInTrash;
    case HistoryFilter::notInTrash:
        return state == CleanupRecord::State::notInTrash;
    }
    return true;
}

int stateRank(CleanupRecord::State state)
{
    switch (state) {
    case CleanupRecord::State::inTrash:
        return 0;
    case CleanupRecord::State::locationUnknown:
        return 1;
    case CleanupRecord::State::notInTrash:
        return 2;
    }
    return 2;
}

std::string historyItemText(const std::string &originalPath, const std::string &projectFolder)
{
    std::string prefix = projectFolder;
    if (!prefix.ends_with('/'))
        prefix += '/';
    if (originalPath.size() > prefix.size() && originalPath.starts_with(prefix))
        return originalPath.substr(prefix.size());
    return originalPath;
}

HistoryRow HistoryRow::itemRow(const CleanupRecord &record)
{
    return itemRow(record, record.state());
}

HistoryRow HistoryRow::itemRow(const CleanupRecord &record, CleanupRecord::State state)
{
    const std::string folder = record.projectFolder();
    HistoryRow row;
    row.id = record.id;
    row.date = record.entry.date;
    row.item = historyItemText(record.entry.originalPath, folder);
    row.project = PathUtil::lastComponent(folder);
    row.bytes = record.entry.bytes;
    row.stateRank = quarnel::stateRank(state);
    row.record = Record{&record, state};
    return row;
}

HistoryRow HistoryRow::groupRow(const std::string &cleanupID, std::vector<HistoryRow> rows)
{
    HistoryRow group;
    group.id = "cleanup:" + cleanupID;
    group.item = std::to_string(rows.size()) + " items";
    std::set<std::string_view> projects;
    for (const HistoryRow &row : rows)
        projects.insert(row.project);
    group.project =
        projects.size() == 1 ? std::string(*projects.begin()) : std::to_string(projects.size()) + " projects";
    group.bytes = saturatingSum(rows, [](const HistoryRow &row) {
        return row.bytes;
    });
    if (!rows.empty()) {
        group.date = std::ranges::min(rows, {}, &HistoryRow::date).date;
        group.stateRank = std::ranges::min(rows, {}, &HistoryRow::stateRank).stateRank;
    }
    for (HistoryRow &row : rows)
        row.isGrouped = true;
    group.children = std::move(rows);
    return group;
}

std::vector<const HistoryRow *> HistoryRow::rowsInTrash() const
{
    std::vector<const HistoryRow *> rows;
    if (record) {
        if (record->state == CleanupRecord::State::inTrash)
            rows.push_back(this);
        return rows;
    }
    for (const HistoryRow &child : children) {
        if (child.record && child.record->state == CleanupRecord::State::inTrash)
            rows.push_back(&child);
    }
    return rows;
}

HistorySortOrder defaultHistorySortOrder()
{
    return {HistorySortDescriptor{HistorySortField::date, true}};
}

HistorySortOrder sortOrderAfterClicking(HistorySortOrder order, HistorySortField field)
{
    if (!order.empty() && order.front().field == field) {
        order.front().reverse = !order.front().reverse;
        return order;
    }
    std::erase_if(order, [field](const HistorySortDescriptor &descriptor) {
        return descriptor.field == field;
    });
    order.insert(order.begin(), HistorySortDescriptor{field, false});
    return order;
}

namespace
{

template <typename T>
int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

void sortHistoryRows(std::vector<HistoryRow> &rows, const HistorySortOrder &order)
{
    if (rows.size() < 2 || order.empty())
        return;
    const auto uses = [&](HistorySortField field) {
        return std::ranges::any_of(order, [field](const HistorySortDescriptor &descriptor) {
            return descriptor.field == field;
        });
    };
    const bool byItem = uses(HistorySortField::item);
    const bool byProject = uses(HistorySortField::project);

    // Collation keys turn each text comparison into a byte comparison: a collator call per comparison would cost
    // more than the whole rebuild of a long history.
    struct Keyed {
        HistoryRow *row;
        std::optional<QCollatorSortKey> item;
        std::optional<QCollatorSortKey> project;
    };

    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    std::optional<QCollator> collator;
    if (byItem || byProject)
        collator = LocalizedText::standardCollator();
    for (HistoryRow &row : rows) {
        Keyed entry{&row, std::nullopt, std::nullopt};
        if (byItem)
            entry.item = collator->sortKey(QString::fromStdString(row.item));
        if (byProject)
            entry.project = collator->sortKey(QString::fromStdString(row.project));
        keyed.push_back(std::move(entry));
    }

    std::ranges::stable_sort(keyed, [&](const Keyed &a, const Keyed &b) {
        for (const HistorySortDescriptor &descriptor : order) {
            int result = 0;
            switch (descriptor.field) {
            case HistorySortField::date:
                result = threeWay(a.row->date, b.row->date);
                break;
            case HistorySortField::item:
                result = a.item->compare(*b.item);
                break;
            case HistorySortField::project:
                result = a.project->compare(*b.project);
                break;
            case HistorySortField::bytes:
                result = threeWay(a.row->bytes, b.row->bytes);
                break;
            case HistorySortField::stateRank:
                result = threeWay(a.row->stateRank, b.row->stateRank);
                break;
            }
            if (descriptor.reverse)
                result = -result;
            if (result != 0)
                return result < 0;
        }
        return false;
    });

    std::vector<HistoryRow> sorted;
    sorted.reserve(rows.size());
    for (const Keyed &entry : keyed)
        sorted.push_back(std::move(*entry.row));
    rows = std::move(sorted);
}

std::string HistoryViewState::trimmedQuery() const
{
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t';
    };
    size_t begin = 0;
    size_t end = searchText.size();
    while (begin < end && isBlank(searchText[begin]))
        ++begin;
    while (end > begin && isBlank(searchText[end - 1]))
        --end;
    return searchText.substr(begin, end - begin);
}

std::vector<HistoryRow> HistoryViewState::displayedRows(std::vector<HistoryRow> itemRows) const
{
    const std::string query = trimmedQuery();
    const QString key = query.empty() ? QString() : LocalizedText::searchKey(QString::fromStdString(query));
    std::vector<HistoryRow> kept;
    kept.reserve(itemRows.size());
    for (HistoryRow &row : itemRows) {
        if (!row.record || !admits(filter, row.record->state))
            continue;
        if (!query.empty() && !LocalizedText::containsSearchKey(row.item, key)
            && !LocalizedText::containsSearchKey(row.project, key))
            continue;
        kept.push_back(std::move(row));
    }

    std::vector<HistoryRow> topLevel;
    for (auto &[cleanupID, rows] : groupedByCleanup(std::move(kept)))
        topLevel.push_back(collapsedRow(cleanupID, std::move(rows)));
    sortHistoryRows(topLevel, sortOrder);
    return topLevel;
}

std::vector<std::pair<std::string, std::vector<HistoryRow>>> HistoryViewState::groupedByCleanup(
    std::vector<HistoryRow> rows)
{
    std::vector<std::pair<std::string, std::vector<HistoryRow>>> groups;
    // Keyed by views of the ids: they live in the records, which outlive this call.
    std::unordered_map<std::string_view, size_t> groupOf;
    for (HistoryRow &row : rows) {
        if (!row.record)
            continue; // item rows only
        const std::string_view cleanupID = row.record->record->cleanupID;
        const auto [found, isNew] = groupOf.try_emplace(cleanupID, groups.size());
        if (isNew)
            groups.emplace_back(std::string(cleanupID), std::vector<HistoryRow>{});
        groups[found->second].second.push_back(std::move(row));
    }
    return groups;
}

HistoryRow HistoryViewState::collapsedRow(const std::string &cleanupID, std::vector<HistoryRow> rows) const
{
    if (rows.size() == 1)
        return std::move(rows.front());
    sortHistoryRows(rows, sortOrder);
    return HistoryRow::groupRow(cleanupID, std::move(rows));
}

std::vector<const HistoryRow *> HistoryViewState::selectedRowsInTrash(
    const std::vector<HistoryRow> &displayed, const std::set<std::string> &selection)
{
    std::vector<const HistoryRow *> result;
    std::unordered_set<std::string_view> seen;
    const auto take = [&](const HistoryRow &row) {
        if (!selection.contains(row.id))
            return;
        for (const HistoryRow *inTrash : row.rowsInTrash()) {
            if (seen.insert(inTrash->id).second)
                result.push_back(inTrash);
        }
    };
    for (const HistoryRow &row : displayed) {
        take(row);
        for (const HistoryRow &child : row.children)
            take(child);
    }
    return result;
}

bool HistoryViewState::isExpanded(const HistoryRow &group) const
{
    if (const auto found = expansion.find(group.id); found != expansion.end())
        return found->second;
    if (filter != HistoryFilter::all || !trimmedQuery().empty())
        return true;
    return !group.rowsInTrash().empty();
}

void HistoryViewState::setExpanded(const HistoryRow &group, bool expanded)
{
    expansion[group.id] = expanded;
}

void HistoryViewState::pruneSelection(const std::vector<CleanupRecord> &history)
{
    std::unordered_set<std::string> valid;
    valid.reserve(history.size() * 2);
    for (const CleanupRecord &record : history) {
        valid.insert(record.id);
        valid.insert("cleanup:" + record.cleanupID);
    }
    std::erase_if(selection, [&](const std::string &id) {
        return !valid.contains(id);
    });
}

} // namespace quarnel
