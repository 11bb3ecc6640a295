#pragma once

#include "core/base/JsonTypes.h"
#include "core/store/LastScanSplitter.h"
#include "core/store/SettingsStore.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace quarnel
{

/// Decodes the pieces of last-scan.json that `LastScanSplitter` hands on, one parse each, straight into the cached
/// scan, as `LastScanReader::decode` describes; each piece is checked as the tree reader checks its text, the limits
/// counted over all of them. Its calls throw `Refused` for any reason to refuse the file, and may throw
/// `std::bad_alloc` and `simdjson::simdjson_error`.
class LastScanDecoder : public LastScanSplitter::Sink
{
public:
    /// Any reason to refuse the file; which one does not matter to the caller.
    struct Refused {
    };

    /// The bytes after each piece that the decoder may read.
    static const std::size_t padding;

    /// `textBytes`, the size of the whole text, bounds the lists made at their size; `pieceBytes` is the size of
    /// the pieces to expect.
    static std::unique_ptr<LastScanDecoder> make(
        const JsonRead::Limits &limits, std::size_t textBytes, std::size_t pieceBytes);

    /// The number of elements of each "projects" array, in order (`LastScanSplitter::countProjects`), so that the
    /// list of projects is made at its size: a list that grows holds its old and its new array at once.
    virtual void expectProjects(std::vector<std::size_t> listed) = 0;

    /// The scan, once every piece has come; refused without a "date" or a "projects" member.
    virtual SettingsStore::CachedScan scan() && = 0;
};

} // namespace quarnel
