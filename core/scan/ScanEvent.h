#pragma once

#include "core/base/HashCombine.h"
#include "core/rules/Project.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel
{

/// A folder (or, for `EILSEQ`, a folder name) that a scan could not read.
struct UnreadableFolder {
    /// The folder's path as the walk reached it. Always valid UTF-8: for a folder whose name is not, the invalid
    /// bytes are shown as U+FFFD (the real name cannot be stored or displayed).
    std::string path;
    /// The errno of the failed read; `EILSEQ` for a name that is not valid UTF-8.
    std::int32_t errorCode = 0;

    bool operator==(const UnreadableFolder &) const = default;
};

/// One progress report of a running scan.
struct ScanProgress {
    /// Measuring: `done` projects of `total` are measured.
    struct Sizing {
        std::int64_t done = 0;
        std::int64_t total = 0;

        bool operator==(const Sizing &) const = default;
    };

    /// Walking the scan locations.
    struct Discovering {
        bool operator==(const Discovering &) const = default;
    };

    using Phase = std::variant<Sizing, Discovering>;

    Phase phase = Discovering{};
    /// Folders examined so far over all scan locations.
    std::int64_t directoriesVisited = 0;
    /// Projects found so far; while sizing, all discovered projects.
    std::int64_t projectsFound = 0;
    /// A folder just examined, a scan location just finished, or the project just measured.
    std::string currentPath;

    bool operator==(const ScanProgress &) const = default;

    bool isDiscovering() const { return std::holds_alternative<Discovering>(phase); }

    /// The sizing counts, or nullptr while discovering.
    const Sizing *sizing() const { return std::get_if<Sizing>(&phase); }
};

/// What a finished scan found and missed.
struct ScanSummary {
    std::int64_t projectCount = 0;
    std::int64_t artifactCount = 0;
    /// Entries of any kind the walks failed to read or examine, and the folders the measurements could not read.
    std::int64_t unreadableCount = 0;
    /// The unreadable entries that are folders, scan location by scan location: those of its walk in walk order,
    /// then those of its measurements, project by project; not limited.
    std::vector<UnreadableFolder> unreadableFolders;
    /// Seconds from the start of the scan to the summary, resolving the locations included.
    double duration = 0;
    /// Configured locations that are no existing folder, exactly as configured, in order, duplicates kept.
    std::vector<std::string> missingRoots;
    /// Configured locations whose check did not answer within the configuration's bound, left out, exactly as
    /// configured, in order.
    std::vector<std::string> unansweredRoots = {};
    /// Configured locations that the location policy refused when the scan started, left out, as configured, in order.
    std::vector<std::string> refusedRoots = {};

    bool operator==(const ScanSummary &) const = default;
};

/// One element of a scan's event stream. A scan that ends normally sends: `progress` (discovering) any number of
/// times, `discovered` once, then `sized` and a sizing `progress` for each project in completion order, and
/// `finished` last. A scan whose every location was refused or did not answer sends `finished` alone.
struct ScanEvent {
    /// Every project found, scan location by scan location, each in path order; no artifact has a size yet.
    struct Discovered {
        std::vector<Project> projects;

        bool operator==(const Discovered &) const = default;
    };

    /// One project with every artifact measured and its Git tracking read.
    struct Sized {
        Project project;

        bool operator==(const Sized &) const = default;
    };

    enum class Kind {
        progress,
        discovered,
        sized,
        finished,
    };

    /// The alternatives are in `Kind`'s order.
    std::variant<ScanProgress, Discovered, Sized, ScanSummary> payload;

    bool operator==(const ScanEvent &) const = default;

    Kind kind() const { return static_cast<Kind>(payload.index()); }

    /// The payload of one kind, or nullptr for an event of another kind.
    const ScanProgress *progress() const { return std::get_if<ScanProgress>(&payload); }

    const Discovered *discovered() const { return std::get_if<Discovered>(&payload); }

    const Sized *sized() const { return std::get_if<Sized>(&payload); }

    const ScanSummary *finished() const { return std::get_if<ScanSummary>(&payload); }
};

} // namespace quarnel

/// By path, then error code.
template <>
struct std::hash<quarnel::UnreadableFolder> {
    size_t operator()(const quarnel::UnreadableFolder &folder) const noexcept
    {
        const size_t h = std::hash<std::string>{}(folder.path);
        return quarnel::hashCombine(h, std::hash<std::int32_t>{}(folder.errorCode));
    }
};
