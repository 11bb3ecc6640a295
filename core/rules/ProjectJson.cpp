/*
 * Converts projects, with their artifacts and sizes, to JSON and back. The writers leave out the
 * key of an absent optional, and the readers turn a missing key back into an absent value, so
 * "unknown" stays distinct from 0. The `...FromJson` readers nest and report bad input by
 * throwing; the `decode...` functions wrap them for callers that want a `Decoded` result. A key
 * renamed in a writer must be renamed in its reader too.
 */
#include "core/rules/ProjectJson.h"

#include "core/base/FileStatJson.h"

namespace quarnel
{

namespace
{

std::optional<Date> optionalDate(const Json &object, std::string_view key)
{
    if (const Json *value = JsonRead::optionalMember(object, key))
        return Date::fromReferenceSeconds(JsonRead::number(*value, key));
    return std::nullopt;
}

// A missing key reads as false, so data without the flag still loads; a present value has to pass
// the boolean read.
bool optionalFlag(const Json &object, std::string_view key)
{
    const Json *value = JsonRead::optionalMember(object, key);
    return value && JsonRead::boolean(*value, key);
}

} // namespace

Json toJson(const ArtifactSize &size)
{
    return Json{
        {"reclaimableBytes", size.reclaimableBytes},
        {"sharedBytes", size.sharedBytes},
        {"itemCount", size.itemCount},
    };
}

// `ruleSlot` is not written: it is only a position in the catalog's table, and `artifactFromJson`
// derives it again from the id.
Json toJson(const Artifact &artifact)
{
    Json json = {
        {"path", artifact.path},
        {"ruleID", artifact.ruleID},
        {"markerDir", artifact.markerDir},
        {"fileID", toJson(artifact.fileID)},
        {"gitTrackingUnknown", artifact.gitTrackingUnknown},
    };
    // An unsized artifact gets no "size" key, which keeps it apart from one measured at 0 bytes.
    if (artifact.size)
        json["size"] = toJson(*artifact.size);
    if (artifact.trackedFiles)
        json["trackedFiles"] = *artifact.trackedFiles;
    return json;
}

Json toJson(const Project &project)
{
    // Created as an array so that a project without ecosystems is written as [], which the
    // reader's array check requires. The names follow the set's order, so equal projects list them
    // alike.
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
    // Dates are stored as reference seconds, the same unit `optionalDate` reads back.
    if (project.lastModified)
        json["lastModified"] = project.lastModified->referenceSeconds();
    if (project.lastGitActivity)
        json["lastGitActivity"] = project.lastGitActivity->referenceSeconds();
    // An empty but present split is written as {} and reads back as present; only an absent one
    // has no key.
    if (project.sourceBytesByEcosystem) {
        Json split = Json::object();
        for (const auto &[ecosystem, bytes] : *project.sourceBytesByEcosystem)
            split[std::string(rawValue(ecosystem))] = bytes;
        json["sourceBytesByEcosystem"] = std::move(split);
    }
    return json;
}

// The braces fill the fields in declaration order. All three are 64-bit integers, so reordering
// either side would still compile but swap the values.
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
    artifact.path = JsonRead::text(JsonRead::member(json, "path"), "artifact.path");
    artifact.ruleID = JsonRead::text(JsonRead::member(json, "ruleID"), "artifact.ruleID");
    artifact.markerDir = JsonRead::text(JsonRead::member(json, "markerDir"), "artifact.markerDir");
    artifact.fileID = fileIDFromJson(JsonRead::member(json, "fileID"));
    // Absence is accepted for the size, the tracked count and the tracking flag; the members read
    // above through `member` are required.
    if (const Json *size = JsonRead::optionalMember(json, "size"))
        artifact.size = artifactSizeFromJson(*size);
    if (const Json *tracked = JsonRead::optionalMember(json, "trackedFiles"))
        artifact.trackedFiles = JsonRead::int64(*tracked, "trackedFiles");
    artifact.gitTrackingUnknown = optionalFlag(json, "gitTrackingUnknown");
    // Has to follow the reading of `ruleID`, from which the slot is derived. An id outside the
    // catalog does not fail the read; it leaves the slot empty.
    artifact.ruleSlot = RuleSlot::of(artifact.ruleID);
    return artifact;
}

Project projectFromJson(const Json &json)
{
    JsonRead::requireObject(json, "project");
    Project project;
    project.path = JsonRead::text(JsonRead::member(json, "path"), "project.path");
    project.scanRoot = JsonRead::text(JsonRead::member(json, "scanRoot"), "project.scanRoot");

    const Json &ecosystems = JsonRead::member(json, "ecosystems");
    JsonRead::requireArray(ecosystems, "ecosystems");
    for (const Json &element : ecosystems) {
        const std::string raw = JsonRead::string(element, "ecosystems");
        const auto ecosystem = ecosystemFromRaw(raw);
        // An unknown name rejects the whole project here, unlike in the stacks and the byte split
        // below, where it is skipped. A repeated name collapses in the set.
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
    // Artifacts keep their stored order; nothing sorts them here, so the order by path rests on
    // the writer's list. An error in one artifact is not caught and ends the reading of the
    // project.
    for (const Json &element : artifacts)
        project.artifacts.push_back(artifactFromJson(element));

    project.usesFlutter = optionalFlag(json, "usesFlutter");

    if (const Json *stacks = JsonRead::optionalMember(json, "unsupportedStacks")) {
        JsonRead::requireArray(*stacks, "unsupportedStacks");
        for (const Json &element : *stacks) {
            // A stack name that matches no case is dropped and the rest are kept.
            if (auto stack = unsupportedStackFromRaw(JsonRead::string(element, "unsupportedStacks")))
                project.unsupportedStacks.insert(*stack);
        }
    }

    if (const Json *split = JsonRead::optionalMember(json, "sourceBytesByEcosystem")) {
        JsonRead::requireObject(*split, "sourceBytesByEcosystem");
        std::map<Ecosystem, std::int64_t> bytes;
        for (const auto &[name, value] : split->items()) {
            // The value is read before the name is looked up, so a malformed count is an error
            // even under a name that would be ignored.
            const std::int64_t count = JsonRead::int64(value, "sourceBytesByEcosystem");
            if (auto ecosystem = ecosystemFromRaw(name))
                bytes[*ecosystem] = count;
        }
        // Assigned even when no name was recognised: the split is then present but empty, and
        // `ecosystemShares` finds a total of 0 and returns nothing.
        project.sourceBytesByEcosystem = std::move(bytes);
    }
    return project;
}

// Hands the throwing reader to `JsonRead::catching`. Nested reads call `artifactSizeFromJson`
// directly instead, so that their errors reach the outermost caller.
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

// The result covers the project as a whole: no partly read project is handed out when a nested
// artifact or size fails.
Decoded<Project> decodeProject(const Json &json)
{
    return JsonRead::catching<Project>([&] {
        return projectFromJson(json);
    });
}

} // namespace quarnel
