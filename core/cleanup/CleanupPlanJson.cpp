/*
 * Turns a cleanup item into a JSON object of three members and back, leaving the artifact to its
 * own converters. Reading fills the item member by member, so a throw midway hands out no
 * half-read item.
 */
#include "core/cleanup/CleanupPlanJson.h"

#include "core/rules/ProjectJson.h"

namespace quarnel
{

Json toJson(const CleanupItem &item)
{
    return Json{{"artifact", toJson(item.artifact)}, {"projectPath", item.projectPath}, {"scanRoot", item.scanRoot}};
}

CleanupItem cleanupItemFromJson(const Json &json)
{
    JsonRead::requireObject(json, "cleanup item");
    CleanupItem item;
    item.artifact = artifactFromJson(JsonRead::member(json, "artifact"));
    item.projectPath = JsonRead::text(JsonRead::member(json, "projectPath"), "projectPath");
    item.scanRoot = JsonRead::text(JsonRead::member(json, "scanRoot"), "scanRoot");
    return item;
}

Decoded<CleanupItem> decodeCleanupItem(const Json &json)
{
    return JsonRead::catching<CleanupItem>([&] {
        return cleanupItemFromJson(json);
    });
}

} // namespace quarnel
