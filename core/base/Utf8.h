#pragma once

#include <string>
#include <string_view>

namespace quarnel
{

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool isValidUTF8(std::string_view bytes);

/// Decodes the strict UTF-8 sequence that starts at `p` (the bytes end before `end`) into `codePoint` and answers
/// its length in bytes; 0, and `codePoint` unchanged, when the bytes there begin no valid sequence or `p` is `end`.
int decodeUTF8(const unsigned char *p, const unsigned char *end, char32_t &codePoint);

/// `bytes` with every byte that does not belong to a valid sequence replaced by U+FFFD, for showing a name that is
/// not valid UTF-8. Valid input comes back unchanged.
std::string replacingInvalidUTF8(std::string_view bytes);

} // namespace quarnel
