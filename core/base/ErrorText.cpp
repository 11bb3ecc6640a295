#include "core/base/ErrorText.h"

#include <cstring>
#include <system_error>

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

std::string errorDescription(const std::exception &error)
{
    if (const auto *systemError = dynamic_cast<const std::system_error *>(&error)) {
        const std::error_category &category = systemError->code().category();
        if (category == std::generic_category() || category == std::system_category())
            return errorDescription(systemError->code().value());
    }
    return error.what();
}

} // namespace quarnel
