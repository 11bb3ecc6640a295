#pragma once

#include "core/base/FileStat.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/TrashMover.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace quarnel
{

/// A checked move begun by `Trasher::startChecked`: the item may already be in the Trash while what follows its move
/// is still due. Stepped and finished on another thread than the one that began it (the executor's settling thread),
/// while that one begins the next moves: it shares nothing with them unguarded.
class PendingMove
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PendingMove() = default;

    /// When there is next something to do; absent when `finish` would not wait.
    virtual std::optional<Clock::time_point> nextStep() const = 0;

    /// Does what is due by `now`, without waiting.
    virtual void step(Clock::time_point now) = 0;

    /// Waits for the rest, then ends as `Trasher::trashChecked` does: its result, or what it throws. Once only.
    virtual std::optional<std::string> finish() = 0;
};

/// Moves one item to the Trash. The cleanup executor is given one; tests give it fakes.
class Trasher
{
public:
    virtual ~Trasher() = default;

    /// Moves the item at the absolute `path` to the Trash and returns its path there, or absent when the new
    /// location cannot be told (the item was moved all the same). Throws when the move fails; the item is then
    /// where it was.
    virtual std::optional<std::string> trash(const std::string &path) = 0;

    /// Moves the folder the safety guard checked, and nothing else: throws `TrashMover::ItemChanged` (nothing moved)
    /// when the disk no longer shows that folder at its path, reached from its scan location without links, or when
    /// it held a mount point once moved and was put back; `TrashMover::MountedInTrash` when it could not be put back
    /// (it is in the Trash then). Otherwise as `trash`. This default moves `item.path` by path alone, for trashers that
    /// stand in for the Trash in tests.
    virtual std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) { return trash(item.path); }

    /// `trashChecked` in two halves, so that the next item can move while what follows this one's move is still due:
    /// throws what `trashChecked` throws before anything moved, and the pending move's `finish` the rest. This default
    /// does all of `trashChecked` at once, and so may throw anything it throws.
    virtual std::unique_ptr<PendingMove> startChecked(const TrashMover::CheckedItem &item);
};

/// The Trasher of the application: the user's own Trash (`TrashMover`). Holds only the user's folders, never
/// changed: moves are begun one at a time on the cleanup's worker and finished on the executor's settling thread.
class SystemTrasher final : public Trasher
{
public:
    /// The Trash of the user's folders as the environment names them now: construct it where the cleanup starts.
    SystemTrasher();

    explicit SystemTrasher(UserFolders folders);

    /// Throws the mover's exceptions unchanged.
    std::optional<std::string> trash(const std::string &path) override;

    /// `TrashMover::moveToTrash` of the checked item; its exceptions unchanged.
    std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) override;

    /// `TrashMover::startMoveToTrash`: the looks after the rename are the pending move's steps.
    std::unique_ptr<PendingMove> startChecked(const TrashMover::CheckedItem &item) override;

    /// The Trash path to report for a finished move: `reported` when it is an absolute path; otherwise the entry of
    /// `trashFolder` with the identity recorded before the move (`findInTrash`); absent when there is no recorded
    /// identity (the folder is then not listed) or no entry has it.
    static std::optional<std::string> resultingPath(const std::optional<std::string> &reported,
        const std::optional<FileStat> &identityBeforeMove,
        const std::string &trashFolder);

    /// The first entry (one level, in listing order, not followed if a link) of `trashFolder` whose device and
    /// inode are the given ones; absent when none has them or the folder cannot be listed. Costs one status per
    /// entry.
    static std::optional<std::string> findInTrash(
        std::int64_t device, std::uint64_t inode, const std::string &trashFolder);

    /// EACCES or EPERM.
    static bool isPermissionError(const std::system_error &error);

    /// The text for a failed move of `path`. A failure of the Trash itself (`TrashMover::TrashError`) names the
    /// Trash: "The Trash folder can't be written: <reason>", "The item is on another drive than your Trash", or for a
    /// linked Trash "The Trash folder links to <folder>, which doesn't exist" (", which belongs to another user",
    /// ", which other users can change"). For a
    /// permission error of the item, what the user can do about it (a locked item or folder, another owner, missing
    /// write permission), judged from the disk now; otherwise, and whenever the disk tells nothing more, the error's
    /// own description. Never throws.
    static std::string trashFailureMessage(const std::exception &error, const std::string &path);

private:
    UserFolders m_folders;
};

} // namespace quarnel
