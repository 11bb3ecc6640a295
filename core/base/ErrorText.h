#pragma once

#include <string>

namespace quarnel
{

/// The system's description of an errno value ("Permission denied"); the one place that asks for it.
std::string errorDescription(int errorCode);

} // namespace quarnel
