#pragma once

/// A rename that never replaces what stands at its target, also on file systems that refuse the flag that says so.
///
/// It asks the kernel first (`renameat2` with `RENAME_NOREPLACE`), which checks and renames in one step. NFS and FUSE
/// file systems without the rename2 request (a libfuse 2 daemon, sshfs) answer that with EINVAL; there the target is
/// looked at (`fstatat`, not following a link) and, when nothing stands there, renamed to with a plain `renameat`, as
/// the desktop's other Trash clients do on such homes. That leaves a window between the look and the rename: something
/// made at the target in that instant is replaced, if the rename may replace it at all (a file by a file, an empty
/// folder by a folder; a folder that holds anything, or an entry of the other kind, fails the rename instead).
///
/// - Into the Trash, the target's name is held by the info file made with `O_EXCL` just before, so no other Trash
///   client takes it; only a program that writes into "files/" without an info file can meet the window.
/// - Back to an item's original place (Put Back, or a move undone), nothing holds the name: the look comes right
///   before the rename, so only what is made there in the same instant can be replaced. What stands there after
///   the rename is checked by the caller as always.
namespace quarnel::NoReplaceRename
{

/// Renames `fromName` in the open folder `fromFolder` to `toName` in the open folder `toFolder` (either may be
/// AT_FDCWD), never replacing an entry that is there already (EEXIST). Answers as the system call does: 0, or -1 with
/// errno set. A rename that fails for another reason than the refused flag fails with its own errno.
int renameAt(int fromFolder, const char *fromName, int toFolder, const char *toName);

} // namespace quarnel::NoReplaceRename
