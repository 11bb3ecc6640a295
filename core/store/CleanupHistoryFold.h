#pragma once

#include "core/base/Date.h"
#include "core/base/FileStat.h"
#include "core/store/CleanupRecord.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarnel
{

/// The fold of `CleanupLog::records` kept open, so that lines appended to the log are folded without reading the
/// log again: adding entries in pieces gives exactly the records of one fold of all of them. The records are shared
/// with whoever holds them; a later `add` copies them only while someone still does.
class CleanupHistoryFold
{
public:
    /// Adds entries that follow every entry added before, in file order. Earlier records whose Trash path or file
    /// identity a new line takes get their flags set. Returns whether any record was added or changed.
    bool add(std::vector<CleanupLogEntry> entries);

    /// The records of every entry added, newest first; never null.
    std::shared_ptr<const std::vector<CleanupRecord>> records() const { return m_records; }

private:
    /// The record of trashed line `line` (counted from the oldest) in `records`.
    std::size_t slotOf(std::size_t line, std::size_t lineCount) const { return lineCount - 1 - line; }

    std::shared_ptr<std::vector<CleanupRecord>> m_records = std::make_shared<std::vector<CleanupRecord>>();
    /// Entries added so far (restored ones included): the position of the next one.
    std::size_t m_positions = 0;
    /// The latest trashed line with each Trash path, and with each file identity.
    std::unordered_map<std::string, std::size_t> m_lastWithTrashPath;
    std::unordered_map<FileID, std::size_t> m_lastWithIdentity;
    /// The open group of lines without a cleanup id, and the date of its last line.
    std::optional<std::string> m_legacyGroup;
    Date m_legacyLast;
};

} // namespace quarnel
