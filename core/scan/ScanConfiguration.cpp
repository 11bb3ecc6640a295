/*
 * Builds the default exclusions by joining fixed folder names to the home folder.
 */
#include "core/scan/ScanConfiguration.h"

#include "core/base/PathUtil.h"

#include <string_view>

namespace quarnel
{

std::vector<std::string> ScanConfiguration::defaultExcludedPaths(const UserFolders &folders)
{
    std::vector<std::string> paths;
    // Links are not resolved here; the scan resolves excluded paths before comparing roots with
    // them.
    for (std::string_view name : {"Library", "Music", "Movies", "Pictures"})
        paths.push_back(PathUtil::join(folders.home, name));
    return paths;
}

} // namespace quarnel
