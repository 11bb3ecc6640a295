#pragma once

#include "core/store/CleanupLog.h"

#include <optional>
#include <string_view>

/// The quick way through a log line. The general JSON parser costs several microseconds per line, which a long
/// log multiplies into a slow History; this scanner reads the compact form that `CleanupLog::encodeLine` writes
/// (known keys, no spaces, plain integers, the usual string escapes) in a fraction of that.
namespace quarnel::CleanupLogScanner
{

/// The entry of a line in the compact form when it is complete and valid. Absent means only "not sure": anything
/// unusual (spaces, unknown or repeated keys, null, "\u" escapes beyond ASCII, numbers that are not plain integers,
/// and every invalid line) is left to the general decoder, which gives the same entry or the reason it has none.
std::optional<CleanupLogEntry> scan(std::string_view line);

} // namespace quarnel::CleanupLogScanner
