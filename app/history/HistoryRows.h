#pragma once

#include "core/base/Date.h"
#include "core/store/CleanupRecord.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel
{

/// The state filter of the Cleanup History window; its raw values are also the titles of its segments.
enum class HistoryFilter {
    all,
    inTrash,
    notInTrash,
};

inline constexpr std::array<HistoryFilter, 3> allHistoryFilters = {
    HistoryFilter::all, HistoryFilter::inTrash, HistoryFilter::notInTrash};

/// "All", "In Trash", "Not in Trash".
std::string_view rawValue(HistoryFilter filter);

/// Only one of the three raw values exactly.
std::optional<HistoryFilter> historyFilterFromRaw(std::string_view raw);

/// `inTrash` admits items of unknown location too: they were moved to the Trash, only where is not known.
bool admits(HistoryFilter filter, CleanupRecord::State state);

/// The Status column's order: in the Trash 0, location unknown 1, not in the Trash 2.
int stateRank(CleanupRecord::State state);

/// One row of the Cleanup History table: an item row stands for one record, a group row for the records of one
/// cleanup that are shown together.
struct HistoryRow {
    /// What an item row stands for: its record and the record's state when the row was built. The record is not
    /// copied: it points into the history the row was built from, which must outlive the row (a long history is
    /// rebuilt often, and a copy of every record would cost more than the rest of the rebuild).
    struct Record {
        const CleanupRecord *record = nullptr;
        CleanupRecord::State state = CleanupRecord::State::inTrash;

        bool operator==(const Record &) const = default;
    };

    /// An item row: the record's id. A group row: "cleanup:" and the cleanup id.
    std::string id;
    /// Present exactly for item rows.
    std::optional<Record> record;
    /// A group row's item rows in display order, each with `isGrouped` set; empty for item rows.
    std::vector<HistoryRow> children;
    /// When the item was moved; for a group row the earliest date of its children.
    Date date;
    /// The Item column's text.
    std::string item;
    /// The Project column's text.
    std::string project;
    std::int64_t bytes = 0;
    int stateRank = 0;
    /// Set on the children of a group row; clear on every top-level row.
    bool isGrouped = false;

    bool operator==(const HistoryRow &) const = default;

    bool isGroup() const { return !record.has_value(); }

    /// The row of `record` with its state read from the disk now (one lstat). The row points to `record`.
    static HistoryRow itemRow(const CleanupRecord &record);

    /// The row of `record` in a given state. The row points to `record`.
    static HistoryRow itemRow(const CleanupRecord &record, CleanupRecord::State state);

    /// The group of one cleanup from two or more item rows, already in display order.
    static HistoryRow groupRow(const std::string &cleanupID, std::vector<HistoryRow> rows);

    /// The item rows this row stands for that are in the Trash (an unknown location does not count): the row itself
    /// or nothing for an item row, the children in the Trash for a group row. The pointers point into this row.
    std::vector<const HistoryRow *> rowsInTrash() const;
};

/// The item text of an original path in its project folder: the rest of the path below the folder, or the whole
/// path when it does not lie below it.
std::string historyItemText(const std::string &originalPath, const std::string &projectFolder);

/// The fields the table sorts by, one per column.
enum class HistorySortField {
    date,
    item,
    project,
    bytes,
    stateRank,
};

struct HistorySortDescriptor {
    HistorySortField field = HistorySortField::date;
    bool reverse = false;

    bool operator==(const HistorySortDescriptor &) const = default;
};

/// Rows are ordered by the first descriptor, ties by the next, and so on.
using HistorySortOrder = std::vector<HistorySortDescriptor>;

/// Newest first.
HistorySortOrder defaultHistorySortOrder();

/// The order after a click on the header of `field`: a click on the first descriptor's column reverses it; a click
/// on another column puts that column first in ascending order, the others staying behind as tie-breakers.
HistorySortOrder sortOrderAfterClicking(HistorySortOrder order, HistorySortField field);

/// Sorts rows by `order`, stably. Texts compare in the standard order of names (case-insensitive, digit runs by
/// value); their collation keys are built only when the order holds a text field.
void sortHistoryRows(std::vector<HistoryRow> &rows, const HistorySortOrder &order);

/// `LocalizedText::searchKey` of a UTF-8 text, the same key, made without the Unicode passes for plain ASCII (the
/// most common path), whose only change is A-Z to a-z.
QString historySearchKey(std::string_view text);

/// The item rows of a history and their texts, kept from one build to the next: a long history is built again at
/// every keystroke, change of state and new line, and its records seldom change. A record's texts are made again
/// only when no record with its id and paths stood at its place (or, after lines were added or removed, at its
/// place shifted by their number) in the history of the last build. GUI thread only.
class HistoryRowCache
{
public:
    /// The search keys of an item row's Item and Project texts.
    struct SearchKeys {
        QString item;
        QString project;
    };

    /// One item row per record of `history`, in order, each equal to `HistoryRow::itemRow(record, state)`. The
    /// rows point into `*history`, which the cache keeps until the next call.
    std::vector<HistoryRow> itemRows(
        std::shared_ptr<const std::vector<CleanupRecord>> history, const std::vector<CleanupRecord::State> &states);

    /// The search keys of `row`, made on first use; null for a row that does not point into the history of the last
    /// `itemRows`.
    const SearchKeys *searchKeys(const HistoryRow &row) const;

private:
    struct Entry {
        std::string item;
        std::string project;
        mutable std::optional<SearchKeys> keys;
    };

    std::shared_ptr<const std::vector<CleanupRecord>> m_history;
    std::vector<Entry> m_entries;
};

/// The view state of the Cleanup History window and the rules that turn item rows into the table's rows. Pure: the
/// functions read only their arguments and this state.
struct HistoryViewState {
    /// Selected row ids; ids of rows that the filter or the search hides stay selected.
    std::set<std::string> selection;
    HistorySortOrder sortOrder = defaultHistorySortOrder();
    HistoryFilter filter = HistoryFilter::all;
    std::string searchText;
    /// The user's expansion choices by group row id; never pruned while the window is open.
    std::map<std::string, bool> expansion;

    /// The search text without leading and trailing spaces and tabs.
    std::string trimmedQuery() const;

    /// The top-level rows of the table from the item rows of the whole history (newest first): filtered, searched,
    /// grouped by cleanup (a cleanup with one row left shows that row alone) and sorted.
    std::vector<HistoryRow> displayedRows(std::vector<HistoryRow> itemRows) const;

    /// `displayedRows` of rows from `cache.itemRows`, with the search keys the cache keeps.
    std::vector<HistoryRow> displayedRows(std::vector<HistoryRow> itemRows, const HistoryRowCache &cache) const;

    /// The item rows of each cleanup, each list in input order; the cleanups in order of their first row.
    static std::vector<std::pair<std::string, std::vector<HistoryRow>>> groupedByCleanup(std::vector<HistoryRow> rows);

    /// One row alone stays as it is; two or more become a group row, sorted inside by `sortOrder`.
    HistoryRow collapsedRow(const std::string &cleanupID, std::vector<HistoryRow> rows) const;

    /// The selected item rows in the Trash among `displayed`: a selected group gives its children in the Trash, and
    /// no row is given twice. Ids not displayed give nothing. The pointers point into `displayed`.
    static std::vector<const HistoryRow *> selectedRowsInTrash(
        const std::vector<HistoryRow> &displayed, const std::set<std::string> &selection);

    /// Whether a group row shows expanded: the user's choice when there is one; otherwise expanded while a filter or
    /// a search narrows the rows, and else exactly when some child is in the Trash.
    bool isExpanded(const HistoryRow &group) const;

    /// Remembers the user's choice for a group row.
    void setExpanded(const HistoryRow &group, bool expanded);

    /// Keeps only the selected ids that still name a record or one of the cleanups of `history`.
    void pruneSelection(const std::vector<CleanupRecord> &history);
};

} // namespace quarnel
