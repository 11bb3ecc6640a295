#pragma once

#include "core/base/Date.h"
#include "core/base/FileStat.h"
#include "core/rules/ActivitySettings.h"
#include "core/rules/CleanupRule.h"
#include "core/rules/Ecosystem.h"
#include "core/rules/RuleCategory.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel
{

/// The measured size of one artifact.
struct ArtifactSize {
    /// Allocated bytes that moving the artifact to the Trash and emptying it would free.
    std::int64_t reclaimableBytes = 0;
    /// Allocated bytes inside it that are shared with files outside it (hard links), which cleaning would not free.
    std::int64_t sharedBytes = 0;
    /// File-system entries counted inside it.
    std::int64_t itemCount = 0;

    bool operator==(const ArtifactSize &) const = default;
};

/// Where an artifact's rule sits in the catalog's table, so that the rule is found without hashing or comparing the
/// id. A cache of `ruleID` that never takes part in comparisons: whoever sets it sets it with the id (the readers of
/// the projects, discovery), and whoever changes the id of an artifact that has one sets it again. An empty one makes
/// `rule()` look the id up.
struct RuleSlot {
    static constexpr std::uint16_t none = 0xffff;
    std::uint16_t index = none;

    bool operator==(const RuleSlot &) const { return true; }

    /// The slot of the rule with that id; empty for an id outside the catalog.
    static RuleSlot of(std::string_view ruleID);
    static RuleSlot of(const CleanupRule *rule);
};

/// One cleanable folder of a project, identified by `path` in lists and merges.
struct Artifact {
    std::string path;
    /// The id of the catalog rule that matched it.
    std::string ruleID;
    /// The folder whose markers made the rule apply.
    std::string markerDir;
    /// Identity when found; compared again before cleaning.
    FileID fileID;
    /// Absent until the sizer has measured it.
    std::optional<ArtifactSize> size;
    /// Entries of the project's Git index inside the artifact; absent while no count is known (not read yet, not a
    /// Git repository, or no count for it).
    std::optional<std::int64_t> trackedFiles;
    /// The project is a Git repository whose index could not be read, or whose sparse index holds a collapsed folder
    /// at, above or inside the artifact: committed files cannot be ruled out.
    bool gitTrackingUnknown = false;
    /// Set where artifacts are made (discovery, the readers of last-scan.json).
    RuleSlot ruleSlot;

    bool operator==(const Artifact &) const = default;

    /// The catalog rule named by `ruleID`; nullptr for an id outside the catalog (which loaded data never holds).
    /// The rule in `ruleSlot` when it is set (checked against the id in debug builds), else by the id.
    const CleanupRule *rule() const;

    /// `size.reclaimableBytes`, 0 while unsized.
    std::int64_t reclaimableBytes() const { return size ? size->reclaimableBytes : 0; }

    /// `size.sharedBytes`, 0 while unsized.
    std::int64_t sharedBytes() const { return size ? size->sharedBytes : 0; }

    /// `trackedFiles` is known and above 0.
    bool hasTrackedFiles() const { return trackedFiles && *trackedFiles > 0; }
};

/// One discovered project, identified by `path` in lists, selections and merges. Equality is over all fields.
struct Project {
    /// Absolute, resolved path of the project folder.
    std::string path;
    /// The scan location it was found in.
    std::string scanRoot;
    /// Empty for a project with only unsupported stacks. Iterates in declaration order.
    std::set<Ecosystem> ecosystems;
    bool isGitRepository = false;
    /// Latest modification among its counted source files (or of the folder itself); absent when unknown.
    std::optional<Date> lastModified;
    /// Time of the last Git activity; absent when unknown or not a Git repository.
    std::optional<Date> lastGitActivity;
    /// Allocated bytes of its files outside artifacts and other claimed folders.
    std::int64_t sourceBytes = 0;
    /// Sorted by `path`.
    std::vector<Artifact> artifacts;
    /// A dart project that uses Flutter.
    bool usesFlutter = false;
    std::set<UnsupportedStack> unsupportedStacks;
    /// Source bytes attributed to each ecosystem by file extension; absent when no split is known.
    std::optional<std::map<Ecosystem, std::int64_t>> sourceBytesByEcosystem;

    bool operator==(const Project &) const = default;

    /// The last component of `path` (a trailing "/" ignored).
    std::string name() const;

    /// `ecosystems` in declaration order.
    std::vector<Ecosystem> sortedEcosystems() const;

    /// No ecosystem but at least one unsupported stack.
    bool isUnsupportedOnly() const { return ecosystems.empty() && !unsupportedStacks.empty(); }

    /// Every artifact has a size (true without artifacts).
    bool isFullySized() const;

    /// The artifacts whose rule's category is in `categories`, in list order. An artifact whose rule is unknown is
    /// in no category.
    std::vector<Artifact> artifactsIn(const std::set<RuleCategory> &categories) const;

    /// Sums over `artifactsIn(categories)`; unsized artifacts count 0.
    std::int64_t reclaimableBytes(const std::set<RuleCategory> &categories) const;

    std::int64_t sharedBytes(const std::set<RuleCategory> &categories) const;

    /// reclaimable + shared bytes over all artifacts, whatever their category.
    std::int64_t artifactBytes() const;

    /// `sourceBytes` + `artifactBytes()`.
    std::int64_t totalBytes() const;

    /// `lastModified` for fileModification; for gitActivity `lastGitActivity`, else `lastModified`.
    std::optional<Date> lastActivity(ActivitySource source) const;

    /// The settings' classification of `lastActivity(settings.source())`.
    ActivityStatus activityStatus(const ActivitySettings &settings, Date now) const;

    /// Each ecosystem of the project with its fraction of the project's split source bytes, largest first (ties in
    /// declaration order). Absent without a split or when the split gives the project's ecosystems no bytes;
    /// entries for ecosystems outside `ecosystems` are ignored.
    std::optional<std::vector<std::pair<Ecosystem, double>>> ecosystemShares() const;

    /// The ecosystems to show as significant, in declaration order: those holding at least `threshold` of the
    /// source bytes, the largest one, and every one owning an artifact's rule category. All of them when
    /// `threshold` <= 0 or the shares are absent.
    std::vector<Ecosystem> significantEcosystems(double threshold) const;

    /// `sortedEcosystems()` without the significant ones, in declaration order.
    std::vector<Ecosystem> minorEcosystems(double threshold) const;
};

/// The artifact's rule category is in `enabled`; an artifact whose rule is unknown is in no category.
bool isEligible(const Artifact &artifact, const std::set<RuleCategory> &enabled);

/// At least one artifact of the project is eligible.
bool hasEligibleArtifact(const Project &project, const std::set<RuleCategory> &enabled);

} // namespace quarnel
