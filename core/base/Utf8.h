#pragma once

#include <string>
#include <string_view>

namespace quarnel
{

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUTF8(std::string_view bytes);

/// `bytes` with every byte that does not belong to a valid sequence replaced by U+FFFD, for showing a name that is
/// not valid UTF-8. Valid input comes back unchanged.
std::string replacingInvalidUTF8(std::string_view bytes);

} // namespace quarnel
