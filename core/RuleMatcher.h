#pragma once

#include "core/CleanupRule.h"

#include <string>

/// The one test, at scan time and again just before a cleanup, of whether a path is an artifact of a rule.
namespace quarnel::RuleMatcher
{

/// True when `path` is an artifact of `rule` judged from the marker folder `markerDir` (both absolute, as the
/// walk produced them, without a trailing "/"). In order, each failure answering false:
/// 1. `path` lies strictly below `markerDir`; 2. its last component is no protected name; then the scope's string
/// test (`sameDirectory`: `path` is exactly markerDir/artifactPath; `ancestor`: the last component equals
/// `artifactPath`); 3. the marker folder's entries, symbolic links left out, carry a marker of the scope;
/// 4. every component from `markerDir` down to `path` is a real folder (the last a regular file for a `file` rule):
/// no symbolic link is ever followed below `markerDir`; 5. the validator holds; 6. a folder holds no protected
/// entry outside `rule.allowedProtectedEntries`, and a folder that cannot be listed counts as holding one.
///
/// The string tests come before any disk access. Reads the disk afresh on every call (nothing is cached), writes
/// nothing, never throws; every file-system failure leans towards false. Reentrant, any thread.
bool matches(const CleanupRule &rule, const std::string &markerDir, const std::string &path);

} // namespace quarnel::RuleMatcher
