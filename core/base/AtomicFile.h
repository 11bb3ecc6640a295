#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

/// Whole-file replacement that never leaves a truncated file behind.
namespace quarnel::AtomicFile
{

/// Replaces the file at the absolute `path` with `bytes`: they go to a new hidden temporary file in the same folder,
/// which is written whole (every write checked), flushed to the disk with fsync, closed with its close checked, and
/// then renamed over `path`. Whatever fails, and whenever the process stops, `path` holds either its old contents or
/// the new ones. On failure the temporary file is removed and `std::system_error` with the errno is thrown; the
/// old file is untouched. The folder must exist. A symbolic link at `path` is replaced, never written through; a
/// folder at `path` fails with EISDIR. `mode` is subject to the umask.
void write(const std::string &path, std::string_view bytes, mode_t mode = 0644);

} // namespace quarnel::AtomicFile
