/*
 * Splits, joins and compares path strings. Containment, relative paths and the "~" form share one
 * prefix test that also reports where the rest of the path begins, and the component functions
 * drop trailing slashes before they look for a separator. Only resolving touches the file system,
 * and only the one-argument tilde form asks for the environment's home folder.
 */
#include "core/base/PathUtil.h"

#include "core/base/Environment.h"
#include "core/base/NamePattern.h"

#include <cstdlib>
#include <memory>

namespace quarnel::PathUtil
{

namespace
{

// The folder as a prefix that only matches whole components.
bool hasFolderPrefix(std::string_view path, std::string_view folder, size_t &prefixLength)
{
    // back() on an empty view is undefined, so this test must come first.
    if (folder.empty())
        return false;
    if (folder.back() == '/') {
        prefixLength = folder.size();
        return path.size() > prefixLength && path.starts_with(folder);
    }
    // The separator counts as part of the prefix: for folder "/a" it is 3 long, so "/a/b" leaves
    // "b", while "/abc" fails on the byte at index 2. The size test comes first and keeps that
    // index in range.
    prefixLength = folder.size() + 1;
    return path.size() > prefixLength && path.starts_with(folder) && path[folder.size()] == '/';
}

} // namespace

// The result is a view into the caller's bytes and must not outlive them.
std::string_view withoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string lastComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    if (path == "/")
        return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    if (path == "/")
        return "/";
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    // A doubled separator leaves a slash at the cut: "/a//b" is cut to "/a/" and trimmed to "/a".
    return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::optional<std::string> resolved(const std::string &path)
{
    // With a null buffer realpath allocates the result with malloc, so it must be released with
    // free, also if building the string throws.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

std::vector<std::string> resolvedOrAsGiven(const std::vector<std::string> &paths)
{
    std::vector<std::string> result;
    result.reserve(paths.size());
    // Order and duplicates are kept, so result[i] belongs to paths[i].
    for (const std::string &path : paths)
        result.push_back(resolved(path).value_or(path));
    return result;
}

bool isStrictlyInside(std::string_view path, std::string_view folder)
{
    size_t prefixLength = 0;
    return hasFolderPrefix(path, folder, prefixLength);
}

bool isSameOrInside(std::string_view path, std::string_view folder)
{
    return path == folder || isStrictlyInside(path, folder);
}

std::string join(std::string_view base, std::string_view name)
{
    std::string joined;
    joined.reserve(base.size() + name.size() + 1);
    joined.append(base);
    // An empty base gets the slash too: joining "" and "a" gives "/a".
    if (joined.empty() || joined.back() != '/')
        joined.push_back('/');
    joined.append(name);
    return joined;
}

std::string relativePath(std::string_view path, std::string_view base)
{
    size_t prefixLength = 0;
    if (hasFolderPrefix(path, base, prefixLength))
        return std::string(path.substr(prefixLength));
    return std::string(path);
}

std::string abbreviatingWithTilde(std::string_view path, std::string_view home)
{
    // Trimmed so that a home given as "/home/u/" still equals the path "/home/u". A home of "/" is
    // refused below, or every absolute path would be shortened.
    home = withoutTrailingSlashes(home);
    if (home.empty() || home == "/")
        return std::string(path);
    if (path == home)
        return "~";
    size_t prefixLength = 0;
    if (hasFolderPrefix(path, home, prefixLength))
        return "~/" + std::string(path.substr(prefixLength));
    return std::string(path);
}

std::string abbreviatingWithTilde(std::string_view path)
{
    return abbreviatingWithTilde(path, Environment::homeDirectory());
}

bool matchesPattern(std::string_view name, std::string_view pattern)
{
    if (!NamePattern::isGlob(pattern))
        return name == pattern;
    return NamePattern::globMatches(pattern, name);
}

} // namespace quarnel::PathUtil
