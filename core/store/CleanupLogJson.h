#pragma once

#include "core/base/Json.h"
#include "core/store/CleanupLog.h"

// The JSON form of one cleanup log entry; `CleanupLog` writes and reads it as one line.

namespace quarnel
{

/// The line's object: every present field under its own name, absent optionals left out, the date in ISO 8601.
Json toJson(const CleanupLogEntry &entry);

/// Requires "date" (ISO 8601), "originalPath", "bytes" (0 ... 2^50) and "ruleID"; "action" and the optional
/// members may be absent or null, but any other type or value fails. Other keys are ignored. Throws `DecodeError`.
CleanupLogEntry cleanupLogEntryFromJson(const Json &json);

Decoded<CleanupLogEntry> decodeCleanupLogEntry(const Json &json);

} // namespace quarnel
