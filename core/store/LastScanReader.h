#pragma once

#include "core/base/JsonTypes.h"
#include "core/store/SettingsStore.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reading last-scan.json, the one large file the application reads. It is decoded straight into projects, without a
// document tree: the file's bytes, the reader's index of them and the projects are all it holds in memory.

namespace quarnel::LastScanReader
{

/// The file's bytes with the room after them that the decoder may read past the end; `size` bytes of content.
struct PaddedBytes {
    std::string buffer;
    std::size_t size = 0;

    std::string_view text() const { return std::string_view(buffer).substr(0, size); }
};

/// Reads a regular file as `readFileLimited` does (non-blocking open, the final link followed), refused from its
/// size alone, before a byte is read, when it is longer than `maximumBytes`. Absent on any failure.
std::optional<PaddedBytes> readPadded(const std::string &path, std::size_t maximumBytes);

/// `text` copied into a padded buffer.
PaddedBytes padded(std::string_view text);

/// Decodes a last-scan.json document as `decodeCachedScan` over `JsonRead::parse` does, with the same answer for
/// every text: absent for malformed text, a NUL byte, invalid UTF-8, numbers beyond the double range, nesting
/// deeper or more values than `limits`, and every shape the decoders refuse. Unknown members are checked but not
/// kept; of repeated members the last one counts. Artifacts whose rule is outside the catalog are dropped at once,
/// but still count towards `isPlausible`, which the result has passed. Never throws.
std::optional<SettingsStore::CachedScan> decode(const PaddedBytes &bytes, const JsonRead::Limits &limits);

} // namespace quarnel::LastScanReader
