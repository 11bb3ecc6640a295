#pragma once

#include "core/base/UserFolders.h"

#include <string>
#include <vector>

namespace quarnel
{

/// The input of one scan.
struct ScanConfiguration {
    /// The scan locations as the user stored them.
    std::vector<std::string> roots;
    /// Folders the user ignores: neither they nor anything inside them is walked.
    std::vector<std::string> ignoredPaths;
    /// Folders never walked below a scan location (they may still be scan locations themselves).
    std::vector<std::string> excludedPaths;
    /// How many projects are measured at the same time; values below 1 count as 1.
    int sizingConcurrency = 4;
    /// Threads that list folders while discovering, the walking thread included; values below 1 take one per core the
    /// scan may run on. Results and events are the same for any value.
    int discoveryThreads = 0;

    bool operator==(const ScanConfiguration &) const = default;

    /// "Library", "Music", "Movies" and "Pictures" of the home folder of `folders`, in that order.
    static std::vector<std::string> defaultExcludedPaths(const UserFolders &folders);
};

} // namespace quarnel
