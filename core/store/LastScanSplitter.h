#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The outer structure of last-scan.json, read a block at a time: the top object, its members and the elements of
// its "projects" arrays. The rest is handed on in pieces that a JSON parser reads one at a time, so that neither the
// whole text nor a parser's index of it is ever held.

namespace quarnel::LastScanSplitter
{

/// Fills `buffer` with up to `bytes` bytes of the text, in order; answers how many, 0 at its end, -1 on a read error.
using Read = std::function<std::ptrdiff_t(char *buffer, std::size_t bytes)>;

/// Where the pieces go. Each piece is a complete JSON text of its own, with `Sizes::padding` bytes after it that may be
/// read; it is valid only during the call. An exception thrown by the sink leaves `split` as it is.
class Sink
{
public:
    virtual ~Sink() = default;

    /// Whether a key of the top object that holds a backslash, given with its quotes exactly as in the file, is
    /// "projects" once unescaped. Keys without one are compared as they stand.
    virtual bool isProjects(std::string_view quotedKey) = 0;

    /// Members of the top object other than "projects", a run of them in the file's order, as one object.
    virtual void members(std::string_view object) = 0;

    /// A "projects" member begins; its value is an array, whose elements follow in `projects`.
    virtual void projectsBegin() = 0;

    /// The next elements of that array, a run of them in the file's order, as one array.
    virtual void projects(std::string_view array) = 0;
};

struct Sizes {
    /// Bytes read at a time.
    std::size_t block = 0;
    /// A piece is handed on once it holds this much; a single member or element may make it larger.
    std::size_t piece = 0;
    /// Bytes after each piece that may be read (white space).
    std::size_t padding = 0;
};

/// Reads the whole text through `read` and hands it to `sink` in pieces. False when the text is not a JSON object
/// outside the pieces: a NUL byte anywhere, anything but white space around the top object or between its tokens, a
/// missing or extra comma or colon, a "projects" member that is not an array, a string or container that does not
/// end, or a read error. A UTF-8 byte-order mark at the start is passed over. What lies inside the pieces is checked
/// only so far as to find where each value ends: the text is well-formed JSON exactly when this answers true and
/// every piece is well-formed.
bool split(const Read &read, Sink &sink, const Sizes &sizes);

/// The number of elements of each "projects" array of the top object, in the file's order, read as `split` reads
/// them but without making a piece. Absent when `split` would answer false; keys with escapes are still asked of
/// `sink.isProjects`, and nothing else of it.
std::optional<std::vector<std::size_t>> countProjects(const Read &read, Sink &sink, std::size_t blockBytes);

} // namespace quarnel::LastScanSplitter
