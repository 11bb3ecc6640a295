/*
 * Builds cleanup records and history rows in memory, without a log or a Trash, and reduces lists
 * of rows to their ids so that a test can compare an order in one line.
 */
#pragma once

#include "app/history/HistoryRows.h"
#include "core/store/CleanupRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test
{

using State = CleanupRecord::State;

/// A record of the log line at `position` that moved `originalPath` of `project` in cleanup `cleanupID`, `seconds`
/// after 2024-06-01 00:00 UTC.
inline CleanupRecord historyRecord(int position,
    const std::string &originalPath,
    std::optional<std::string> project,
    const std::string &cleanupID,
    std::int64_t bytes = 100,
    double seconds = 0)
{
    CleanupLogEntry entry;
    entry.date = Date::fromSecondsSince1970(1717200000 + seconds);
    entry.originalPath = originalPath;
    entry.trashPath = "/trash/files/" + std::to_string(position);
    entry.bytes = bytes;
    entry.ruleID = "node.node_modules";
    entry.projectPath = std::move(project);
    entry.cleanupID = cleanupID;
    // The id joins position and path, as in "3:/a/node_modules", so two records of one path still
    // differ while their positions do. No fileID is set.
    return CleanupRecord(std::to_string(position) + ":" + originalPath, entry);
}

inline HistoryRow row(const CleanupRecord &record, State state)
{
    return HistoryRow::itemRow(record, state);
}

/// The ids of rows, in order.
inline std::vector<std::string> idsOf(const std::vector<HistoryRow> &rows)
{
    std::vector<std::string> ids;
    for (const HistoryRow &r : rows)
        ids.push_back(r.id);
    return ids;
}

// Takes lists that point at rows held elsewhere; a null pointer in the list is not allowed.
inline std::vector<std::string> idsOf(const std::vector<const HistoryRow *> &rows)
{
    std::vector<std::string> ids;
    for (const HistoryRow *r : rows)
        ids.push_back(r->id);
    return ids;
}

} // namespace quarnel::test
