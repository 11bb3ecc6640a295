#pragma once

#include "core/base/Json.h"
#include "core/rules/ActivitySettings.h"

// The JSON form of the activity settings, as settings.json holds them.

namespace quarnel
{

/// {"activeDays": n, "inactiveDays": n, "source": raw value}; all three always written.
Json toJson(const ActivitySettings &settings);

/// Must be an object. Absent or null day counts keep their defaults; a present one must be a whole number in the
/// signed 64-bit range, else decoding fails. "source" never fails: anything but a raw value keeps gitActivity.
/// The result is normalised with `activeDays` winning. Throws `DecodeError`.
ActivitySettings activitySettingsFromJson(const Json &json);

Decoded<ActivitySettings> decodeActivitySettings(const Json &json);

} // namespace quarnel
