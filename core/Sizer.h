#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

/// Measures artifacts: how much moving one to the Trash would free, and how much of it is shared with data outside.
/// Sizes are allocated sizes (blocks × 512), never file lengths.
namespace quarnel::Sizer
{

/// The measurement of one path; the scanner turns it into the artifact's size.
struct Measurement {
    /// Allocated bytes that moving the path to the Trash and emptying the Trash would free.
    std::int64_t reclaimableBytes = 0;
    /// Allocated bytes inside the path that would stay allocated: files with hard links outside it (and, where the
    /// file system can tell, blocks shared with clones).
    std::int64_t sharedBytes = 0;
    /// File-system objects counted: the path itself, folders, files, links and anything else.
    std::int64_t itemCount = 0;

    bool operator==(const Measurement &) const = default;
};

/// Measures `path` in one physical walk that stays on its device: a file, link or other non-folder measures as its
/// own allocation and one item; a folder as everything below it. A file whose hard links all lie inside counts once,
/// its allocation reclaimable; one with a link outside counts wholly as shared. Mount points below the path (bind
/// mounts included) are neither counted nor entered; an unreadable folder counts itself but none of its contents.
/// A path that is gone or cannot be walked measures as zeros.
///
/// Absent only when `stop` was requested: it is polled every 2048 entries, so a cancelled scan leaves large folders
/// quickly without a check per file (a small folder may still measure to the end). Several calls may run at once on
/// different threads; each keeps its state to itself.
std::optional<Measurement> size(const std::string &path, std::stop_token stop = {});

/// The bytes that belong to the file alone when it shares blocks with clones. This platform has no such query: always
/// absent, so only hard links make bytes shared.
std::optional<std::int64_t> privateSize(std::string_view path);

} // namespace quarnel::Sizer
