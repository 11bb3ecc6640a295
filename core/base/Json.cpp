/*
 * Reads JSON in two stages: parse turns text into a tree, and the typed accessors then pull
 * checked values out of it. The text is first scanned for size and nesting, because refusing it
 * after the tree is built would be too late to save memory. Parsing reports failure through its
 * return value, whereas the accessors throw DecodeError with the name of the offending value, so
 * decoders can chain them without checks and catch once, as catching does.
 */
#include "core/base/Json.h"

#include "core/base/Utf8.h"

#include <cmath>
#include <limits>

namespace quarnel::JsonRead
{

namespace
{

// The name comes first, giving texts such as "fileID.device: out of range".
[[noreturn]] void fail(std::string_view what, std::string_view problem)
{
    throw DecodeError(std::string(what) + ": " + std::string(problem));
}

// The one pass before parsing: false, with the reason, when the text holds a NUL or goes past `limits`. For
// well-formed text the value count is exact; for malformed text it is close enough, and the parser refuses it anyway.
bool withinLimits(std::string_view text, const Limits &limits, std::string *error)
{
    const auto refuse = [error](const char *reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (text.find('\0') != std::string_view::npos)
        return refuse("the text holds a NUL byte");
    // Traced on {"a":[1,2]}: the brace makes 1 value, "a" is followed by a colon and adds none,
    // the bracket makes 2, and the numbers make 3 and 4, with depth reaching 2.
    int depth = 0;
    std::size_t values = 0;
    bool inToken = false; // inside a number or literal
    bool afterString = false; // a string just ended: it was a value unless a ':' follows
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            inToken = false;
            continue;
        }
        // Whitespace was skipped above without touching this flag, so a key is still recognised in
        // "a" : 1.
        if (afterString) {
            afterString = false;
            if (c != ':')
                ++values;
        }
        switch (c) {
        case '"':
            // Brackets and commas inside a string must not count. Stepping over the character
            // after a backslash keeps an escaped quote from ending the string; an unterminated
            // string simply runs to the end of the text.
            for (++i; i < size && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            afterString = true;
            inToken = false;
            continue;
        case '[':
        case '{':
            ++values;
            if (++depth > limits.maximumDepth)
                return refuse("nesting too deep");
            inToken = false;
            break;
        case ']':
        case '}':
            // A stray closing bracket can take the depth below zero, but the parser stops at that
            // bracket and builds nothing behind it.
            --depth;
            inToken = false;
            break;
        case ',':
        case ':':
            inToken = false;
            break;
        default:
            // Only the first character of a number or literal counts, so 12.5e3 or true is one
            // value.
            if (!inToken) {
                ++values;
                inToken = true;
            }
            break;
        }
        if (values > limits.maximumValues)
            return refuse("too many values");
    }
    // A document that is a single string ends with the flag still set, as no later character
    // settled it; the limit is therefore checked once more.
    if (afterString)
        ++values;
    if (values > limits.maximumValues)
        return refuse("too many values");
    return true;
}

} // namespace

std::optional<Json> parse(std::string_view text, std::string *error, const Limits &limits)
{
    if (!withinLimits(text, limits, error))
        return std::nullopt;
    // The library reports malformed text by throwing; its message becomes the reason here.
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

const Json &member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        fail(key, "the container is not an object");
    auto found = object.find(key);
    if (found == object.end())
        fail(key, "missing");
    return *found;
}

const Json *optionalMember(const Json &object, std::string_view key)
{
    if (!object.is_object())
        fail(key, "the container is not an object");
    auto found = object.find(key);
    // An explicit null is treated like an absent member, unlike in member(), which returns the
    // null for the caller's type check to judge.
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

void requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        fail(what, "not an object");
}

void requireArray(const Json &value, std::string_view what)
{
    if (!value.is_array())
        fail(what, "not an array");
}

std::int64_t int64(const Json &value, std::string_view what)
{
    // The library's is_number_integer is also true for unsigned numbers, so those are excluded
    // here and get their own range check below. The parser stores whole numbers without a minus
    // sign as unsigned, so 5 takes the second branch and -5 this one.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(what, "out of range");
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        // A number written with a fraction or exponent arrives as a double: 1e3 is accepted as
        // 1000, 1.5 is refused. The range is tested before the cast because converting a double
        // that does not fit is undefined behaviour.
        const double d = value.get<double>();
        // 2^63 is exactly representable; anything at or above it is out of range.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        fail(what, "not a whole number in range");
    }
    fail(what, "not a number");
}

std::uint64_t uint64(const Json &value, std::string_view what)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // Unsigned numbers have returned already, so this is the signed form: negative when parsed
    // from text, possibly non-negative when the value was built in code.
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue < 0)
            fail(what, "out of range");
        return static_cast<std::uint64_t>(signedValue);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The upper bound is 2^64, which a double holds exactly; the largest uint64 itself would
        // round up to it, so the comparison must be strict.
        if (std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 18446744073709551616.0)
            return static_cast<std::uint64_t>(d);
        fail(what, "not a whole number in range");
    }
    fail(what, "not a number");
}

double number(const Json &value, std::string_view what)
{
    if (!value.is_number())
        fail(what, "not a number");
    const double d = value.get<double>();
    // Parsed text cannot give infinity or NaN, but a Json value built in code can hold them.
    if (!std::isfinite(d))
        fail(what, "not finite");
    return d;
}

bool boolean(const Json &value, std::string_view what)
{
    if (!value.is_boolean())
        fail(what, "not a Boolean");
    return value.get<bool>();
}

std::string string(const Json &value, std::string_view what)
{
    if (!value.is_string())
        fail(what, "not a string");
    return value.get<std::string>();
}

std::string text(const Json &value, std::string_view what)
{
    std::string result = string(value, what);
    // A Json string built in code can hold any bytes, and the library throws when it serialises
    // invalid UTF-8 by default, so the check comes before the value is passed on.
    if (!isValidUTF8(result))
        throw DecodeError(std::string(what) + ": not valid UTF-8");
    return result;
}

} // namespace quarnel::JsonRead
