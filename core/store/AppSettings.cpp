/*
 * Builds scan locations, keeps them pointing at their folder, and supplies the stored names,
 * derived set and hashes of the settings types. A ScanRoot from fromPath holds a cleaned path and,
 * where possible, a bookmark; resolve later goes the other way and refreshes the path from that
 * bookmark. The raw names of ignore kinds are the strings that the JSON code writes and reads
 * back.
 */
#include "core/store/AppSettings.h"

#include "core/base/HashCombine.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/store/Bookmark.h"

#include <algorithm>
#include <vector>

namespace quarnel
{

namespace
{

// The path without "." and ".." components and without repeated or trailing "/"; ".." at the root stays at the
// root.
std::string standardized(std::string_view path)
{
    // Views into the argument, so they are used up before it can go away. "/a/./b/../c/" leaves a
    // and c, giving "/a/c".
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
        // After the last component end is path.size(), so start passes the bound and the loop
        // stops. A trailing "/" adds one more, empty component, which is dropped.
        start = end + 1;
    }
    std::string result;
    for (const std::string_view component : components) {
        result += '/';
        result += component;
    }
    return result.empty() ? "/" : result;
}

} // namespace

ScanRoot ScanRoot::fromPath(const std::string &path)
{
    ScanRoot root;
    // The path is settled first because the bookmark is made from it.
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
    // Checked on every way through, so a root without a usable bookmark is still judged by its
    // stored path.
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
    // Reached only by a value outside the enumerators.
    return "folder";
}

std::optional<IgnoreEntry::Kind> ignoreEntryKindFromRaw(std::string_view raw)
{
    // Comparing against rawValue keeps both directions on one spelling; a new kind must be added
    // to this list too.
    for (auto kind : {IgnoreEntry::Kind::project, IgnoreEntry::Kind::folder}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::set<RuleCategory> AppSettings::enabledCategories() const
{
    std::set<RuleCategory> enabled;
    // Only the disabled categories are stored, so one newly added to allRuleCategories starts out
    // enabled for existing settings.
    for (RuleCategory category : allRuleCategories) {
        if (!disabledCategories.contains(category))
            enabled.insert(category);
    }
    return enabled;
}

} // namespace quarnel

size_t std::hash<quarnel::ScanRoot>::operator()(const quarnel::ScanRoot &root) const noexcept
{
    size_t seed = std::hash<std::string>{}(root.path);
    // The flag tells an absent bookmark from an empty one, as equality does.
    seed = quarnel::hashCombine(seed, root.bookmark.has_value());
    if (root.bookmark)
        seed = quarnel::hashCombine(seed, std::hash<std::string>{}(*root.bookmark));
    return seed;
}

size_t std::hash<quarnel::IgnoreEntry>::operator()(const quarnel::IgnoreEntry &entry) const noexcept
{
    const size_t seed = std::hash<std::string>{}(entry.path);
    return quarnel::hashCombine(seed, static_cast<size_t>(entry.kind));
}
