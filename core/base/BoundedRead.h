#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quarnel
{

/// Which bytes of a file `readFileLimited` returns.
enum class ReadPart {
    whole, // the whole file; a file longer than the limit is refused, never cut
    head, // the first `limit` bytes, or the whole file when it is shorter
    tail, // the last `limit` bytes, or the whole file when it is shorter
};

/// Whether a symbolic link as the last component of the path is opened.
enum class FinalLink {
    refuse,
    follow,
};

/// Reads at most `limit` bytes of a regular file without ever blocking: the file is opened non-blocking and its type
/// checked on the open descriptor, so a FIFO or device put in its place gives absent instead of a hang. The buffer is
/// sized from fstat and bounded by `limit`; a file that grows meanwhile is read only up to the size seen at open.
/// Absent when the path cannot be opened, is no regular file, is a symbolic link (with `FinalLink::refuse`), is longer
/// than `limit` with `ReadPart::whole`, or a read fails. An empty file gives empty bytes. Any thread.
std::optional<std::string> readFileLimited(
    const std::string &path, std::size_t limit, ReadPart part, FinalLink finalLink = FinalLink::refuse);

} // namespace quarnel
