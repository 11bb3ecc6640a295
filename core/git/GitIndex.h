#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarnel
{

/// For each requested path (relative to the work tree), the number of index entries at or below it; absent where a
/// collapsed folder entry of a sparse index overlaps the path, so the count cannot be known.
using TrackedFileCounts = std::unordered_map<std::string, std::optional<std::int64_t>>;

/// Reads Git index files (versions 2, 3 and 4, SHA-1 or SHA-256 object names) without running Git.
namespace GitIndex
{

/// Counts the entries of the index `bytes` that equal each of `paths` or lie below it ("a" holds "a/b", not "ab").
/// Bytes compare exactly; every entry counts, whatever its mode, stage or flags, so a conflicted path counts once per
/// stage. One pass over the entries, each looked up by its prefixes in a table of the requested paths.
///
/// A sparse index stands for a whole folder outside the sparse checkout with one entry ("dir/", mode 040000), so the
/// files committed in it are not listed: a path at or below such a folder, or holding one, gets no count.
///
/// The hash size is found by trying SHA-1 then SHA-256 and keeping the one whose walk over entries and extensions
/// ends exactly where the trailing checksum begins (the checksum itself is not verified). Absent when the data is
/// no index of a known version, no hash size fits, an entry or a prefix-compressed path is malformed, or the index
/// is split ("link" extension: its entries live in another file). Never reads outside `bytes`.
std::optional<TrackedFileCounts> trackedFileCounts(std::string_view bytes, const std::vector<std::string> &paths);

} // namespace GitIndex

} // namespace quarnel
