#pragma once

#include "core/base/UserFolders.h"

#include <chrono>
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
    /// Threads that list folders while discovering, the walking thread included; values below 1 take up to four, and
    /// more while the reads wait for the disk. Results and events are the same for any value.
    int discoveryThreads = 0;
    /// Threads that measure artifacts while discovery goes on; never fewer than `sizingConcurrency`, and values below
    /// 1 take one per core the scan may run on beside the walking thread. Results and events are the same for any
    /// value.
    int measuringThreads = 0;
    /// The home folder whose location policy each root must pass, asked on the scan's own thread: a root it refuses is
    /// left out (`ScanSummary::refusedRoots`). Empty: the roots are taken as given.
    std::string policyHome = {};
    /// How long each root's check (the policy, realpath and what it is) may take before the scan goes on without it
    /// (`ScanSummary::unansweredRoots`): a folder on a share whose server went away may never answer.
    std::chrono::milliseconds rootAnswerBound{10000};

    bool operator==(const ScanConfiguration &) const = default;

    /// "Library", "Music", "Movies" and "Pictures" of the home folder of `folders`, in that order.
    static std::vector<std::string> defaultExcludedPaths(const UserFolders &folders);
};

} // namespace quarnel
