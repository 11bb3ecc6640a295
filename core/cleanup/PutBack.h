#pragma once

#include "core/base/UserFolders.h"
#include "core/store/CleanupRecord.h"

#include <optional>
#include <string>
#include <string_view>

/// Returns items from the user's Trash to where they were, as the Trash's other clients do it: the original path
/// is the info file's "Path=", nothing may be at that path and its folder must still be there, the item is renamed
/// back without replacing anything, and only then is its info file removed. Nothing is ever copied, replaced or
/// deleted: an item that cannot go back stays in the Trash as it was.
namespace quarnel
{
class MoveJournal;
}

namespace quarnel::PutBack
{

/// What putting one History record back came to.
struct Outcome {
    enum class Status {
        restored, // back at its original path; its info file is gone
        notInTrash, // no entry of the Trash matches the record (gone, replaced, no info file, another path): untouched
        pathTaken, // something is at the original path
        folderMissing, // the original path's folder is gone (or is no folder)
        folderLinked, // a folder on the way to the original path is a symbolic link: never followed
        changedInTrash, // another entry took the name just before the rename; it was put back in the Trash
        strangerLeft, // as above, but it could not go back and stays at the original path; `error` says why
        failed, // the rename failed; `error` holds its errno
    };

    Status status = Status::notInTrash;
    /// The record's original path.
    std::string originalPath;
    int error = 0;

    bool operator==(const Outcome &) const = default;
};

/// Puts the item of `record` back from the Trash of `folders` (never read from the environment here, so any thread
/// may call). The record must name an entry of that Trash's files folder by its Trash path, that entry must still
/// be the logged item (same identity, when the log has one), and its info file's decoded "Path=" must be the
/// record's original path; otherwise nothing is touched (`notInTrash`). The original path's folder is reached from
/// "/" without following a link. After the rename, what stands at the original path must be the entry last looked
/// at in the Trash (its identity); anything else is moved back, and the info file is removed only for the logged
/// item. Never throws for a failure on disk. With a `journal` (Put Back's), the move is noted there from just before
/// its rename until it is settled, for `MoveJournal::settle` after a crash.
Outcome putBack(const CleanupRecord &record, const UserFolders &folders, MoveJournal *journal = nullptr);

/// The "Path=" value of the info file `contents` (the "[Trash Info]" group's key), percent-decoded; a relative
/// value is taken below `trashParent`, the folder that holds the Trash. Absent when the group or key is missing,
/// an escape is malformed, or the decoded path holds a NUL byte or is empty.
std::optional<std::string> originalPathOfInfo(std::string_view contents, const std::string &trashParent);

/// "%XX" escapes decoded (either case of hex digits); absent for a malformed escape.
std::optional<std::string> decodePath(std::string_view encoded);

/// Why the item stayed in the Trash, for the user; empty for `restored`.
std::string reasonText(const Outcome &outcome);

} // namespace quarnel::PutBack
