/*
 * Folds batches of log entries into a newest-first list of records, carrying over between calls
 * what later lines can still affect: the latest line for each identity and Trash path, the open
 * group and the position count. Each batch is built in file order, then reversed in front of the
 * old records in a new list. Flags for old records are collected on the way and set only in that
 * new list, so a list already handed out does not change. Batches must come in log order.
 */
#include "core/store/CleanupHistoryFold.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quarnel
{

bool CleanupHistoryFold::add(std::vector<CleanupLogEntry> entries)
{
    if (entries.empty())
        return false;
    const std::size_t oldCount = m_records->size();

    // The new records in file order, with the flags that lines after them set.
    std::vector<CleanupRecord> added;
    added.reserve(entries.size());
    std::vector<std::size_t> takenOld; // lines among the old ones whose Trash path a new line took
    std::vector<std::size_t> cleanedOld; // and those whose identity a new line has
    for (CleanupLogEntry &entry : entries) {
        // Restored entries use up a position as well, so ids match places in the log, while `line`
        // below counts trashed entries only.
        const std::size_t position = m_positions++;
        if (entry.action == CleanupLogEntry::Action::restored) {
            m_legacyGroup.reset();
            continue;
        }
        const std::size_t line = oldCount + added.size();
        // A line of this batch can be flagged at once; an older one waits until the new list
        // exists, as the current list may be shared.
        const auto mark = [&](std::size_t earlier, bool CleanupRecord::*flag, std::vector<std::size_t> &old) {
            if (earlier >= oldCount)
                added[earlier - oldCount].*flag = true;
            else
                old.push_back(earlier);
        };
        if (entry.fileID) {
            const auto [found, isNew] = m_lastWithIdentity.try_emplace(*entry.fileID, line);
            if (!isNew) {
                mark(found->second, &CleanupRecord::cleanedAgain, cleanedOld);
                found->second = line;
            }
        }
        if (entry.trashPath) {
            const auto [found, isNew] = m_lastWithTrashPath.try_emplace(*entry.trashPath, line);
            if (!isNew) {
                mark(found->second, &CleanupRecord::nameTaken, takenOld);
                found->second = line;
            }
        }

        std::optional<std::string> group;
        if (entry.cleanupID) {
            group = *entry.cleanupID;
            m_legacyGroup.reset();
        } else {
            // The gap is measured from the group's previous line, not its first, so a long run
            // stays together while each step fits the window. A date that goes backwards opens a
            // new group.
            const double sinceLast = m_legacyGroup ? entry.date.secondsSince(m_legacyLast) : -1;
            if (!m_legacyGroup || sinceLast < 0 || sinceLast > legacyCleanupWindow)
                m_legacyGroup = "legacy:" + std::to_string(position);
            m_legacyLast = entry.date;
            group = *m_legacyGroup;
        }
        // Built before `entry` is moved from, as it needs the path.
        std::string id = std::to_string(position) + ":" + entry.originalPath;
        added.emplace_back(std::move(id), std::move(entry), false, false, std::move(group));
    }
    // A batch of restored entries alone leaves the list as it is, yet has advanced the position
    // and closed the open group.
    if (added.empty())
        return false;

    const std::size_t count = oldCount + added.size();
    std::shared_ptr<std::vector<CleanupRecord>> records = std::make_shared<std::vector<CleanupRecord>>();
    records->reserve(count);
    for (auto record = added.rbegin(); record != added.rend(); ++record)
        records->push_back(std::move(*record));
    // Moved when nobody else holds the old list, copied otherwise: a holder keeps what it was given.
    if (m_records.use_count() == 1)
        std::move(m_records->begin(), m_records->end(), std::back_inserter(*records));
    else
        records->insert(records->end(), m_records->begin(), m_records->end());
    for (const std::size_t line : takenOld)
        (*records)[slotOf(line, count)].nameTaken = true;
    for (const std::size_t line : cleanedOld)
        (*records)[slotOf(line, count)].cleanedAgain = true;
    m_records = std::move(records);
    return true;
}

} // namespace quarnel
