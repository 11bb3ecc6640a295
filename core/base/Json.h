#pragma once

#include "core/base/JsonTypes.h"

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

namespace JsonRead
{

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

/// A string that is valid UTF-8, as paths and ids must be to be written back to JSON.
std::string text(const Json &value, std::string_view what);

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
