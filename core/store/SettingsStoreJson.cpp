/*
 * Converts a cached scan to and from its JSON document, leaving each project to the project
 * model's own functions. Decoding stops at the first value that does not fit.
 */
#include "core/store/SettingsStoreJson.h"

#include "core/rules/ProjectJson.h"

namespace quarnel
{

Json toJson(const SettingsStore::CachedScan &scan)
{
    // Starts as an array because a default Json is null: a scan without projects must be written
    // as [], which the decoder's array test requires.
    Json projects = Json::array();
    for (const Project &project : scan.projects)
        projects.push_back(toJson(project));
    return {{"date", scan.date.referenceSeconds()}, {"projects", std::move(projects)}};
}

SettingsStore::CachedScan cachedScanFromJson(const Json &json)
{
    JsonRead::requireObject(json, "last scan");
    SettingsStore::CachedScan scan;
    scan.date = Date::fromReferenceSeconds(JsonRead::number(JsonRead::member(json, "date"), "date"));
    const Json &projects = JsonRead::member(json, "projects");
    JsonRead::requireArray(projects, "projects");
    scan.projects.reserve(projects.size());
    for (const Json &element : projects)
        scan.projects.push_back(projectFromJson(element));
    return scan;
}

Decoded<SettingsStore::CachedScan> decodeCachedScan(const Json &json)
{
    return JsonRead::catching<SettingsStore::CachedScan>([&] {
        return cachedScanFromJson(json);
    });
}

} // namespace quarnel
