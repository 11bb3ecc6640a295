#pragma once

#include <string>
#include <string_view>

/// Moves items into the user's Trash as file managers on this platform expect it: the item goes to
/// "<Trash>/files/NAME" and a matching "<Trash>/info/NAME.trashinfo" records where it came from and when, so the
/// file manager's Restore can put it back. Nothing is ever copied or deleted: an item on another file system than
/// the Trash is refused.
namespace quarnel::TrashMover
{

/// "<data home>/Trash" (`Environment::dataHome()`), read on every call. Not created here.
std::string trashDirectory();

/// "<data home>/Trash/files": where trashed items live under their Trash names.
std::string filesDirectory();

/// Moves the item at the absolute `path` (not followed if it is a symbolic link) into the Trash and returns its
/// absolute path there ("<Trash>/files/NAME", "NAME.2", ... when the name is taken).
///
/// Creates the Trash and its "files" and "info" folders (0700) when missing, and refuses them when they are not
/// real folders. The info file is created exclusively and written and closed completely before the move, and the
/// move never replaces an existing entry. On failure nothing is left behind, the item stays where it was and a
/// `std::system_error` carries the errno: EINVAL for a path that is not absolute or names no item ("/", ".") or
/// that is the Trash or one of its folders,
/// ENOTDIR when the Trash or one of its folders is a symbolic link or no folder, EXDEV for an item on another file
/// system (or another mount), EEXIST when every name tried is taken, or whatever the system
/// reported. Every loop is bounded: the call never hangs on an unwritable or crowded Trash.
std::string moveToTrash(const std::string &path);

/// The form of a path in an info file's "Path=" line: bytes other than letters, digits, "-", ".", "_", "~" and "/"
/// become "%XX" (upper-case hex).
std::string encodePath(std::string_view path);

} // namespace quarnel::TrashMover
