#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::Base64
{

/// Standard alphabet, padded with "=".
std::string encode(std::string_view bytes);

/// Accepts only the padded standard form; absent for any other character, a bad length or misplaced padding.
std::optional<std::string> decode(std::string_view text);

} // namespace quarnel::Base64
