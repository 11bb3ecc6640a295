#pragma once

#include "core/base/Date.h"
#include "core/base/StringHash.h"
#include "core/rules/CleanupRule.h"
#include "core/rules/Ecosystem.h"
#include "core/rules/Project.h"
#include "core/scan/ScanEvent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quarnel
{

class DiskWaits;

/// One walk of one scan location into projects. A folder belongs to the project anchored at the nearest folder at
/// or above it (within the root) that holds ".git", else at the highest folder at or above it whose entries mark an
/// ecosystem or stack; artifacts are looked for among the children of folders inside a project and are never
/// walked, so their contents count neither as source bytes nor as further projects.
///
/// The walk is physical and stays on the root's device: symbolic links are never followed, and a mount point below
/// the root (another device or a bind mount) is neither listed, entered nor taken as an artifact. A folder whose
/// name is not valid UTF-8 is not entered and is reported unreadable with `EILSEQ`, so every recorded path is valid
/// UTF-8. Each folder is listed once; memory grows with folders on the current path, projects and artifacts (plus
/// one identity per multiply-linked file whose links are not all met yet), never with the number of files.
struct ProjectDiscovery {
    /// Called on the walking thread with (folders examined so far, projects found so far, a path): at every 64th
    /// folder examined with that folder, and once at the end with the root.
    using ProgressCallback =
        std::function<void(std::int64_t directoriesVisited, std::int64_t projectsFound, const std::string &path)>;

    /// The scan location, already resolved.
    std::string root;
    /// Resolved ignored folders: a folder equal to one or inside one is skipped at any level, the root included.
    std::vector<std::string> ignoredPaths;
    /// Resolved excluded folders: skipped when met below the root, by exact path.
    std::vector<std::string> excludedPaths;
    /// May be empty.
    ProgressCallback onProgress;
    /// Threads that list folders, the walking thread included: 1 lists on the walking thread alone, 0 takes one per
    /// core the process may run on up to 4, and with `diskWaits` up to 16 while the reads wait for the disk. The
    /// others only read folders ahead of the walk: results, callbacks and their order are the same for any number.
    std::size_t threads = 0;
    /// Where the walk's reads are sampled, shared with the scan's other readers; may be null.
    DiskWaits *diskWaits = nullptr;

    /// One folder on the path from the root to the folder being examined.
    struct Context {
        std::string path;
        /// The folder's own ecosystems after the Unity and Flutter adjustments.
        std::set<Ecosystem> ecosystems;
        /// The folder its project is anchored at; absent outside any project.
        std::optional<std::string> anchor;
        /// The anchor was chosen because it holds ".git".
        bool anchorIsGit = false;
        /// Its "pubspec.yaml" declares the Flutter SDK.
        bool isFlutter = false;

        bool operator==(const Context &) const = default;
    };

    /// Source bytes by the owner list of their extension. The lists are those of `ecosystemOwners`, which live as
    /// long as the program, and are kept by identity.
    using SourceBytesByOwners = std::vector<std::pair<const std::vector<Ecosystem> *, std::int64_t>>;

    /// What one anchor gathers during the walk; complete only at its end.
    struct Accumulator {
        std::string path;
        bool isGit = false;
        std::set<Ecosystem> ecosystems;
        bool usesFlutter = false;
        std::set<UnsupportedStack> unsupportedStacks;
        std::int64_t sourceBytes = 0;
        SourceBytesByOwners sourceBytesByOwners;
        /// Latest modification among the counted files.
        std::optional<Date> lastModified;
        /// In order of finding.
        std::vector<Artifact> artifacts;

        /// Has an ecosystem or a stack: will become a project.
        bool isProject() const { return !ecosystems.empty() || !unsupportedStacks.empty(); }
    };

    struct Result {
        /// Ascending by path.
        std::vector<Project> projects;
        /// Folders examined: the root included, skipped folders not.
        std::int64_t directoriesVisited = 0;
        /// Walk entries of any kind that failed to be read or examined.
        std::int64_t unreadableCount = 0;
        /// The unreadable entries that are folders, in walk order.
        std::vector<UnreadableFolder> unreadableFolders;

        bool operator==(const Result &) const = default;
    };

    /// Called on the walking thread with each artifact's path as soon as it is found, before its project is
    /// complete: the folder is claimed then and never walked, so it may be measured at once.
    using ArtifactCallback = std::function<void(const std::string &path)>;

    /// Walks `root` to the end on the calling thread. Absent only when `stop` was requested: it is polled every 512
    /// walk entries, and nothing of a cancelled run is returned. Trouble on the disk is never an error: unreadable
    /// folders are counted and listed (also one whose path is too long for the system, and the folder being read
    /// when the walk itself gave up, which ends the walk), vanished entries skipped, and a root whose walk cannot
    /// start counts as one unreadable entry. `onArtifactFound` may be empty.
    std::optional<Result> run(std::stop_token stop = {}, const ArtifactCallback &onArtifactFound = {}) const;

    /// True when `path` equals one of `ignoredPaths` or lies inside one.
    static bool isIgnored(std::string_view path, std::span<const std::string> ignoredPaths);

    /// True when "ProjectSettings" in `folder` is a folder holding a regular file "ProjectVersion.txt" (neither
    /// followed if a link).
    static bool isUnityProject(const std::string &folder);

    /// True when the file at `path` is a regular file (not a link), its first 65,536 bytes are valid UTF-8, and one
    /// of their lines, cut at its first "#" and stripped of whitespace and quotes, reads "sdk:flutter". Opened
    /// without blocking, so a FIFO or device put there answers false at once.
    static bool pubspecUsesFlutter(const std::string &path);

    /// The folder whose markers qualify `rule` for a candidate below the top of `contexts`: the top folder for a
    /// same-folder rule; for an ancestor rule the nearest context, at or above the top and at or below `anchor`,
    /// whose ecosystems hold the rule's ecosystem. Absent for an empty stack or when no such context exists.
    static std::optional<std::string> markerDirectory(
        const CleanupRule &rule, std::span<const Context> contexts, const std::string &anchor);

    /// The project of an accumulator: artifacts sorted by path, `lastModified` falling back to the folder's own
    /// modification time, `lastGitActivity` read from the repository when `isGit`, and the source bytes split by
    /// ecosystem (always present).
    static Project makeProject(const Accumulator &accumulator, const std::string &root);

    /// Every project ecosystem with 0, plus each owner list's bytes for the first owner in the list that is one of
    /// `ecosystems`; bytes no project ecosystem owns stay out of the map.
    static std::map<Ecosystem, std::int64_t> apportionSourceBytes(
        const SourceBytesByOwners &byOwners, const std::set<Ecosystem> &ecosystems);

    /// ".git", "node_modules", ".Trash", ".hg", ".svn": never walked below the root.
    static const StringSet &skippedDirectoryNames();

    /// {apple, cpp, jvm}: the platform folders of a Flutter app add none of these to its project.
    static const std::set<Ecosystem> &flutterPlatformEcosystems();
};

} // namespace quarnel
