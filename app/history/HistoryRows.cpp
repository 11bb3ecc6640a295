/*
 * Turns cleanup records into the rows of a table and keeps the rules for selecting, expanding and
 * sorting them. Item rows come from `HistoryRow::itemRow` or, with their texts reused, from
 * `HistoryRowCache::itemRows`; `displayedRows` then filters them by state and query, gathers them
 * by cleanup, collapses each cleanup into one row and sorts the result. Rows point to their
 * records instead of owning them, so the history has to stay alive as long as its rows. The cache
 * keeps its texts and search keys in step with the history of its last build, so `itemRows` has to
 * run before `searchKeys` can find anything.
 */
#include "app/history/HistoryRows.h"

#include "app/model/LocalizedText.h"
#include "app/model/QtText.h"
#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <functional>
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
    // Goes through `rawValue`, so the spellings stand in one place only. The match is exact: "in
    // trash" gives nothing.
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
        // The exact complement of the `notInTrash` case, so a record is admitted by one of the two
        // filters and never by both.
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
    // Reached only by a value outside the enumerators, which then ranks last.
    return 2;
}

std::string historyItemText(const std::string &originalPath, const std::string &projectFolder)
{
    std::string prefix = projectFolder;
    // The closing slash makes the prefix end at a folder boundary: without it "/work/app" would
    // also match "/work/app2/build". With it, "/work/app/build/x" becomes "build/x".
    if (!prefix.ends_with('/'))
        prefix += '/';
    // Strictly longer, so that the folder itself with a closing slash gives its whole path and not
    // an empty text.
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
    // Qualified because the member `stateRank` hides the function of that name inside this class.
    row.stateRank = quarnel::stateRank(state);
    row.record = Record{&record, state};
    return row;
}

HistoryRow HistoryRow::groupRow(const std::string &cleanupID, std::vector<HistoryRow> rows)
{
    HistoryRow group;
    // `pruneSelection` strips this same prefix to get back to the cleanup id, so the two must
    // change together.
    group.id = "cleanup:" + cleanupID;
    group.item = std::to_string(rows.size()) + " items";
    // The distinct project texts: most groups have one, so a sort is seldom needed.
    std::vector<std::string_view> projects;
    projects.reserve(rows.size());
    for (const HistoryRow &row : rows)
        projects.push_back(row.project);
    // For an empty list `all_of` is true without calling the lambda, so `front()` is not reached;
    // the text then becomes "0 projects".
    if (!std::ranges::all_of(projects, [&](std::string_view project) {
            return project == projects.front();
        })) {
        // `unique` drops only neighbouring duplicates, so the sort has to come first: b, a, b
        // becomes a, b, b and then a, b, which gives "2 projects".
        std::ranges::sort(projects);
        projects.erase(std::unique(projects.begin(), projects.end()), projects.end());
    } else if (!projects.empty()) {
        projects.resize(1);
    }
    group.project =
        projects.size() == 1 ? std::string(projects.front()) : std::to_string(projects.size()) + " projects";
    group.bytes = saturatingSum(rows, [](const HistoryRow &row) {
        return row.bytes;
    });
    // `min_element` of an empty range is its end, which must not be dereferenced; an empty group
    // keeps the default date and rank. The lowest rank wins: children ranked 2, 0 and 1 give 0, so
    // one child in the Trash is enough to sort the group with those in the Trash.
    if (!rows.empty()) {
        // The elements, not copies of them.
        group.date = std::ranges::min_element(rows, {}, &HistoryRow::date)->date;
        group.stateRank = std::ranges::min_element(rows, {}, &HistoryRow::stateRank)->stateRank;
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
    // Stricter than the `inTrash` filter, which also lets unknown locations through: a group shown
    // under that filter can still give no rows here.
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
    // From {date reversed}, a click on item gives {item, date reversed}, and a second click {item
    // reversed, date reversed}. A click on date then gives {date, item reversed}: date starts
    // ascending again, as its earlier direction goes with its old descriptor.
    if (!order.empty() && order.front().field == field) {
        order.front().reverse = !order.front().reverse;
        return order;
    }
    // Removes the field's old place before it goes to the front; otherwise the order would grow
    // with repeated clicks, and the later entry could never decide anything.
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
    // Needs only `<`, and gives -1, 0 or 1, which callers can negate. A difference of two 64-bit
    // sizes could overflow or lose its sign in an int.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of two rows by a field that needs no collation; 0 for the text fields.
int compareByValue(HistorySortField field, const HistoryRow &a, const HistoryRow &b)
{
    switch (field) {
    case HistorySortField::date:
        return threeWay(a.date, b.date);
    case HistorySortField::bytes:
        return threeWay(a.bytes, b.bytes);
    case HistorySortField::stateRank:
        return threeWay(a.stateRank, b.stateRank);
    case HistorySortField::item:
    case HistorySortField::project:
        break;
    }
    // A tie, not an answer: `sortHistoryRows` compares the text fields by collation key and does
    // not ask here for them.
    return 0;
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

    // Rows already in order stay as they are, as a stable sort leaves them: groups of a newest-first history sorted
    // newest first, most often. Only orders without texts are checked, which need no collation keys.
    if (!byItem && !byProject) {
        // Must order values just as the comparison in the stable sort below does, or rows could be
        // left in an order that the sort would have changed.
        const auto before = [&](const HistoryRow &a, const HistoryRow &b) {
            for (const HistorySortDescriptor &descriptor : order) {
                int result = compareByValue(descriptor.field, a, b);
                // Negating the result turns the field round but leaves a tie at 0, so tied rows
                // keep their input order. Reversing the sorted list instead would turn them round
                // too.
                if (descriptor.reverse)
                    result = -result;
                if (result != 0)
                    return result < 0;
            }
            return false;
        };
        if (std::ranges::is_sorted(rows, before))
            return;
    }

    // Collation keys turn each text comparison into a byte comparison: a collator call per comparison would cost
    // more than the whole rebuild of a long history.
    struct Keyed {
        // Points into `rows`, which must not be resized or reordered until the rows are moved out
        // at the end.
        HistoryRow *row;
        // Optional because a sort key has no default constructor and is made only when the order
        // uses its field.
        std::optional<QCollatorSortKey> item;
        std::optional<QCollatorSortKey> project;
    };

    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    // Set exactly when a text field is in the order, the same condition under which the loop below
    // dereferences it.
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

    // Moves the small keyed entries about and not the rows with their strings and children. A key
    // is dereferenced only for a field found in `order`, and for such a field the loop above made
    // one in every entry.
    std::ranges::stable_sort(keyed, [&](const Keyed &a, const Keyed &b) {
        for (const HistorySortDescriptor &descriptor : order) {
            int result = 0;
            if (descriptor.field == HistorySortField::item)
                result = a.item->compare(*b.item);
            else if (descriptor.field == HistorySortField::project)
                result = a.project->compare(*b.project);
            else
                result = compareByValue(descriptor.field, *a.row, *b.row);
            if (descriptor.reverse)
                result = -result;
            if (result != 0)
                return result < 0;
        }
        return false;
    });

    // A second vector is needed: writing the rows back in place would overwrite some that are
    // still to be moved. Each row is moved once, through the entry's pointer, which is not const
    // even though the entry is.
    std::vector<HistoryRow> sorted;
    sorted.reserve(rows.size());
    for (const Keyed &entry : keyed)
        sorted.push_back(std::move(*entry.row));
    rows = std::move(sorted);
}

std::string HistoryViewState::trimmedQuery() const
{
    // Line breaks and other Unicode spaces are not blank here, so they stay part of the query.
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t';
    };
    size_t begin = 0;
    size_t end = searchText.size();
    while (begin < end && isBlank(searchText[begin]))
        ++begin;
    // Stops at `begin`, so a text of three spaces ends with both at 3 and gives an empty string.
    while (end > begin && isBlank(searchText[end - 1]))
        --end;
    return searchText.substr(begin, end - begin);
}

namespace
{

// The rows of `itemRows` that `state`'s filter admits and whose texts `contain` the search key, grouped and sorted.
std::vector<HistoryRow> displayedRowsMatching(const HistoryViewState &state,
    std::vector<HistoryRow> itemRows,
    const std::function<bool(const HistoryRow &, const QString &)> &contain)
{
    // The query and its key are made once for all rows. An empty query skips the text test
    // altogether, so a search text of blanks hides nothing.
    const std::string query = state.trimmedQuery();
    const QString key = query.empty() ? QString() : LocalizedText::searchKey(QString::fromStdString(query));
    std::vector<HistoryRow> kept;
    kept.reserve(itemRows.size());
    for (HistoryRow &row : itemRows) {
        // The cheap state test goes before the text search. A row without a record is dropped
        // here, so only item rows reach the grouping.
        if (!row.record || !admits(state.filter, row.record->state))
            continue;
        if (!query.empty() && !contain(row, key))
            continue;
        kept.push_back(std::move(row));
    }

    std::vector<HistoryRow> topLevel;
    // Grouping comes after filtering, so a cleanup of five items of which the query fits one shows
    // as that plain item row and not as a group. The children are sorted inside `collapsedRow`;
    // the sort below orders the top level only.
    for (auto &[cleanupID, rows] : HistoryViewState::groupedByCleanup(std::move(kept)))
        topLevel.push_back(state.collapsedRow(cleanupID, std::move(rows)));
    sortHistoryRows(topLevel, state.sortOrder);
    return topLevel;
}

bool textsContain(const HistoryRow &row, const QString &key)
{
    // The key has to lie wholly within one of the two texts; a match does not run from one into
    // the other.
    return LocalizedText::containsSearchKey(row.item, key) || LocalizedText::containsSearchKey(row.project, key);
}

} // namespace

std::vector<HistoryRow> HistoryViewState::displayedRows(std::vector<HistoryRow> itemRows) const
{
    return displayedRowsMatching(*this, std::move(itemRows), textsContain);
}

std::vector<HistoryRow> HistoryViewState::displayedRows(
    std::vector<HistoryRow> itemRows, const HistoryRowCache &cache) const
{
    // Takes the kept keys when the cache knows the row and works them out from the texts
    // otherwise, so a row from elsewhere is still searched. The cache is captured by reference,
    // which is enough because the function is used only during this call.
    return displayedRowsMatching(*this, std::move(itemRows), [&cache](const HistoryRow &row, const QString &key) {
        // An empty key is contained in every text, as `containsSearchKey` has it.
        if (const HistoryRowCache::SearchKeys *keys = cache.searchKeys(row))
            return keys->item.contains(key) || keys->project.contains(key);
        return textsContain(row, key);
    });
}

QString historySearchKey(std::string_view text)
{
    // The cast matters where `char` is signed: a byte of 0x80 or more would be negative there and
    // pass for ASCII.
    const bool ascii = std::ranges::all_of(text, [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    });
    if (!ascii)
        return LocalizedText::searchKey(qString(text));
    // ASCII is its own decomposition, has no combining marks, and folds only A-Z.
    QString key(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    // One byte gives one UTF-16 unit, so the loop fills the uninitialized string exactly:
    // "Build-A1" becomes "build-a1".
    QChar *out = key.data();
    for (char c : text)
        *out++ = QLatin1Char(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return key;
}

std::vector<HistoryRow> HistoryRowCache::itemRows(
    std::shared_ptr<const std::vector<CleanupRecord>> history, const std::vector<CleanupRecord::State> &states)
{
    // `history` must not be null. The reference stays good after the pointer is moved below, since
    // `m_history` then owns the same vector; `history` itself must not be used after that move.
    const std::vector<CleanupRecord> &records = *history;
    // Compares the pointers, not the contents: the same vector means the same texts, and then only
    // the rows are built anew.
    if (history != m_history) {
        const std::vector<CleanupRecord> *old = m_history.get();
        // Signed, since lines can also have been removed. Going from 100 records to 103 gives 3,
        // so the record at 5 is looked for at old places 5 and 2; from 103 to 100 gives -3, and
        // the record at 0 is looked for at 0 and 3.
        const std::ptrdiff_t added =
            old ? static_cast<std::ptrdiff_t>(records.size()) - static_cast<std::ptrdiff_t>(old->size()) : 0;
        // Same id and paths: the same texts (the project folder comes from the paths alone).
        const auto oldIndexOf = [&](std::size_t index) -> std::optional<std::size_t> {
            if (!old)
                return std::nullopt;
            const CleanupRecord &record = records[index];
            const auto sameTexts = [&](std::ptrdiff_t at) {
                // A shifted place can lie before the start or past the end of the old history, as
                // it does for records newly added at the front.
                if (at < 0 || at >= static_cast<std::ptrdiff_t>(old->size()))
                    return false;
                const CleanupRecord &was = (*old)[static_cast<std::size_t>(at)];
                // Date and size are left out on purpose of the comparison's result: the rows below
                // read them from the new record, so a change in them needs no new texts.
                return was.id == record.id && was.entry.originalPath == record.entry.originalPath
                    && was.entry.projectPath == record.entry.projectPath;
            };
            const auto here = static_cast<std::ptrdiff_t>(index);
            if (sameTexts(here))
                return static_cast<std::size_t>(here);
            if (added != 0 && sameTexts(here - added))
                return static_cast<std::size_t>(here - added);
            return std::nullopt;
        };
        std::vector<Entry> entries;
        entries.reserve(records.size());
        for (std::size_t index = 0; index < records.size(); ++index) {
            if (const std::optional<std::size_t> was = oldIndexOf(index)) {
                // Copied, because two records could match the same old entry. The copy takes along
                // the search keys already made.
                entries.push_back(m_entries[*was]);
                continue;
            }
            // Only the two texts are used, so the state given is immaterial; the overload without
            // one would call `state()` for each new record.
            const HistoryRow row = HistoryRow::itemRow(records[index], CleanupRecord::State::inTrash);
            entries.push_back(Entry{row.item, row.project, std::nullopt});
        }
        // Replaced only once the loop is done, because `oldIndexOf` and the copies read the old
        // history and its entries. Both change together, so that entry n always belongs to record
        // n.
        m_entries = std::move(entries);
        m_history = std::move(history);
    }

    std::vector<HistoryRow> rows;
    rows.reserve(records.size());
    for (std::size_t index = 0; index < records.size(); ++index) {
        const CleanupRecord &record = records[index];
        // `states` runs parallel to the records and must hold one for each of them.
        const CleanupRecord::State state = states[index];
        // As `HistoryRow::itemRow` makes it, with the texts kept.
        HistoryRow row;
        row.id = record.id;
        row.date = record.entry.date;
        row.item = m_entries[index].item;
        row.project = m_entries[index].project;
        row.bytes = record.entry.bytes;
        row.stateRank = quarnel::stateRank(state);
        row.record = HistoryRow::Record{&record, state};
        rows.push_back(std::move(row));
    }
    return rows;
}

const HistoryRowCache::SearchKeys *HistoryRowCache::searchKeys(const HistoryRow &row) const
{
    if (!row.record || !m_history || m_history->empty())
        return nullptr;
    const CleanupRecord *record = row.record->record;
    const CleanupRecord *first = m_history->data();
    const CleanupRecord *end = first + m_history->size();
    // `std::less` orders any two pointers, whereas a plain `<` between different arrays has no
    // specified result. The subtraction below is defined only once the record is known to lie
    // within this history.
    if (std::less<>{}(record, first) || !std::less<>{}(record, end))
        return nullptr;
    const Entry &entry = m_entries[static_cast<std::size_t>(record - first)];
    // The kept keys belong to the kept texts; a row that carries other texts gets null, and the
    // caller searches its own.
    if (entry.item != row.item || entry.project != row.project)
        return nullptr;
    // Made inside a const method through the mutable field, so a history that is never searched
    // costs no keys. The pointer returned leads into `m_entries` and ends with the next rebuild of
    // them.
    if (!entry.keys)
        entry.keys = SearchKeys{historySearchKey(entry.item), historySearchKey(entry.project)};
    return &*entry.keys;
}

std::vector<std::pair<std::string, std::vector<HistoryRow>>> HistoryViewState::groupedByCleanup(
    std::vector<HistoryRow> rows)
{
    std::vector<std::pair<std::string, std::vector<HistoryRow>>> groups;
    // Keyed by views of the ids: they live in the records, which outlive this call. The rows are counted first, so
    // that each is moved once.
    std::unordered_map<std::string_view, size_t> groupOf;
    // Marks rows without a record, which the second pass leaves out.
    constexpr size_t none = static_cast<size_t>(-1);
    std::vector<size_t> groupOfRow(rows.size(), none);
    std::vector<size_t> sizes;
    for (size_t index = 0; index < rows.size(); ++index) {
        const HistoryRow &row = rows[index];
        if (!row.record)
            continue; // item rows only
        const std::string_view cleanupID = row.record->record->cleanupID;
        // `groups.size()` is read before the group is appended, so it is the new group's index.
        // Rows of cleanups A, B, A get 0, 1, 0, with sizes 2 and 1.
        const auto [found, isNew] = groupOf.try_emplace(cleanupID, groups.size());
        if (isNew) {
            groups.emplace_back(std::string(cleanupID), std::vector<HistoryRow>{});
            sizes.push_back(0);
        }
        groupOfRow[index] = found->second;
        ++sizes[found->second];
    }
    for (size_t group = 0; group < groups.size(); ++group)
        groups[group].second.reserve(sizes[group]);
    // Walks the rows in input order again, which keeps that order within each cleanup.
    for (size_t index = 0; index < rows.size(); ++index) {
        if (groupOfRow[index] != none)
            groups[groupOfRow[index]].second.push_back(std::move(rows[index]));
    }
    return groups;
}

HistoryRow HistoryViewState::collapsedRow(const std::string &cleanupID, std::vector<HistoryRow> rows) const
{
    // Needs the explicit move, as `front()` is a reference and would be copied. The row never
    // passes through `groupRow`, so its `isGrouped` is left as it was.
    if (rows.size() == 1)
        return std::move(rows.front());
    // Has to come before `groupRow`, which takes its rows in display order and does not sort them.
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
            // `insert` reports whether the id is new: with a group and one of its children both
            // selected, the group gives the child first and the child's own turn adds nothing.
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
    // A stored choice wins even when it is false, so a group the user closed stays closed during a
    // search.
    if (const auto found = expansion.find(group.id); found != expansion.end())
        return found->second;
    if (filter != HistoryFilter::all || !trimmedQuery().empty())
        return true;
    // Children whose location is unknown do not count, so a group of only those starts collapsed.
    return !group.rowsInTrash().empty();
}

void HistoryViewState::setExpanded(const HistoryRow &group, bool expanded)
{
    expansion[group.id] = expanded;
}

void HistoryViewState::pruneSelection(const std::vector<CleanupRecord> &history)
{
    if (selection.empty())
        return;
    // One pass over the history, looking each record up among the few selected ids, rather than a set of every id.
    constexpr std::string_view groupPrefix = "cleanup:";
    // Selected group rows by their cleanup id.
    std::map<std::string_view, std::string_view> selectedCleanups;
    // For "cleanup:42" the key is "42" and the value the whole id. Both are views into strings of
    // `selection`, so the set must stay unchanged until the pass over the history is done.
    for (const std::string &id : selection) {
        if (id.starts_with(groupPrefix))
            selectedCleanups.emplace(std::string_view(id).substr(groupPrefix.size()), id);
    }
    std::set<std::string_view> found;
    for (const CleanupRecord &record : history) {
        // Keeps the view of the selected id, not of the record's.
        if (const auto selected = selection.find(record.id); selected != selection.end())
            found.insert(*selected);
        if (selectedCleanups.empty())
            continue;
        if (const auto group = selectedCleanups.find(record.cleanupID); group != selectedCleanups.end())
            found.insert(group->second);
    }
    // The views in `found` point only to ids that stay, so none of them loses its string while the
    // others are erased. An empty history clears the selection.
    std::erase_if(selection, [&](const std::string &id) {
        return !found.contains(id);
    });
}

} // namespace quarnel
