#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

/// Parses a whole document; absent (with the reason in `error`) for malformed text, text holding a NUL byte
/// (anywhere: the library would stop reading there), invalid UTF-8, numbers out of the double range, and documents
/// beyond `limits`. Never throws.
std::optional<Json> parse(std::string_view text, std::string *error = nullptr, const Limits &limits = {});

/// The member of an object; throws `DecodeError` when `object` is not an object or lacks the member.
const Json &member(const Json &object, std::string_view key);

/// The member of an object, or nullptr when it is absent or null. Throws when `object` is not an object.
const Json *optionalMember(const Json &object, std::string_view key);

void requireObject(const Json &value, std::string_view what);

void requireArray(const Json &value, std::string_view what);

/// Integers in range; a finite floating-point value only when it is whole and in range. Throws otherwise.
std::int64_t int64(const Json &value, std::string_view what);

std::uint64_t uint64(const Json &value, std::string_view what);

/// Any finite number.
double number(const Json &value, std::string_view what);

bool boolean(const Json &value, std::string_view what);

std::string string(const Json &value, std::string_view what);

/// Runs `decode` and turns a `DecodeError` or a library exception into a failed `Decoded`.
template <typename T, typename F>
Decoded<T> catching(F &&decode)
{
    try {
        return Decoded<T>{decode(), {}};
    } catch (const DecodeError &error) {
        return Decoded<T>{std::nullopt, error.what()};
    } catch (const nlohmann::json::exception &error) {
        return Decoded<T>{std::nullopt, error.what()};
    }
}

} // namespace JsonRead

} // namespace quarnel
