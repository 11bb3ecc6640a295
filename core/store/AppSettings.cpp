#include "core/store/AppSettings.h"

#include "core/base/Base64.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/store/Bookmark.h"

#include <algorithm>
#include <vector>

namespace quarnel
{

namespace
{

constexpr int defaultMinorEcosystemPercent = 3;

// The path without "." and ".." components and without repeated or trailing "/"; ".." at the root stays at the
// root.
std::string standardized(std::string_view path)
{
    std::vector<std::string_view> components;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string_view component : components) {
        result += '/';
        result += component;
    }
    return result.empty() ? "/" : result;
}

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

size_t combine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

} // namespace

ScanRoot ScanRoot::fromPath(const std::string &path)
{
    ScanRoot root;
    root.path = PathUtil::resolved(path).value_or(standardized(path));
    root.bookmark = Bookmark::make(root.path);
    return root;
}

bool ScanRoot::resolve()
{
    if (bookmark) {
        const std::optional<Bookmark::Resolution> resolution = Bookmark::resolve(*bookmark);
        if (resolution) {
            std::string newPath = PathUtil::resolved(resolution->path).value_or(resolution->path);
            // Settings hold only UTF-8; a link that leads to such a name is not followed.
            if (isValidUTF8(newPath)) {
                path = std::move(newPath);
                if (resolution->isStale)
                    bookmark = Bookmark::make(path);
            }
        }
    }
    return PathUtil::resolved(path).has_value();
}

std::string_view rawValue(IgnoreEntry::Kind kind)
{
    switch (kind) {
    case IgnoreEntry::Kind::project:
        return "project";
    case IgnoreEntry::Kind::folder:
        return "folder";
    }
    return "folder";
}

std::optional<IgnoreEntry::Kind> ignoreEntryKindFromRaw(std::string_view raw)
{
    for (auto kind : {IgnoreEntry::Kind::project, IgnoreEntry::Kind::folder}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::set<RuleCategory> AppSettings::enabledCategories() const
{
    std::set<RuleCategory> enabled;
    for (RuleCategory category : allRuleCategories) {
        if (!disabledCategories.contains(category))
            enabled.insert(category);
    }
    return enabled;
}

Json toJson(const ScanRoot &root)
{
    Json json = {{"path", root.path}};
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
        if (auto category = ruleCategoryFromRaw(JsonRead::string(element, "disabledCategories")))
            settings.disabledCategories.insert(*category);
    });
    if (const Json *dryRun = JsonRead::optionalMember(json, "dryRun"))
        settings.dryRun = JsonRead::boolean(*dryRun, "dryRun");
    if (const Json *show = JsonRead::optionalMember(json, "showMenuBarExtra"))
        settings.showMenuBarExtra = JsonRead::boolean(*show, "showMenuBarExtra");

    if (const Json *activity = JsonRead::optionalMember(json, "activity")) {
        if (Decoded<ActivitySettings> decoded = decodeActivitySettings(*activity))
            settings.activity = *decoded.value;
    }

    if (const Json *percent = JsonRead::optionalMember(json, "minorEcosystemPercent")) {
        const Decoded<std::int64_t> decoded = JsonRead::catching<std::int64_t>([&] {
            return JsonRead::int64(*percent, "minorEcosystemPercent");
        });
        const std::int64_t value = decoded.value.value_or(defaultMinorEcosystemPercent);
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

size_t std::hash<quarnel::ScanRoot>::operator()(const quarnel::ScanRoot &root) const noexcept
{
    size_t seed = std::hash<std::string>{}(root.path);
    seed = quarnel::combine(seed, root.bookmark.has_value());
    if (root.bookmark)
        seed = quarnel::combine(seed, std::hash<std::string>{}(*root.bookmark));
    return seed;
}

size_t std::hash<quarnel::IgnoreEntry>::operator()(const quarnel::IgnoreEntry &entry) const noexcept
{
    const size_t seed = std::hash<std::string>{}(entry.path);
    return quarnel::combine(seed, static_cast<size_t>(entry.kind));
}
