/*
 * Writes the activity settings as a JSON object and reads them back, starting from the defaults
 * and replacing what the object supplies. `decodeActivitySettings` runs the throwing reader inside
 * `JsonRead::catching`.
 */
#include "core/rules/ActivitySettingsJson.h"

namespace quarnel
{

Json toJson(const ActivitySettings &settings)
{
    return Json{
        {"activeDays", settings.activeDays()},
        {"inactiveDays", settings.inactiveDays()},
        {"source", std::string(rawValue(settings.source()))},
    };
}

ActivitySettings activitySettingsFromJson(const Json &json)
{
    JsonRead::requireObject(json, "activity");
    // Taken from a default-constructed object, so the default values are not repeated here.
    const ActivitySettings defaults;
    std::int64_t activeDays = defaults.activeDays();
    std::int64_t inactiveDays = defaults.inactiveDays();
    ActivitySource source = defaults.source();
    if (const Json *value = JsonRead::optionalMember(json, "activeDays"))
        activeDays = JsonRead::int64(*value, "activity.activeDays");
    if (const Json *value = JsonRead::optionalMember(json, "inactiveDays"))
        inactiveDays = JsonRead::int64(*value, "activity.inactiveDays");
    if (const Json *value = JsonRead::optionalMember(json, "source"); value && value->is_string()) {
        if (auto known = activitySourceFromRaw(value->get_ref<const std::string &>()))
            source = *known;
    }
    // Passing both counts at once lets `activeDays` win: 30 and 10 give (30, 30). Calling the two
    // setters in that order would end at (10, 10).
    return ActivitySettings(activeDays, inactiveDays, source);
}

Decoded<ActivitySettings> decodeActivitySettings(const Json &json)
{
    return JsonRead::catching<ActivitySettings>([&] {
        return activitySettingsFromJson(json);
    });
}

} // namespace quarnel
