#include "core/base/ErrorText.h"

#include <cstring>

namespace quarnel
{

namespace
{

// strerror_r comes in a GNU form (returns the text) and an XSI form (fills the buffer); accept either.
[[maybe_unused]] const char *pick(char *result, const char *)
{
    return result;
}

[[maybe_unused]] const char *pick(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

std::string errorDescription(int errorCode)
{
    char buffer[256] = {};
    const char *text = pick(strerror_r(errorCode, buffer, sizeof buffer), buffer);
    if (text == nullptr || text[0] == '\0')
        return "Unknown error " + std::to_string(errorCode);
    return text;
}

} // namespace quarnel
