#pragma once

#include "core/rules/Project.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel
{

/// Measures projects again after items came back to them (Put Back), as a scan would find and size them, without
/// walking anything but their folders.
namespace ProjectRemeasure
{

/// One project folder to measure again, with the scan location its projects belong to.
struct Target {
    std::string path;
    std::string scanRoot;

    bool operator==(const Target &) const = default;
};

/// What a scan finds at or below one target's folder: its projects ascending by path, sized, with their Git
/// tracking. Empty when the folder is gone, ignored or no project any more.
struct Measured {
    std::string path;
    std::vector<Project> projects;

    bool operator==(const Measured &) const = default;
};

/// `targets` without repeated folders and without those inside another target, in order.
std::vector<Target> withoutNested(std::vector<Target> targets);

/// Walks each target's folder with the scan's rules (the ignored and excluded folders as a scan takes them,
/// resolved here) and sizes every project found, one after the other on the calling thread. Absent when `stop` was
/// requested. Trouble on the disk is never an error, as in a scan.
std::optional<std::vector<Measured>> measure(const std::vector<Target> &targets,
    const std::vector<std::string> &ignoredPaths,
    const std::vector<std::string> &excludedPaths,
    std::stop_token stop = {});

} // namespace ProjectRemeasure

} // namespace quarnel
