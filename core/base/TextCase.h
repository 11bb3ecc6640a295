#pragma once

#include <string>
#include <string_view>

namespace quarnel
{

/// The Unicode lower-case mapping of UTF-8 text, one code point to one code point ("É" → "é", the Kelvin sign →
/// "k"), whatever the process locale. Bytes that are not valid UTF-8 are kept as they are. ASCII letters are always
/// mapped; other characters only where the system provides the "C.UTF-8" character tables (Debian always does).
std::string lowercased(std::string_view text);

} // namespace quarnel
