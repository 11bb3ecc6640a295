#include "core/base/Json.h"

#include <cmath>
#include <limits>

namespace quarnel::JsonRead
{

namespace
{

[[noreturn]] void fail(std::string_view what, std::string_view problem)
{
    throw DecodeError(std::string(what) + ": " + std::string(problem));
}

// The deepest nesting of arrays and objects outside strings.
int nestingDepth(std::string_view text)
{
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest)
                deepest = depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::optional<Json> parse(std::string_view text, std::string *error)
{
    if (nestingDepth(text) > maximumDepth) {
        if (error)
            *error = "nesting too deep";
        return std::nullopt;
    }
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
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(what, "out of range");
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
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
    if (value.is_number_integer()) {
        const auto signedValue = value.get<std::int64_t>();
        if (signedValue < 0)
            fail(what, "out of range");
        return static_cast<std::uint64_t>(signedValue);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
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

} // namespace quarnel::JsonRead
