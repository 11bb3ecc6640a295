#pragma once

#include "core/base/Json.h"
#include "core/store/AppSettings.h"

// The JSON form of the settings: settings.json.

namespace quarnel
{

/// {"path": …, "bookmark": Base64 (only when present)}.
Json toJson(const ScanRoot &root);

/// {"kind": "project" or "folder", "path": …}.
Json toJson(const IgnoreEntry &entry);

/// All seven keys, always; "disabledCategories" in declaration order.
Json toJson(const AppSettings &settings);

/// Requires a "path" string; "bookmark" may be absent or null, else it must be padded standard Base64. Throws
/// `DecodeError`.
ScanRoot scanRootFromJson(const Json &json);

/// Requires a "path" string and a "kind" of "project" or "folder". Throws `DecodeError`.
IgnoreEntry ignoreEntryFromJson(const Json &json);

/// Lenient per key, starting from the defaults, with absent and null keys keeping their default:
/// - "scanRoots", "ignored", "dryRun", "showMenuBarExtra": a wrong type anywhere fails the whole record;
/// - "disabledCategories": an array of strings (else the record fails); names of no category are dropped;
/// - "activity": when it does not decode, the default activity, and the rest still counts;
/// - "minorEcosystemPercent": a whole number in the 64-bit range, clamped to 0 ... 100; anything else gives 3.
/// Other keys are ignored. Throws `DecodeError` when the record fails (also when `json` is no object).
AppSettings appSettingsFromJson(const Json &json);

Decoded<AppSettings> decodeAppSettings(const Json &json);

} // namespace quarnel
