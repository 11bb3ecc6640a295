#include "core/rules/Project.h"

#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/rules/RuleCatalog.h"

#include <algorithm>

namespace quarnel
{

namespace
{

bool inCategories(const Artifact &artifact, const std::set<RuleCategory> &categories)
{
    const CleanupRule *rule = artifact.rule();
    return rule && categories.contains(rule->category);
}

// Paths and ids are written back to JSON, which only holds UTF-8.
std::string text(const Json &value, std::string_view what)
{
    std::string result = JsonRead::string(value, what);
    if (!isValidUTF8(result))
        throw DecodeError(std::string(what) + ": not valid UTF-8");
    return result;
}

std::optional<Date> optionalDate(const Json &object, std::string_view key)
{
    if (const Json *value = JsonRead::optionalMember(object, key))
        return Date::fromReferenceSeconds(JsonRead::number(*value, key));
    return std::nullopt;
}

bool optionalFlag(const Json &object, std::string_view key)
{
    const Json *value = JsonRead::optionalMember(object, key);
    return value && JsonRead::boolean(*value, key);
}

} // namespace

const CleanupRule *Artifact::rule() const
{
    return RuleCatalog::rule(ruleID);
}

std::string Project::name() const
{
    return PathUtil::lastComponent(path);
}

std::vector<Ecosystem> Project::sortedEcosystems() const
{
    return {ecosystems.begin(), ecosystems.end()};
}

bool Project::isFullySized() const
{
    return std::ranges::all_of(artifacts, [](const Artifact &artifact) {
        return artifact.size.has_value();
    });
}

std::vector<Artifact> Project::artifactsIn(const std::set<RuleCategory> &categories) const
{
    std::vector<Artifact> result;
    for (const Artifact &artifact : artifacts) {
        if (inCategories(artifact, categories))
            result.push_back(artifact);
    }
    return result;
}

std::int64_t Project::reclaimableBytes(const std::set<RuleCategory> &categories) const
{
    std::int64_t sum = 0;
    for (const Artifact &artifact : artifacts) {
        if (inCategories(artifact, categories))
            sum += artifact.reclaimableBytes();
    }
    return sum;
}

std::int64_t Project::sharedBytes(const std::set<RuleCategory> &categories) const
{
    std::int64_t sum = 0;
    for (const Artifact &artifact : artifacts) {
        if (inCategories(artifact, categories))
            sum += artifact.sharedBytes();
    }
    return sum;
}

std::int64_t Project::artifactBytes() const
{
    std::int64_t sum = 0;
    for (const Artifact &artifact : artifacts)
        sum += artifact.reclaimableBytes() + artifact.sharedBytes();
    return sum;
}

std::int64_t Project::totalBytes() const
{
    return sourceBytes + artifactBytes();
}

std::optional<Date> Project::lastActivity(ActivitySource source) const
{
    if (source == ActivitySource::gitActivity && lastGitActivity)
        return lastGitActivity;
    return lastModified;
}

ActivityStatus Project::activityStatus(const ActivitySettings &settings, Date now) const
{
    return settings.status(lastActivity(settings.source()), now);
}

std::optional<std::vector<std::pair<Ecosystem, double>>> Project::ecosystemShares() const
{
    if (!sourceBytesByEcosystem)
        return std::nullopt;
    const auto bytesOf = [&](Ecosystem ecosystem) -> std::int64_t {
        auto found = sourceBytesByEcosystem->find(ecosystem);
        return found == sourceBytesByEcosystem->end() ? 0 : found->second;
    };
    std::int64_t total = 0;
    for (Ecosystem ecosystem : ecosystems)
        total += bytesOf(ecosystem);
    if (total <= 0)
        return std::nullopt;

    std::vector<std::pair<Ecosystem, double>> shares;
    for (Ecosystem ecosystem : ecosystems)
        shares.emplace_back(ecosystem, static_cast<double>(bytesOf(ecosystem)) / static_cast<double>(total));
    // `ecosystems` iterates in declaration order, so a stable sort keeps that order among equal shares.
    std::ranges::stable_sort(shares, [](const auto &a, const auto &b) {
        return a.second > b.second;
    });
    return shares;
}

std::vector<Ecosystem> Project::significantEcosystems(double threshold) const
{
    const auto shares = ecosystemShares();
    if (threshold <= 0 || !shares)
        return sortedEcosystems();

    std::set<Ecosystem> kept;
    for (const Artifact &artifact : artifacts) {
        if (const CleanupRule *rule = artifact.rule())
            kept.insert(rule->ecosystem());
    }
    kept.insert(shares->front().first);
    for (const auto &[ecosystem, share] : *shares) {
        if (share >= threshold)
            kept.insert(ecosystem);
    }

    std::vector<Ecosystem> result;
    for (Ecosystem ecosystem : ecosystems) {
        if (kept.contains(ecosystem))
            result.push_back(ecosystem);
    }
    return result;
}

std::vector<Ecosystem> Project::minorEcosystems(double threshold) const
{
    const std::vector<Ecosystem> significant = significantEcosystems(threshold);
    std::vector<Ecosystem> result;
    for (Ecosystem ecosystem : ecosystems) {
        if (std::ranges::find(significant, ecosystem) == significant.end())
            result.push_back(ecosystem);
    }
    return result;
}

Json toJson(const ArtifactSize &size)
{
    return Json{
        {"reclaimableBytes", size.reclaimableBytes},
        {"sharedBytes", size.sharedBytes},
        {"itemCount", size.itemCount},
    };
}

Json toJson(const Artifact &artifact)
{
    Json json = {
        {"path", artifact.path},
        {"ruleID", artifact.ruleID},
        {"markerDir", artifact.markerDir},
        {"fileID", toJson(artifact.fileID)},
        {"gitTrackingUnknown", artifact.gitTrackingUnknown},
    };
    if (artifact.size)
        json["size"] = toJson(*artifact.size);
    if (artifact.trackedFiles)
        json["trackedFiles"] = *artifact.trackedFiles;
    return json;
}

Json toJson(const Project &project)
{
    Json ecosystems = Json::array();
    for (Ecosystem ecosystem : project.ecosystems)
        ecosystems.push_back(std::string(rawValue(ecosystem)));
    Json stacks = Json::array();
    for (UnsupportedStack stack : project.unsupportedStacks)
        stacks.push_back(std::string(rawValue(stack)));
    Json artifacts = Json::array();
    for (const Artifact &artifact : project.artifacts)
        artifacts.push_back(toJson(artifact));

    Json json = {
        {"path", project.path},
        {"scanRoot", project.scanRoot},
        {"ecosystems", std::move(ecosystems)},
        {"isGitRepository", project.isGitRepository},
        {"sourceBytes", project.sourceBytes},
        {"artifacts", std::move(artifacts)},
        {"usesFlutter", project.usesFlutter},
        {"unsupportedStacks", std::move(stacks)},
    };
    if (project.lastModified)
        json["lastModified"] = project.lastModified->referenceSeconds();
    if (project.lastGitActivity)
        json["lastGitActivity"] = project.lastGitActivity->referenceSeconds();
    if (project.sourceBytesByEcosystem) {
        Json split = Json::object();
        for (const auto &[ecosystem, bytes] : *project.sourceBytesByEcosystem)
            split[std::string(rawValue(ecosystem))] = bytes;
        json["sourceBytesByEcosystem"] = std::move(split);
    }
    return json;
}

ArtifactSize artifactSizeFromJson(const Json &json)
{
    JsonRead::requireObject(json, "size");
    return ArtifactSize{
        JsonRead::int64(JsonRead::member(json, "reclaimableBytes"), "reclaimableBytes"),
        JsonRead::int64(JsonRead::member(json, "sharedBytes"), "sharedBytes"),
        JsonRead::int64(JsonRead::member(json, "itemCount"), "itemCount"),
    };
}

Artifact artifactFromJson(const Json &json)
{
    JsonRead::requireObject(json, "artifact");
    Artifact artifact;
    artifact.path = text(JsonRead::member(json, "path"), "artifact.path");
    artifact.ruleID = text(JsonRead::member(json, "ruleID"), "artifact.ruleID");
    artifact.markerDir = text(JsonRead::member(json, "markerDir"), "artifact.markerDir");
    artifact.fileID = fileIDFromJson(JsonRead::member(json, "fileID"));
    if (const Json *size = JsonRead::optionalMember(json, "size"))
        artifact.size = artifactSizeFromJson(*size);
    if (const Json *tracked = JsonRead::optionalMember(json, "trackedFiles"))
        artifact.trackedFiles = JsonRead::int64(*tracked, "trackedFiles");
    artifact.gitTrackingUnknown = optionalFlag(json, "gitTrackingUnknown");
    return artifact;
}

Project projectFromJson(const Json &json)
{
    JsonRead::requireObject(json, "project");
    Project project;
    project.path = text(JsonRead::member(json, "path"), "project.path");
    project.scanRoot = text(JsonRead::member(json, "scanRoot"), "project.scanRoot");

    const Json &ecosystems = JsonRead::member(json, "ecosystems");
    JsonRead::requireArray(ecosystems, "ecosystems");
    for (const Json &element : ecosystems) {
        const std::string raw = JsonRead::string(element, "ecosystems");
        const auto ecosystem = ecosystemFromRaw(raw);
        if (!ecosystem)
            throw DecodeError("ecosystems: unknown ecosystem \"" + raw + "\"");
        project.ecosystems.insert(*ecosystem);
    }

    project.isGitRepository = JsonRead::boolean(JsonRead::member(json, "isGitRepository"), "isGitRepository");
    project.lastModified = optionalDate(json, "lastModified");
    project.lastGitActivity = optionalDate(json, "lastGitActivity");
    project.sourceBytes = JsonRead::int64(JsonRead::member(json, "sourceBytes"), "sourceBytes");

    const Json &artifacts = JsonRead::member(json, "artifacts");
    JsonRead::requireArray(artifacts, "artifacts");
    for (const Json &element : artifacts)
        project.artifacts.push_back(artifactFromJson(element));

    project.usesFlutter = optionalFlag(json, "usesFlutter");

    if (const Json *stacks = JsonRead::optionalMember(json, "unsupportedStacks")) {
        JsonRead::requireArray(*stacks, "unsupportedStacks");
        for (const Json &element : *stacks) {
            if (auto stack = unsupportedStackFromRaw(JsonRead::string(element, "unsupportedStacks")))
                project.unsupportedStacks.insert(*stack);
        }
    }

    if (const Json *split = JsonRead::optionalMember(json, "sourceBytesByEcosystem")) {
        JsonRead::requireObject(*split, "sourceBytesByEcosystem");
        std::map<Ecosystem, std::int64_t> bytes;
        for (const auto &[name, value] : split->items()) {
            const std::int64_t count = JsonRead::int64(value, "sourceBytesByEcosystem");
            if (auto ecosystem = ecosystemFromRaw(name))
                bytes[*ecosystem] = count;
        }
        project.sourceBytesByEcosystem = std::move(bytes);
    }
    return project;
}

Decoded<ArtifactSize> decodeArtifactSize(const Json &json)
{
    return JsonRead::catching<ArtifactSize>([&] {
        return artifactSizeFromJson(json);
    });
}

Decoded<Artifact> decodeArtifact(const Json &json)
{
    return JsonRead::catching<Artifact>([&] {
        return artifactFromJson(json);
    });
}

Decoded<Project> decodeProject(const Json &json)
{
    return JsonRead::catching<Project>([&] {
        return projectFromJson(json);
    });
}

} // namespace quarnel
