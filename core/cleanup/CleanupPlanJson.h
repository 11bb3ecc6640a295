#pragma once

#include "core/base/Json.h"
#include "core/cleanup/CleanupPlan.h"

// The JSON form of cleanup items.

namespace quarnel
{

/// "artifact" (in the artifact's own form), "projectPath", "scanRoot".
Json toJson(const CleanupItem &item);

/// Requires all three members; throws `DecodeError`.
CleanupItem cleanupItemFromJson(const Json &json);

Decoded<CleanupItem> decodeCleanupItem(const Json &json);

} // namespace quarnel
