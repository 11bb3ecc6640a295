#pragma once

#include <QString>

#include <string_view>

namespace quarnel
{

/// The engine's strings are UTF-8; this is how they become Qt strings everywhere.
inline QString qString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace quarnel
