#include "core/rules/RuleMatcher.h"

#include "core/base/DirectoryReader.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/rules/Ecosystem.h"
#include "core/rules/SafetyPolicy.h"

#include <algorithm>

namespace quarnel
{

namespace
{

template <typename Name>
bool anyNameMatches(std::span<const Name> names, const std::vector<std::string> &patterns)
{
    return std::ranges::any_of(names, [&](const Name &name) {
        return std::ranges::any_of(patterns, [&](const std::string &pattern) {
            return PathUtil::matchesPattern(name, pattern);
        });
    });
}

// The tests on the marker folder's entries.
template <typename Name>
bool holdsMarker(const CleanupRule &rule, std::span<const Name> names)
{
    switch (rule.markers.kind) {
    case MarkerScope::Kind::sameDirectory:
        return anyNameMatches(names, rule.markers.patterns);
    case MarkerScope::Kind::ancestor:
        return detectEcosystems(names).contains(rule.markers.ecosystem);
    }
    return false;
}

// Every component from the marker folder down to the candidate must be a real folder; the candidate itself the
// rule's kind. lstat never follows a link, so a symbolic link anywhere on the way fails.
bool isRealPathBelow(const std::string &markerDir, const std::string &path, ArtifactKind kind)
{
    const std::string relative = PathUtil::relativePath(path, markerDir);
    std::string current = markerDir;
    size_t start = 0;
    bool any = false;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        if (slash > start) {
            current = PathUtil::join(current, std::string_view(relative).substr(start, slash - start));
            const auto status = FileStat::lstat(current);
            if (!status)
                return false;
            const bool last = relative.find_first_not_of('/', slash) == std::string::npos;
            FileKind wanted = FileKind::directory;
            if (last && kind == ArtifactKind::file)
                wanted = FileKind::regularFile;
            if (status->kind != wanted)
                return false;
            any = true;
        }
        start = slash + 1;
    }
    return any;
}

} // namespace

namespace RuleMatcher
{

namespace
{

// The string tests, which decide most candidates without touching the disk.
bool passesNameTests(const CleanupRule &rule, const std::string &markerDir, const std::string &path)
{
    if (!PathUtil::isStrictlyInside(path, markerDir))
        return false;
    if (SafetyPolicy::isProtectedName(PathUtil::lastComponent(path)))
        return false;
    switch (rule.markers.kind) {
    case MarkerScope::Kind::sameDirectory:
        return path == PathUtil::join(markerDir, rule.artifactPath);
    case MarkerScope::Kind::ancestor:
        return PathUtil::lastComponent(path) == rule.artifactPath;
    }
    return false;
}

// The tests after the markers: the path itself, the validator, the protected entries.
bool passesPathTests(const CleanupRule &rule, const std::string &markerDir, const std::string &path)
{
    if (!isRealPathBelow(markerDir, path, rule.kind))
        return false;
    if (!rule.validator.evaluate(path))
        return false;
    if (rule.kind == ArtifactKind::file)
        return true;
    return !SafetyPolicy::containsProtectedEntry(path, rule.allowedProtectedEntries);
}

} // namespace

bool matches(const CleanupRule &rule, const std::string &markerDir, const std::string &path)
{
    if (!passesNameTests(rule, markerDir, path))
        return false;
    // A marker that is a symbolic link does not count.
    std::vector<std::string> names;
    for (DirectoryReader::Listing::Child &child : DirectoryReader::read(markerDir).children) {
        if (child.kind != FileKind::symlink)
            names.push_back(std::move(child.name));
    }
    if (!holdsMarker(rule, std::span<const std::string>(names)))
        return false;
    return passesPathTests(rule, markerDir, path);
}

bool matches(const CleanupRule &rule,
    const std::string &markerDir,
    const std::string &path,
    std::span<const std::string_view> markerEntries)
{
    return passesNameTests(rule, markerDir, path) && holdsMarker(rule, markerEntries)
        && passesPathTests(rule, markerDir, path);
}

} // namespace RuleMatcher

} // namespace quarnel
