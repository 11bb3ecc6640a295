#pragma once

#include <cstddef>
#include <limits>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>

// The JSON names a header may use without the library itself: the value type (declared only), decoding outcomes
// and the limits of a document. Code that reads or writes JSON includes "core/base/Json.h".

namespace quarnel
{

using Json = nlohmann::json;

/// Thrown by the decoders inside core when a JSON value does not have the expected shape. Public readers catch it
/// (and nlohmann's own exceptions) and turn it into a `Decoded` failure, so it never reaches the user of a reader.
class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The outcome of decoding: a value, or the reason it could not be decoded.
template <typename T>
struct Decoded {
    std::optional<T> value;
    std::string error;

    explicit operator bool() const { return value.has_value(); }
};

namespace JsonRead
{

/// Nesting deeper than this is refused before parsing, so hostile files cannot exhaust the stack.
inline constexpr int maximumDepth = 256;

/// What a document may hold, checked in one pass over the text before any of the tree is built: a tree takes up to
/// about a hundred bytes per value, so a damaged file of tiny values (a file of "[]," say) would otherwise cost many
/// times its size in memory. Readers set limits well above what their real files hold.
struct Limits {
    /// The deepest nesting of arrays and objects.
    int maximumDepth = JsonRead::maximumDepth;
    /// Values in the document: the top value, every array element and every member's value.
    std::size_t maximumValues = std::numeric_limits<std::size_t>::max();
};

} // namespace JsonRead

} // namespace quarnel
