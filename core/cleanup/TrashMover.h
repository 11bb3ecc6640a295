#pragma once

#include "core/base/FileIO.h"
#include "core/base/FileStat.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/SafetyGuard.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

/// Moves items into the user's Trash as file managers on this platform expect it: the item goes to
/// "<Trash>/files/NAME" and a matching "<Trash>/info/NAME.trashinfo" records where it came from and when, so the
/// file manager's Restore can put it back. Nothing is ever copied or deleted: an item on another file system than
/// the Trash is refused.
namespace quarnel::TrashMover
{

/// The longest name an item gets in the Trash, so that its info file "NAME.trashinfo" still fits in 255 bytes.
/// Longer names are cut (at a character boundary) for the Trash only; the info file keeps the whole path.
inline constexpr std::size_t maximumTrashNameBytes = 245;

/// A folder as the safety guard checked it, which a checked move must find again before it moves anything.
struct CheckedItem {
    /// The absolute path that was checked; strictly below `scanRoot`.
    std::string path;
    /// The scan location (resolved, without links) that the path was checked in.
    std::string scanRoot;
    /// The identity the check found at the path.
    FileID fileID;
};

/// Thrown by a checked move when the item is no longer the checked folder, or is no longer reached from its scan
/// location without symbolic links and mount crossings. Nothing was moved and nothing is left in the Trash.
class ItemChanged : public std::runtime_error
{
public:
    ItemChanged(SafetyViolation violation, const std::string &path);

    SafetyViolation violation() const noexcept { return m_violation; }

private:
    SafetyViolation m_violation;
};

/// A move that failed because of the Trash rather than the item. Carries the errno like any other failure.
class TrashError : public std::system_error
{
public:
    enum class Reason {
        unwritable, // the Trash or one of its folders cannot be created, opened or written
        otherDrive, // the item is on another file system (or mount) than the Trash
        missingLinkTarget, // the Trash is a symbolic link to nothing
        foreignOwner, // the Trash is a symbolic link to a folder of another user
        writableByOthers, // the Trash is a symbolic link to a folder that others may write in
    };

    /// `folder`: for the reasons about a linked Trash, where the link leads.
    TrashError(Reason reason, int code, const std::string &what, std::string folder = {});

    Reason reason() const noexcept { return m_reason; }

    const std::string &folder() const noexcept { return m_folder; }

private:
    Reason m_reason;
    std::string m_folder;
};

/// Thrown by a move after which the entry in the Trash held a mount point and could not be put back where it was:
/// emptying the Trash would delete what is mounted there. The entry and its info file stay in the Trash.
class MountedInTrash : public std::runtime_error
{
public:
    explicit MountedInTrash(std::string trashPath);

    /// The entry's absolute path in the Trash.
    const std::string &trashPath() const noexcept { return m_trashPath; }

private:
    std::string m_trashPath;
};

/// The user's home Trash, open.
struct HomeTrash {
    /// Where it is: "<data home>/Trash", or the folder a symbolic link there leads to (resolved).
    std::string path;
    FileDescriptor folder;
    FileDescriptor files;
    FileDescriptor info;
};

/// Finds the user's home Trash as the desktop's Trash clients do: "<data home>/Trash" of `folders`, or where a
/// symbolic link at that place leads. A linked folder must exist, be owned by this user and be writable by nobody
/// else (`TrashError` with `missingLinkTarget`, `foreignOwner` or `writableByOthers`); no other link is followed:
/// "files" and "info" must be real folders (ENOTDIR). With `create`, the data folder, the Trash (never a link's
/// target) and its two folders are created (0700) where missing; without it, a missing one is ENOENT. Every other
/// failure is a `TrashError` with `unwritable` and the errno. Reads only `folders`, never the environment.
HomeTrash openHomeTrash(const UserFolders &folders, bool create = true);

/// "<data home>/Trash" of `folders`, as written (not followed if a link). Not created here.
std::string trashDirectory(const UserFolders &folders);

/// "<data home>/Trash/files": where trashed items live under their Trash names.
std::string filesDirectory(const UserFolders &folders);

/// Moves the item at the absolute `path` (not followed if it is a symbolic link) into the Trash of `folders` (never
/// read from the environment here, so any thread may call) and returns its
/// absolute path there ("<Trash>/files/NAME" with the path `openHomeTrash` finds; "NAME.2", ... when the name is
/// taken; a shortened NAME when it is longer than `maximumTrashNameBytes`).
///
/// Creates the Trash and its "files" and "info" folders (0700) when missing, and refuses them when they are not
/// real folders. The info file is created exclusively and written and closed completely before the move, and the
/// move never replaces an existing entry. On failure nothing is left behind, the item stays where it was and a
/// `std::system_error` carries the errno: EINVAL for a path that is not absolute or names no item ("/", ".") or
/// that is the Trash or one of its folders, EEXIST when every name tried is taken, or whatever the system reported.
/// Failures of the Trash itself are a `TrashError` (see `openHomeTrash`), with EXDEV for an item on another file
/// system (or another mount). Every loop is bounded: the call never hangs on an unwritable or crowded Trash.
///
/// Nothing left in the Trash holds a mount point: after the rename the entry is looked through again (the mount
/// table, or a walk where it can't be read), twice, a millisecond apart, for a mount call still under way when the
/// item moved; an entry that holds a mount made meanwhile goes back where it was
/// (`ItemChanged` with `containsMountPoint`; `unreadable` when it can't be told). Should that be impossible,
/// `MountedInTrash` tells where it is.
std::string moveToTrash(const std::string &path, const UserFolders &folders);

/// Called at the instants that no check can cover, so that tests can change the disk there.
struct MoveHooks {
    /// Just before the rename, after the last look at the item.
    std::function<void()> beforeRename;
    /// Just after the rename, before what reached the Trash is looked at.
    std::function<void()> afterRename;
};

/// As above, for a checked folder, and without ever moving anything else: each folder from the scan location down
/// is opened without following links (nor, below the location, crossing a mount), the item's identity is taken
/// relative to its open parent folder just before the move, and the move renames it out of that same folder. When
/// something else took the item's place in the instant between that look and the move, it is put back where it
/// was and `ItemChanged` is thrown; should that be impossible, the path of what reached the Trash is returned (its
/// identity then differs from `item.fileID`). `ItemChanged` also reports an item that is missing, a symbolic link,
/// replaced, reached through a link, on another device than its scan location, or the root of a mount. A mount made
/// below it meanwhile is handled as above.
std::string moveToTrash(const CheckedItem &item, const UserFolders &folders, const MoveHooks &hooks = {});

/// Why the folders below the open folder `root` down to `relative` cannot be opened one by one without following
/// a link: `symlinkInPath` when one on the way is a symbolic link, otherwise `missing` (gone, or no folder).
SafetyViolation blockedWay(int root, const std::string &relative);

/// How long the looks again after a move go on at the least. A mount call that found its place in the item before the
/// move and attached within this time is seen; one held up longer (its thread kept from running in between) cannot
/// be, for nothing in the kernel tells a call under way.
inline constexpr std::chrono::milliseconds mountSettleTime{5};

/// A checked move whose item is in the Trash while the looks again for a mount call under way when it moved are still
/// due (a millisecond and then four more after the first). Several can be under way at once, so that the looks of
/// one item overlap the moves of the next; each keeps the item's old folder open, so that it can still go back. One
/// thread at a time. Destroyed unfinished, it finishes first (ignoring what it would throw).
class SettlingMove
{
public:
    using Clock = std::chrono::steady_clock;
    struct State;

    explicit SettlingMove(std::unique_ptr<State> state);
    SettlingMove(SettlingMove &&) noexcept;
    SettlingMove &operator=(SettlingMove &&) noexcept;
    ~SettlingMove();

    /// When the next look is due; absent once nothing is left to look at (`finish` then returns at once).
    std::optional<Clock::time_point> nextLook() const;

    /// Takes the next look when it is due by `now`; does nothing otherwise.
    void lookIfDue(Clock::time_point now);

    /// Waits for and takes the looks still due, then ends the move as the checked `moveToTrash` does: the item's path
    /// in the Trash, or what it throws once the item went back. Once only.
    std::string finish();

private:
    std::unique_ptr<State> m_state;
};

/// The checked `moveToTrash` up to the rename and the first look at what reached the Trash; throws as it does for
/// everything before the rename. `finish` does the rest.
SettlingMove startMoveToTrash(const CheckedItem &item, const UserFolders &folders, const MoveHooks &hooks = {});

/// The form of a path in an info file's "Path=" line: bytes other than letters, digits, "-", ".", "_", "~" and "/"
/// become "%XX" (upper-case hex).
std::string encodePath(std::string_view path);

} // namespace quarnel::TrashMover
