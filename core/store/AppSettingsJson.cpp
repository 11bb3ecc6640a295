/*
 * Converts the settings record to JSON and back. Writing puts out every field, defaults included.
 * Reading starts from a default AppSettings and overwrites only the keys it finds, so a missing
 * key keeps its default. Strictness differs by field: a malformed scan root or ignore entry fails
 * the whole decode with an exception, while an unknown category name, an undecodable activity or
 * an unusable percentage is passed over or replaced. decodeAppSettings wraps the throwing decoder
 * for callers that want a result value instead.
 */
#include "core/store/AppSettingsJson.h"

#include "core/base/Base64.h"
#include "core/base/Utf8.h"
#include "core/rules/ActivitySettingsJson.h"

namespace quarnel
{

namespace
{

// Stands in for a percentage that is present but cannot be read. A missing key keeps the
// initializer in AppSettings instead, so the two values must stay equal.
constexpr int defaultMinorEcosystemPercent = 3;

// Calls decodeElement in array order, which keeps the user's order of scan roots. An absent key
// means no calls, and an exception from decodeElement ends the walk and reaches the caller.
template <typename F>
void forEachElement(const Json &object, std::string_view key, F &&decodeElement)
{
    const Json *array = JsonRead::optionalMember(object, key);
    if (!array)
        return;
    JsonRead::requireArray(*array, key);
    for (const Json &element : *array)
        decodeElement(element);
}

} // namespace

Json toJson(const ScanRoot &root)
{
    Json json = {{"path", root.path}};
    // Bookmark bytes need not be valid text, so they travel as Base64. Without a bookmark the key
    // is left out, which scanRootFromJson reads back as absent.
    if (root.bookmark)
        json["bookmark"] = Base64::encode(*root.bookmark);
    return json;
}

Json toJson(const IgnoreEntry &entry)
{
    return {{"kind", std::string(rawValue(entry.kind))}, {"path", entry.path}};
}

Json toJson(const AppSettings &settings)
{
    Json roots = Json::array();
    for (const ScanRoot &root : settings.scanRoots)
        roots.push_back(toJson(root));
    Json ignored = Json::array();
    for (const IgnoreEntry &entry : settings.ignored)
        ignored.push_back(toJson(entry));
    Json disabled = Json::array();
    for (RuleCategory category : settings.disabledCategories)
        disabled.push_back(std::string(rawValue(category)));
    return {
        {"activity", toJson(settings.activity)},
        {"disabledCategories", std::move(disabled)},
        {"dryRun", settings.dryRun},
        {"ignored", std::move(ignored)},
        {"minorEcosystemPercent", settings.minorEcosystemPercent},
        {"scanRoots", std::move(roots)},
        {"showMenuBarExtra", settings.showMenuBarExtra},
    };
}

ScanRoot scanRootFromJson(const Json &json)
{
    JsonRead::requireObject(json, "scanRoots");
    ScanRoot root;
    root.path = JsonRead::string(JsonRead::member(json, "path"), "scanRoots.path");
    if (const Json *bookmark = JsonRead::optionalMember(json, "bookmark")) {
        std::optional<std::string> bytes = Base64::decode(JsonRead::string(*bookmark, "scanRoots.bookmark"));
        // Damaged Base64 is an error, not a missing bookmark, so it fails the settings as a whole.
        if (!bytes)
            throw DecodeError("scanRoots.bookmark: not Base64");
        root.bookmark = std::move(bytes);
    }
    return root;
}

IgnoreEntry ignoreEntryFromJson(const Json &json)
{
    JsonRead::requireObject(json, "ignored");
    IgnoreEntry entry;
    entry.path = JsonRead::string(JsonRead::member(json, "path"), "ignored.path");
    const auto kind = ignoreEntryKindFromRaw(JsonRead::string(JsonRead::member(json, "kind"), "ignored.kind"));
    // Unlike an unknown category below, an unknown kind is not skipped.
    if (!kind)
        throw DecodeError("ignored.kind: unknown kind");
    entry.kind = *kind;
    return entry;
}

AppSettings appSettingsFromJson(const Json &json)
{
    JsonRead::requireObject(json, "settings");
    AppSettings settings;
    forEachElement(json, "scanRoots", [&](const Json &element) {
        settings.scanRoots.push_back(scanRootFromJson(element));
    });
    forEachElement(json, "ignored", [&](const Json &element) {
        settings.ignored.push_back(ignoreEntryFromJson(element));
    });
    forEachElement(json, "disabledCategories", [&](const Json &element) {
        // A name this build does not know is dropped, so it is also gone from the file after the
        // next save.
        if (auto category = ruleCategoryFromRaw(JsonRead::string(element, "disabledCategories")))
            settings.disabledCategories.insert(*category);
    });
    if (const Json *dryRun = JsonRead::optionalMember(json, "dryRun"))
        settings.dryRun = JsonRead::boolean(*dryRun, "dryRun");
    if (const Json *show = JsonRead::optionalMember(json, "showMenuBarExtra"))
        settings.showMenuBarExtra = JsonRead::boolean(*show, "showMenuBarExtra");

    if (const Json *activity = JsonRead::optionalMember(json, "activity")) {
        // Settings that fail to decode leave the default activity in place, and the rest of the
        // record still loads.
        if (Decoded<ActivitySettings> decoded = decodeActivitySettings(*activity))
            settings.activity = *decoded.value;
    }

    if (const Json *percent = JsonRead::optionalMember(json, "minorEcosystemPercent")) {
        const Decoded<std::int64_t> decoded = JsonRead::catching<std::int64_t>([&] {
            return JsonRead::int64(*percent, "minorEcosystemPercent");
        });
        const std::int64_t value = decoded.value.value_or(defaultMinorEcosystemPercent);
        // Clamped while still 64 bits wide: 250 gives 100 and -5 gives 0. Narrowing first could
        // wrap a huge number into the valid range, as 4294967299 would become 3.
        settings.minorEcosystemPercent = static_cast<int>(std::clamp<std::int64_t>(value, 0, 100));
    }
    return settings;
}

Decoded<AppSettings> decodeAppSettings(const Json &json)
{
    return JsonRead::catching<AppSettings>([&] {
        return appSettingsFromJson(json);
    });
}

} // namespace quarnel
