#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Pure functions on absolute "/"-separated path strings. Nothing here normalises a path except `resolved`, and
/// containment is decided on the strings alone, by whole components, comparing bytes: "/a" and "/a/" differ.
namespace quarnel::PathUtil
{

/// `path` without the "/" at its end, any number of them, keeping a lone "/": "/a//" → "/a", "//" → "/".
std::string_view withoutTrailingSlashes(std::string_view path);

/// The last component, ignoring trailing "/": "/a/b.txt" → "b.txt", "/a/b/" → "b", "/" → "/", "b" → "b".
std::string lastComponent(std::string_view path);

/// The path without its last component: "/a/b" and "/a/b/" → "/a", "/a" → "/", "/" → "/", "b" → "".
std::string parent(std::string_view path);

/// realpath: absolute, without links, "." or ".."; absent when any component is missing or unreadable.
std::optional<std::string> resolved(const std::string &path);

/// Each path `resolved`, or as given where it cannot be: a folder that is missing now still names what it named.
std::vector<std::string> resolvedOrAsGiven(const std::vector<std::string> &paths);

/// True when `path` lies strictly below `folder` by whole components.
bool isStrictlyInside(std::string_view path, std::string_view folder);

bool isSameOrInside(std::string_view path, std::string_view folder);

/// base + "/" + name, with no doubled "/" after the base. The name is appended unchanged.
std::string join(std::string_view base, std::string_view name);

/// The rest of `path` below `base`; `path` unchanged when it is not strictly inside `base`.
std::string relativePath(std::string_view path, std::string_view base);

/// The home folder becomes "~" and a path below it "~/rest"; any other path is returned unchanged. For display.
std::string abbreviatingWithTilde(std::string_view path);

/// As `abbreviatingWithTilde`, for a given home folder.
std::string abbreviatingWithTilde(std::string_view path, std::string_view home);

/// Glob match when the pattern holds "*" or "?", else byte equality (see `NamePattern`).
bool matchesPattern(std::string_view name, std::string_view pattern);

} // namespace quarnel::PathUtil
