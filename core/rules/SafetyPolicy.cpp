/*
 * Decides whether a name must survive a cleanup, and whether a folder directly holds such a name.
 * The folder check lists the entries and puts them through the name check, stopping at the first
 * hit.
 */
#include "core/rules/SafetyPolicy.h"

#include "core/base/DirectoryReader.h"
#include "core/rules/Ecosystem.h"

namespace quarnel::SafetyPolicy
{

const StringSet &protectedLockfiles()
{
    static const StringSet names = {
        "package-lock.json",
        "npm-shrinkwrap.json",
        "pnpm-lock.yaml",
        "yarn.lock",
        "bun.lockb",
        "bun.lock",
        "Cargo.lock",
        "go.sum",
        "go.work.sum",
        "poetry.lock",
        "uv.lock",
        "Pipfile.lock",
        "pdm.lock",
        "packages.lock.json",
        "Package.resolved",
        "Podfile.lock",
        "Gemfile.lock",
        "composer.lock",
        "pubspec.lock",
        "mix.lock",
        ".terraform.lock.hcl",
    };
    return names;
}

bool isProtectedName(std::string_view name)
{
    // The second dot in the prefix matters: ".env.local" is caught here, ".environment" is not.
    if (name == ".git" || name == ".env" || name.starts_with(".env."))
        return true;
    if (protectedLockfiles().contains(name))
        return true;
    return isMarkerName(name);
}

bool containsProtectedEntry(const std::string &folder, const std::set<std::string> &allowing)
{
    const auto names = DirectoryReader::entryNames(folder);
    if (!names)
        return true;
    // Only direct entries count. An exempted name skips the name check altogether, even a
    // lockfile.
    for (const std::string &name : *names) {
        if (!allowing.contains(name) && isProtectedName(name))
            return true;
    }
    return false;
}

} // namespace quarnel::SafetyPolicy
