#pragma once

#include "core/base/StringHash.h"

#include <set>
#include <string>
#include <string_view>

/// The names that are never cleaned: ".git", ".env" files, lockfiles and every ecosystem and stack marker.
/// Pure functions over constant tables built once; callable from any thread.
namespace quarnel::SafetyPolicy
{

/// The 21 lockfile names ("package-lock.json", "Cargo.lock", …).
const StringSet &protectedLockfiles();

/// True for ".git", ".env", any name beginning with ".env.", a lockfile, or a name matching an ecosystem or stack
/// marker pattern. Case-sensitive, bytes compared. No disk access.
bool isProtectedName(std::string_view name);

/// True when a direct entry of `folder` is a protected name that is not in `allowing`, and also when the folder
/// cannot be listed (missing, unreadable, not a folder): what cannot be seen counts as protected. Lists the folder
/// once; never throws.
bool containsProtectedEntry(const std::string &folder, const std::set<std::string> &allowing);

} // namespace quarnel::SafetyPolicy
