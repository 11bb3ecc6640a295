#pragma once

#include "core/base/JsonTypes.h"
#include "core/store/SettingsStore.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reading last-scan.json, the one large file the application reads. It is read a block at a time and decoded straight
// into projects, a bounded run of them at a time, without a document tree: besides the projects, it holds a block of
// the file and the parser's index of one run of projects.

namespace quarnel::LastScanReader
{

/// The file's bytes with the room after them that a decoder may read past the end; `size` bytes of content.
struct PaddedBytes {
    std::string buffer;
    std::size_t size = 0;

    std::string_view text() const { return std::string_view(buffer).substr(0, size); }
};

/// How much of the text is read at a time, and how much of it is parsed at a time (a single project or top-level
/// member larger than that is parsed whole). Other sizes than the defaults are for tests of the boundaries.
struct Blocks {
    std::size_t read = 64 << 10;
    std::size_t parse = 64 << 10;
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
/// but still count towards `isPlausible`, which the result has passed. Absent, too, for a buffer without its room
/// after the text. Never throws.
std::optional<SettingsStore::CachedScan> decode(
    const PaddedBytes &bytes, const JsonRead::Limits &limits, const Blocks &blocks = {});

/// `decode(*readPadded(path, maximumBytes), limits)`, with the same answer, but without ever holding the whole file:
/// it is read twice, a block at a time, first to count the projects and then to decode them. Absent wherever
/// `readPadded` is absent (opened and refused the same way), on a read error, and wherever `decode` is. Never
/// throws.
std::optional<SettingsStore::CachedScan> read(
    const std::string &path, std::size_t maximumBytes, const JsonRead::Limits &limits, const Blocks &blocks = {});

} // namespace quarnel::LastScanReader
