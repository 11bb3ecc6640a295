#pragma once

#include <exception>
#include <string>

namespace quarnel
{

/// The system's description of an errno value ("Permission denied"); the one place that asks for it.
std::string errorDescription(int errorCode);

/// The system's description of a `std::system_error` of errno values; the exception's own text for any other.
std::string errorDescription(const std::exception &error);

} // namespace quarnel
