#include "core/cleanup/CleanupPlan.h"

#include "core/base/Utf8.h"

namespace quarnel
{

namespace
{

std::string text(const Json &value, std::string_view what)
{
    std::string result = JsonRead::string(value, what);
    if (!isValidUTF8(result))
        throw DecodeError(std::string(what) + ": not valid UTF-8");
    return result;
}

// The project's artifacts of the enabled categories, in the project's order, that `isSelected` accepts.
template <typename Predicate>
void appendItems(
    CleanupPlan &plan, const Project &project, const std::set<RuleCategory> &categories, Predicate isSelected)
{
    for (Artifact &artifact : project.artifactsIn(categories)) {
        if (isSelected(artifact))
            plan.items.push_back(CleanupItem{std::move(artifact), project.path, project.scanRoot});
    }
}

} // namespace

std::int64_t CleanupPlan::totalBytes() const
{
    std::int64_t total = 0;
    for (const CleanupItem &item : items)
        total += item.artifact.reclaimableBytes();
    return total;
}

Json toJson(const CleanupItem &item)
{
    return Json{{"artifact", toJson(item.artifact)}, {"projectPath", item.projectPath}, {"scanRoot", item.scanRoot}};
}

CleanupItem cleanupItemFromJson(const Json &json)
{
    JsonRead::requireObject(json, "cleanup item");
    CleanupItem item;
    item.artifact = artifactFromJson(JsonRead::member(json, "artifact"));
    item.projectPath = text(JsonRead::member(json, "projectPath"), "projectPath");
    item.scanRoot = text(JsonRead::member(json, "scanRoot"), "scanRoot");
    return item;
}

Decoded<CleanupItem> decodeCleanupItem(const Json &json)
{
    return JsonRead::catching<CleanupItem>([&] {
        return cleanupItemFromJson(json);
    });
}

namespace CleanupPlanner
{

CleanupPlan plan(
    const StringSet &selected, const std::vector<Project> &projects, const std::set<RuleCategory> &categories)
{
    CleanupPlan result;
    if (selected.empty())
        return result;
    for (const Project &project : projects) {
        appendItems(result, project, categories, [&](const Artifact &artifact) {
            return selected.contains(artifact.path);
        });
    }
    return result;
}

CleanupPlan plan(const Project &project, const std::set<RuleCategory> &categories)
{
    CleanupPlan result;
    appendItems(result, project, categories, [](const Artifact &) {
        return true;
    });
    return result;
}

} // namespace CleanupPlanner

} // namespace quarnel
