#pragma once

#include "core/base/Json.h"
#include "core/store/SettingsStore.h"

// The JSON form of the cached scan: last-scan.json.

namespace quarnel
{

/// {"date": seconds since 2001 as a number, "projects": [project objects]}.
Json toJson(const SettingsStore::CachedScan &scan);

/// Requires "date" (a finite number) and "projects" (an array of projects, each decoded as the project model
/// does). Keeps every artifact. Throws `DecodeError`.
SettingsStore::CachedScan cachedScanFromJson(const Json &json);

Decoded<SettingsStore::CachedScan> decodeCachedScan(const Json &json);

} // namespace quarnel
