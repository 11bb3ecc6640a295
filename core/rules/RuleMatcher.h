#pragma once

#include "core/rules/CleanupRule.h"

#include <span>
#include <string>
#include <string_view>

/// The one test, at scan time and again just before a cleanup, of whether a path is an artifact of a rule.
namespace quarnel::RuleMatcher
{

/// True when `path` is an artifact of `rule` judged from the marker folder `markerDir` (both absolute, as the
/// walk produced them, without a trailing "/"). The checks, in order; the first that fails answers false:
/// - `path` lies strictly below `markerDir`, and its last component is no protected name;
/// - `sameDirectory`: `path` is exactly markerDir + "/" + artifactPath; `ancestor`: its last component equals
///   `artifactPath` (at any depth);
/// - the marker folder's entries, symbolic links left out, hold a marker of the rule's scope;
/// - every component from `markerDir` down to `path` is a real folder (the last a regular file for a `file` rule),
///   so no symbolic link is ever followed below `markerDir`;
/// - the validator holds;
/// - for a folder: none of its direct entries is a protected name outside `rule.allowedProtectedEntries`; a folder
///   that cannot be listed counts as holding one.
///
/// The string tests come before any disk access. Reads the disk afresh on every call (nothing is cached), writes
/// nothing, never throws; every file-system failure leans towards false. Reentrant, any thread.
bool matches(const CleanupRule &rule, const std::string &markerDir, const std::string &path);

/// The same test with the names of the marker folder's entries (symbolic links and entries whose status could not
/// be taken left out) as the caller has just listed them, so that the folder is not read again; every other check
/// reads the disk as above.
bool matches(const CleanupRule &rule,
    const std::string &markerDir,
    const std::string &path,
    std::span<const std::string_view> markerEntries);

} // namespace quarnel::RuleMatcher
