/*
 * Converts one cleanup log entry to a JSON object and back. Writing builds the object from the
 * required values and then adds the optionals that are set. Reading pulls the members out one by
 * one and throws at the first that is missing or invalid; decodeCleanupLogEntry runs the same
 * reader and hands the failure back as a result.
 */
#include "core/store/CleanupLogJson.h"

#include "core/base/FileStatJson.h"
#include "core/base/Utf8.h"

namespace quarnel
{

namespace
{

// Absent and null both give nullopt; a value of another type still throws, so damage is not
// mistaken for an absent member.
std::optional<std::string> optionalString(const Json &json, std::string_view key)
{
    if (const Json *value = JsonRead::optionalMember(json, key))
        return JsonRead::string(*value, key);
    return std::nullopt;
}

} // namespace

Json toJson(const CleanupLogEntry &entry)
{
    // rawValue gives a view, so it is copied into a string the object can own.
    Json json = {
        {"action", std::string(rawValue(entry.action))},
        {"bytes", entry.bytes},
        {"date", formatISO8601(entry.date)},
        {"originalPath", entry.originalPath},
        {"ruleID", entry.ruleID},
    };
    if (entry.trashPath)
        json["trashPath"] = *entry.trashPath;
    if (entry.projectPath)
        json["projectPath"] = *entry.projectPath;
    if (entry.markerDir)
        json["markerDir"] = *entry.markerDir;
    if (entry.fileID)
        json["fileID"] = toJson(*entry.fileID);
    if (entry.cleanupID)
        json["cleanupID"] = *entry.cleanupID;
    return json;
}

CleanupLogEntry cleanupLogEntryFromJson(const Json &json)
{
    JsonRead::requireObject(json, "log entry");
    CleanupLogEntry entry;
    const std::string date = JsonRead::string(JsonRead::member(json, "date"), "date");
    const std::optional<Date> parsed = parseISO8601(date);
    if (!parsed)
        throw DecodeError("date: not an ISO 8601 date and time");
    entry.date = *parsed;
    // Without an action the entry keeps its default, trashed.
    if (const Json *action = JsonRead::optionalMember(json, "action")) {
        const auto known = cleanupLogEntryActionFromRaw(JsonRead::string(*action, "action"));
        if (!known)
            throw DecodeError("action: unknown action");
        entry.action = *known;
    }
    entry.originalPath = JsonRead::string(JsonRead::member(json, "originalPath"), "originalPath");
    entry.trashPath = optionalString(json, "trashPath");
    entry.bytes = JsonRead::int64(JsonRead::member(json, "bytes"), "bytes");
    // 2^50, which is 1125899906842624, still passes and one byte more throws. Negative sizes are
    // stopped here too, since int64 accepts them.
    if (entry.bytes < 0 || entry.bytes > maximumLoggedBytes)
        throw DecodeError("bytes: Implausible size");
    entry.ruleID = JsonRead::string(JsonRead::member(json, "ruleID"), "ruleID");
    entry.projectPath = optionalString(json, "projectPath");
    entry.markerDir = optionalString(json, "markerDir");
    if (const Json *fileID = JsonRead::optionalMember(json, "fileID"))
        entry.fileID = fileIDFromJson(*fileID);
    entry.cleanupID = optionalString(json, "cleanupID");
    return entry;
}

Decoded<CleanupLogEntry> decodeCleanupLogEntry(const Json &json)
{
    return JsonRead::catching<CleanupLogEntry>([&] {
        return cleanupLogEntryFromJson(json);
    });
}

} // namespace quarnel
