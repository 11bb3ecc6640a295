/*
 * Moves items into the user's Trash through TrashMover and turns a failed move into a sentence the
 * user can act on. A whole move hands back the path the mover reports, with a search of the Trash
 * by device and inode as the fallback for an unchecked item. A checked move can also be split:
 * startChecked does the rename, and the PendingMove it returns is stepped and then finished for
 * the outcome. The message for a failure is worked out afterwards from the exception and the state
 * of the disk at that moment, so it can differ from what the move met.
 */
#include "core/cleanup/Trasher.h"

#include "core/base/DirectoryReader.h"
#include "core/base/ErrorText.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/TrashMover.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quarnel
{

namespace
{

// Error numbers mean errno values only in these two categories; the same number in another
// category could stand for something unrelated.
bool isPOSIXCategory(const std::error_category &category)
{
    return category == std::generic_category() || category == std::system_category();
}

// The attributes that keep an entry from being renamed or removed: immutable (chattr +i) and append-only
// (chattr +a, which on a folder also keeps its entries from leaving). Only trusted when the file system says it
// supports them. Absent when neither is set.
std::optional<std::string_view> lockingAttribute(const std::string &path)
{
    struct statx status {
    };

    // A link is examined itself, as the rename would move the link and not its target. Cached
    // attributes are good enough here, and a failed call counts as no attribute, so the caller
    // goes on to its other explanations.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, 0, &status) != 0)
        return std::nullopt;
    const auto isSet = [&](std::uint64_t attribute) {
        return (status.stx_attributes_mask & attribute) != 0 && (status.stx_attributes & attribute) != 0;
    };
    // With both attributes set, the immutable one is named first; once it is removed, another
    // failed try would name the append-only one.
    if (isSet(STATX_ATTR_IMMUTABLE))
        return "immutable";
    if (isSet(STATX_ATTR_APPEND))
        return "append-only";
    return std::nullopt;
}

// The chattr option that removes the attribute `lockingAttribute` named.
std::string_view unlockOption(std::string_view attribute)
{
    // Any other name falls through to "-a", so a new name in `lockingAttribute` needs its own case
    // here.
    return attribute == "immutable" ? "-i" : "-a";
}

// A move that ended when it began.
class FinishedMove final : public PendingMove
{
public:
    explicit FinishedMove(std::optional<std::string> trashPath)
        : m_trashPath(std::move(trashPath))
    {
    }

    std::optional<Clock::time_point> nextStep() const override { return std::nullopt; }

    void step(Clock::time_point) override { }

    // The path is moved out, so a second call would return a present but moved-from string.
    std::optional<std::string> finish() override { return std::move(m_trashPath); }

private:
    std::optional<std::string> m_trashPath;
};

// The Trash's own move, its steps the looks for a mount after the rename.
class SettlingPendingMove final : public PendingMove
{
public:
    explicit SettlingPendingMove(TrashMover::SettlingMove move)
        : m_move(std::move(move))
    {
    }

    std::optional<Clock::time_point> nextStep() const override { return m_move.nextLook(); }

    void step(Clock::time_point now) override { m_move.lookIfDue(now); }

    std::optional<std::string> finish() override { return m_move.finish(); }

private:
    // Destroying the wrapper before `finish` makes this member finish the move itself, so
    // destruction can wait and the outcome is lost.
    TrashMover::SettlingMove m_move;
};

} // namespace

SystemTrasher::SystemTrasher()
    : m_folders(UserFolders::current())
{
}

SystemTrasher::SystemTrasher(UserFolders folders)
    : m_folders(std::move(folders))
{
}

std::optional<std::string> SystemTrasher::trash(const std::string &path)
{
    // Taken before the move because the path is vacated by it. A rename keeps device and inode, so
    // this identity still finds the item under its new name.
    const std::optional<FileStat> identity = FileStat::lstat(path);
    const std::string trashFolder = TrashMover::filesDirectory(m_folders);
    const std::string moved = TrashMover::moveToTrash(path, m_folders);
    // The mover always tells where the item went; should it ever not, the item is looked for by its identity.
    if (moved.starts_with('/'))
        return moved;
    return resultingPath(std::nullopt, identity, trashFolder);
}

std::optional<std::string> SystemTrasher::trashChecked(const TrashMover::CheckedItem &item)
{
    // The path can belong to something that took the item's place and could not be put back;
    // comparing its identity with `item.fileID` tells.
    return TrashMover::moveToTrash(item, m_folders);
}

std::unique_ptr<PendingMove> SystemTrasher::startChecked(const TrashMover::CheckedItem &item)
{
    return std::make_unique<SettlingPendingMove>(TrashMover::startMoveToTrash(item, m_folders));
}

std::unique_ptr<PendingMove> Trasher::startChecked(const TrashMover::CheckedItem &item)
{
    // The whole move runs before the object is built, so a failure is thrown here and never from
    // `finish`.
    return std::make_unique<FinishedMove>(trashChecked(item));
}

std::optional<std::string> SystemTrasher::resultingPath(const std::optional<std::string> &reported,
    const std::optional<FileStat> &identityBeforeMove,
    const std::string &trashFolder)
{
    if (reported.has_value() && reported->starts_with('/'))
        return reported;
    if (!identityBeforeMove)
        return std::nullopt;
    return findInTrash(identityBeforeMove->fileID.device, identityBeforeMove->fileID.inode, trashFolder);
}

std::optional<std::string> SystemTrasher::findInTrash(
    std::int64_t device, std::uint64_t inode, const std::string &trashFolder)
{
    const int folder = ::open(trashFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (folder < 0)
        return std::nullopt;
    // "/t/files" and "/t/files/" both give "/t/files/a" for entry "a".
    const std::string prefix = !trashFolder.empty() && trashFolder.back() == '/' ? trashFolder : trashFolder + "/";
    int error = 0; // a listing that fails part-way is searched as far as it got
    std::optional<std::string> found;
    for (const DirectoryReader::Entry &entry : DirectoryReader::list(folder, error)) {
        const std::optional<EntryStatus> status = DirectoryReader::status(folder, entry.name.c_str());
        // Inode numbers are unique only within one device, so both must match. An entry whose
        // status can't be read is passed over.
        if (status && status->stat.fileID == FileID{device, inode}) {
            found = prefix + entry.name;
            // Leaves only the loop, so that the folder is still closed below.
            break;
        }
    }
    ::close(folder);
    return found;
}

bool SystemTrasher::isPermissionError(const std::system_error &error)
{
    if (!isPOSIXCategory(error.code().category()))
        return false;
    return error.code().value() == EACCES || error.code().value() == EPERM;
}

std::string SystemTrasher::trashFailureMessage(const std::exception &error, const std::string &path)
{
    // Must come before the permission checks: a TrashError is also a system_error, and its EACCES
    // would otherwise be blamed on the item.
    if (const auto *trashError = dynamic_cast<const TrashMover::TrashError *>(&error)) {
        switch (trashError->reason()) {
        case TrashMover::TrashError::Reason::otherDrive:
            return "The item is on another drive than your Trash";
        case TrashMover::TrashError::Reason::missingLinkTarget:
            return "The Trash folder links to " + trashError->folder() + ", which doesn't exist";
        case TrashMover::TrashError::Reason::foreignOwner:
            return "The Trash folder links to " + trashError->folder() + ", which belongs to another user";
        case TrashMover::TrashError::Reason::writableByOthers:
            return "The Trash folder links to " + trashError->folder() + ", which other users can change";
        case TrashMover::TrashError::Reason::unwritable:
            break;
        }
        return "The Trash folder can't be written: " + errorDescription(trashError->code().value());
    }
    const std::string description = errorDescription(error);
    const auto *systemError = dynamic_cast<const std::system_error *>(&error);
    if (systemError == nullptr || !isPermissionError(*systemError))
        return description;

    // A rename takes the entry out of this folder, so its attributes, owner and permissions count
    // as much as the item's.
    const std::string parent = PathUtil::parent(path);

    struct stat item {
    };

    struct stat folder {
    };

    if (::lstat(path.c_str(), &item) != 0 || ::lstat(parent.c_str(), &folder) != 0)
        return description;

    // Checked before ownership, because these attributes stop even the owner and a change of owner
    // would not help.
    if (const std::optional<std::string_view> attribute = lockingAttribute(path)) {
        return "Locked by its " + std::string(*attribute) + " attribute. Unlock it with sudo chattr "
            + std::string(unlockOption(*attribute)) + ", then try again.";
    }
    if (const std::optional<std::string_view> attribute = lockingAttribute(parent)) {
        return "Its folder is locked by its " + std::string(*attribute) + " attribute. Unlock "
            + PathUtil::lastComponent(parent) + " with sudo chattr " + std::string(unlockOption(*attribute))
            + ", then try again.";
    }
    // The real user, the same one `access` judges by below. One foreign owner is enough: the
    // user's own file in a folder of root gets this message too.
    const uid_t user = ::getuid();
    if (item.st_uid != user || folder.st_uid != user)
        return "Owned by another user, often because it was created with sudo or by a container. Change its owner, "
               "then try again.";
    // Moving a folder to another parent changes its ".." entry, which needs write permission on
    // the folder itself. A read-only file needs only a writable parent, so it is not tested here.
    if (S_ISDIR(item.st_mode) && ::access(path.c_str(), W_OK) != 0)
        return "You don't have permission to change it or its folder.";
    if (::access(parent.c_str(), W_OK) != 0)
        return "You don't have permission to change it or its folder.";
    return description;
}

} // namespace quarnel
