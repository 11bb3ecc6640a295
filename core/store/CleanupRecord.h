#pragma once

#include "core/store/CleanupLog.h"

#include <optional>
#include <string>

namespace quarnel
{

/// Lines of older versions carry no cleanup id: lines written within this many seconds of each other count as one
/// cleanup.
inline constexpr double legacyCleanupWindow = 120;

/// One row of the Cleanup History: a `trashed` line of the log, folded by `CleanupLog::records`.
struct CleanupRecord {
    enum class State {
        inTrash,
        notInTrash,
        locationUnknown,
    };

    /// The line's position among the lines that decoded (`restored` ones included), ":", the original path.
    std::string id;
    CleanupLogEntry entry;
    /// A later line moved another item to the same Trash path, so that path no longer names this item.
    bool nameTaken = false;
    /// A later line has the same file identity: the folder was put back and cleaned again.
    bool cleanedAgain = false;
    /// The cleanup the record belongs to: the line's cleanup id, or a "legacy:" group for lines without one.
    std::string cleanupID;

    /// The group is `cleanupID` when given, else the entry's cleanup id, else `id`.
    CleanupRecord(std::string id,
        CleanupLogEntry entry,
        bool nameTaken = false,
        bool cleanedAgain = false,
        std::optional<std::string> cleanupID = std::nullopt);

    bool operator==(const CleanupRecord &) const = default;

    /// Where the item is now, from the disk on every call (one lstat): `notInTrash` when the name was taken or the
    /// Trash path holds nothing or another item, `locationUnknown` without a Trash path. Never throws.
    State state() const;

    /// The project path, or the original path's parent folder for lines without one.
    std::string projectFolder() const;
};

} // namespace quarnel
