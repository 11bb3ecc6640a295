#include "core/scan/ProjectDiscoveryWalk.h"

#include "core/base/DirectoryReader.h"
#include "core/base/FileIO.h"
#include "core/base/FileStat.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/rules/RuleCatalog.h"
#include "core/rules/RuleMatcher.h"
#include "core/scan/LocationPolicy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <unordered_map>

namespace quarnel
{

namespace
{

constexpr std::uint64_t cancellationInterval = 512;
constexpr std::int64_t progressInterval = 64;

using Context = ProjectDiscovery::Context;
using Accumulator = ProjectDiscovery::Accumulator;

// The cheap part of the app-bundle test, so that the disk is asked only about names ending in ".app".
bool mayBeAppBundle(std::string_view name)
{
    if (name.size() < 5)
        return false;
    const std::string_view suffix = name.substr(name.size() - 4);
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'a' && (suffix[2] | 0x20) == 'p' && (suffix[3] | 0x20) == 'p';
}

// One entry of a listed folder with its status, taken relative to the folder when it was listed.
struct Child {
    std::string name;
    std::optional<EntryStatus> status; // absent when it could not be taken (`error` says why)
    int error = 0;

    FileKind kind() const { return status ? status->stat.kind : FileKind::other; }
};

class Walk
{
public:
    Walk(const ProjectDiscovery &input, const ProjectDiscovery::ArtifactCallback &onArtifactFound)
        : m_input(input)
        , m_onArtifactFound(onArtifactFound)
    {
    }

    std::optional<ProjectDiscovery::Result> run(const std::stop_token &stop)
    {
        m_stop = stop;
        const std::string &root = m_input.root;
        const std::optional<EntryStatus> rootStatus = DirectoryReader::status(AT_FDCWD, root.c_str());
        if (!rootStatus) {
            ++m_unreadableCount;
        } else if (rootStatus->stat.kind == FileKind::directory) {
            m_rootDevice = rootStatus->device;
            m_root = FileDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
            m_rootOpenError = m_root.isOpen() ? 0 : errno;
            if (!walkFolder(root, root, 0))
                return std::nullopt;
        } else if (!tick()) {
            return std::nullopt; // a file or a link as the root: nothing to walk
        }

        ProjectDiscovery::Result result;
        for (const auto &[anchor, accumulator] : m_accumulators) {
            if (accumulator.isProject())
                result.projects.push_back(ProjectDiscovery::makeProject(accumulator, m_input.root));
        }
        std::ranges::sort(result.projects, {}, &Project::path);
        result.directoriesVisited = m_directoriesVisited;
        result.unreadableCount = m_unreadableCount;
        result.unreadableFolders = std::move(m_unreadableFolders);
        if (m_input.onProgress)
            m_input.onProgress(
                result.directoriesVisited, static_cast<std::int64_t>(result.projects.size()), m_input.root);
        return result;
    }

private:
    // One step of the walk: every entry is one, a folder one more once it is left. False when a stop was requested;
    // asked every 512 steps.
    bool tick()
    {
        if (++m_steps < cancellationInterval)
            return true;
        m_steps = 0;
        return !m_stop.stop_requested();
    }

    void popTo(std::size_t depth) { m_depth = std::min(m_depth, depth); }

    void recordUnreadableFolder(std::string_view path, int error)
    {
        std::string shown = isValidUTF8(path) ? std::string(path) : replacingInvalidUTF8(path);
        m_unreadableFolders.push_back(UnreadableFolder{std::move(shown), static_cast<std::int32_t>(error)});
    }

    bool isClaimed(std::string_view name, std::string_view path) const
    {
        return m_claimedNames.contains(name) && m_claimed.contains(path);
    }

    void claim(std::string path)
    {
        m_claimedNames.insert(PathUtil::lastComponent(path));
        m_claimed.insert(std::move(path));
    }

    // Below the root, the tests that keep a folder out of the walk before it is listed.
    bool isSkippedBelowRoot(std::string_view name, std::string_view path) const
    {
        if (isClaimed(name, path))
            return true;
        if (std::ranges::find(m_input.excludedPaths, path) != m_input.excludedPaths.end())
            return true;
        if (ProjectDiscovery::skippedDirectoryNames().contains(name))
            return true;
        return mayBeAppBundle(name) && LocationPolicy::isAppBundle(std::string(path));
    }

    // The children of `relative` below the root, each with its status, into `children`; 0, or the errno that kept
    // the folder from being opened or read through. A listing that fails part-way is dropped whole: it could hide
    // the marker that decides what the folder is.
    int listFolder(const std::string &relative, std::vector<Child> &children, std::size_t pathSize)
    {
        children.clear();
        if (relative.empty() && !m_root.isOpen())
            return m_rootOpenError;
        FileDescriptor opened;
        const int folder = open(relative, opened);
        if (folder < 0)
            return errno;
        int error = 0;
        std::vector<DirectoryReader::Entry> entries = DirectoryReader::list(folder, error);
        if (error != 0)
            return error;
        children.reserve(entries.size());
        for (DirectoryReader::Entry &entry : entries) {
            Child child;
            child.name = std::move(entry.name);
            // An entry whose whole path is longer than the system takes cannot be used by anything after the walk:
            // it counts as unreadable, as its status by path would be.
            if (pathSize + 1 + child.name.size() >= PATH_MAX)
                child.error = ENAMETOOLONG;
            else if (!(child.status = DirectoryReader::status(folder, child.name.c_str())))
                child.error = errno;
            children.push_back(std::move(child));
        }
        return 0;
    }

    // The entries of a folder that an examined folder passes on to its children's steps.
    struct Level {
        std::vector<Child> children;
    };

    // The folder at `relative` below the root, never through a link or into another mount; the root itself when
    // `relative` is empty. `opened` keeps any other folder open for the caller.
    int open(const std::string &relative, FileDescriptor &opened) const
    {
        if (relative.empty())
            return m_root.get();
        opened = FileDescriptor(DirectoryReader::openBelow(m_root.get(), relative.c_str()));
        return opened.get();
    }

    std::string relativeOf(const std::string &path) const
    {
        const std::string &root = m_input.root;
        if (path.size() <= root.size())
            return {};
        return path.substr(root == "/" ? 1 : root.size() + 1);
    }

    // Examines the folder at `path` (level 0 is the root) and walks what it holds. False when a stop was requested.
    bool walkFolder(const std::string &path, std::string_view name, std::size_t level)
    {
        if (!tick())
            return false;
        const bool entered = visitFolder(path, name, level);
        if (entered) {
            // Deeper levels may be added meanwhile; the deque keeps this level's listing where it is.
            for (const Child &child : m_levels[level].children) {
                if (!walkChild(path, child, level + 1))
                    return false;
            }
        }
        if (const int error = m_listingErrors[level]; error != 0) {
            ++m_unreadableCount;
            recordUnreadableFolder(path, error);
        }
        return tick();
    }

    bool walkChild(const std::string &folder, const Child &child, std::size_t level)
    {
        if (!child.status) {
            if (!tick())
                return false;
            ++m_unreadableCount;
            // A folder too deep for its path still names a place the user may look for projects in.
            if (child.error == ENAMETOOLONG && isFolder(folder, child.name))
                recordUnreadableFolder(PathUtil::join(folder, child.name), ENAMETOOLONG);
            return true;
        }
        switch (child.status->stat.kind) {
        case FileKind::directory:
            if (isMountPoint(*child.status, m_rootDevice)) {
                // Another volume or a bind mount: neither listed nor entered, nothing of it looked at.
                popTo(level);
                return tick() && tick();
            }
            return walkFolder(PathUtil::join(folder, child.name), child.name, level);
        case FileKind::regularFile:
            if (!tick())
                return false;
            visitFile(folder, child.name, child.status->stat, level);
            return true;
        default: // links, FIFOs, sockets, devices
            return tick();
        }
    }

    // Asked relative to the folder's parent, whose path still fits.
    bool isFolder(const std::string &folder, const std::string &name) const
    {
        FileDescriptor opened;
        const int parent = open(relativeOf(folder), opened);
        if (parent < 0)
            return false;
        const auto status = DirectoryReader::status(parent, name.c_str());
        return status && status->stat.kind == FileKind::directory;
    }

    // True when the folder's children are to be walked.
    bool visitFolder(const std::string &path, std::string_view name, std::size_t level)
    {
        popTo(level);
        if (m_levels.size() <= level) {
            m_levels.resize(level + 1);
            m_listingErrors.resize(level + 1);
        }
        m_listingErrors[level] = 0;
        if (ProjectDiscovery::isIgnored(path, m_input.ignoredPaths))
            return false;
        if (level >= 1 && isSkippedBelowRoot(name, path))
            return false;
        if (!isValidUTF8(level == 0 ? std::string_view(path) : name)) {
            ++m_unreadableCount;
            recordUnreadableFolder(path, EILSEQ);
            return false;
        }

        if (m_contexts.size() <= m_depth) {
            m_contexts.resize(m_depth + 1);
            m_accumulatorOf.resize(m_depth + 1);
        }
        // The context slot is written in place and kept only once the folder is examined.
        Context &context = m_contexts[m_depth];
        context.path.assign(path);
        const std::string &folder = context.path;

        std::vector<Child> &children = m_levels[level].children;
        m_listingErrors[level] = listFolder(relativeOf(folder), children, folder.size());
        noteChildren(children);
        if (level >= 1 && m_hasVirtualEnvMarker)
            return false; // a virtual environment is never walked, whatever it holds

        ++m_directoriesVisited;
        if (m_directoriesVisited % progressInterval == 0 && m_input.onProgress)
            m_input.onProgress(m_directoriesVisited, m_projectsFound, folder);

        MarkerDetection detected = detectMarkers(std::span<const std::string_view>(m_names));
        bool isUnity = false;
        if (detected.ecosystems.contains(Ecosystem::unity)) {
            isUnity = ProjectDiscovery::isUnityProject(folder);
            detected.ecosystems.erase(isUnity ? Ecosystem::dotnet : Ecosystem::unity);
        }
        const Context *parent = m_depth > 0 ? &m_contexts[m_depth - 1] : nullptr;
        Accumulator *parentAccumulator = m_depth > 0 ? m_accumulatorOf[m_depth - 1] : nullptr;
        const bool isFlutter = detected.ecosystems.contains(Ecosystem::dart)
            && ProjectDiscovery::pubspecUsesFlutter(PathUtil::join(folder, "pubspec.yaml"));

        Accumulator *accumulator = nullptr;
        bool anchorIsGit = false;
        if (m_holdsGit) {
            anchorIsGit = true; // a nested repository is a project of its own
            accumulator = &accumulatorFor(folder, true);
        } else if (parent != nullptr && parent->anchor) {
            if (insideFlutterApp(detected.ecosystems, *parent->anchor)) {
                for (Ecosystem platform : ProjectDiscovery::flutterPlatformEcosystems())
                    detected.ecosystems.erase(platform);
            }
            anchorIsGit = parent->anchorIsGit;
            accumulator = parentAccumulator;
        } else if (!detected.ecosystems.empty() || !detected.stacks.empty()) {
            accumulator = &accumulatorFor(folder, false);
        }

        context.ecosystems = detected.ecosystems;
        if (accumulator != nullptr)
            context.anchor = accumulator->path;
        else
            context.anchor.reset();
        context.anchorIsGit = anchorIsGit;
        context.isFlutter = isFlutter;
        m_accumulatorOf[m_depth] = accumulator;
        ++m_depth;

        if (accumulator == nullptr)
            return true;
        const bool wasProject = accumulator->isProject();
        accumulator->ecosystems.insert(detected.ecosystems.begin(), detected.ecosystems.end());
        accumulator->unsupportedStacks.insert(detected.stacks.begin(), detected.stacks.end());
        if (isFlutter)
            accumulator->usesFlutter = true;
        if (!wasProject && accumulator->isProject())
            ++m_projectsFound;

        findArtifacts(folder, *accumulator);
        claimReserved(folder, detected.stacks, isUnity);
        return true;
    }

    // The names of the folder's entries that are not symbolic links, and the flags that the other steps test.
    void noteChildren(const std::vector<Child> &children)
    {
        m_candidates.clear();
        m_names.clear();
        m_holdsGit = false;
        m_hasVirtualEnvMarker = false;
        m_hasVendor = m_hasGemfile = m_hasComposer = false;
        for (const Child &child : children) {
            const std::string_view name = child.name;
            const FileKind kind = child.kind();
            if (name == ".git" && (kind == FileKind::directory || kind == FileKind::regularFile))
                m_holdsGit = true;
            if (kind == FileKind::symlink)
                continue;
            m_candidates.push_back(&child);
            m_names.push_back(name);
            if (name == "pyvenv.cfg")
                m_hasVirtualEnvMarker = true;
            else if (name == "vendor")
                m_hasVendor = true;
            else if (name == "Gemfile")
                m_hasGemfile = true;
            else if (name == "composer.json")
                m_hasComposer = true;
        }
    }

    Accumulator &accumulatorFor(const std::string &anchor, bool isGit)
    {
        auto [found, created] = m_accumulators.try_emplace(anchor);
        if (created) {
            found->second.path = anchor;
            found->second.isGit = isGit;
        }
        return found->second;
    }

    // Some ancestor within the parent's project declares the Flutter SDK, and the folder marks one of the platform
    // ecosystems that such an app's platform folders carry.
    bool insideFlutterApp(const std::set<Ecosystem> &ecosystems, const std::string &anchor) const
    {
        const bool marksPlatform =
            std::ranges::any_of(ProjectDiscovery::flutterPlatformEcosystems(), [&](Ecosystem platform) {
                return ecosystems.contains(platform);
            });
        if (!marksPlatform)
            return false;
        for (std::size_t i = 0; i < m_depth; ++i) {
            const Context &ancestor = m_contexts[i];
            if (ancestor.isFlutter && (ancestor.path == anchor || PathUtil::isStrictlyInside(ancestor.path, anchor)))
                return true;
        }
        return false;
    }

    // True when some component of `relative` below `folder` is a mount point, or the candidate lies on another
    // device: such an artifact belongs to another volume and is left alone.
    bool crossesMount(const std::string &folder, std::string_view relative, const FileStat &candidate) const
    {
        if (static_cast<dev_t>(candidate.fileID.device) != m_rootDevice)
            return true;
        std::string prefix = folder;
        std::size_t start = 0;
        while (start < relative.size()) {
            std::size_t slash = relative.find('/', start);
            if (slash == std::string_view::npos)
                slash = relative.size();
            if (slash > start) {
                prefix = PathUtil::join(prefix, relative.substr(start, slash - start));
                const auto status = DirectoryReader::status(AT_FDCWD, prefix.c_str());
                if (status && isMountPoint(*status, m_rootDevice))
                    return true;
            }
            start = slash + 1;
        }
        return false;
    }

    void findArtifacts(const std::string &folder, Accumulator &accumulator)
    {
        const std::span<const Context> contexts(m_contexts.data(), m_depth);
        for (const Child *child : m_candidates) {
            const auto rules = RuleCatalog::rulesWithLeadingName(child->name);
            if (rules.empty())
                continue;
            if (child->kind() == FileKind::directory && child->status->device != m_rootDevice)
                continue; // another volume
            m_matched.clear();
            for (const CleanupRule *rule : rules) {
                std::string candidate = PathUtil::join(folder, rule->artifactPath);
                const bool overlaps = std::ranges::any_of(m_matched, [&](const std::string &matched) {
                    return candidate == matched || PathUtil::isStrictlyInside(candidate, matched)
                        || PathUtil::isStrictlyInside(matched, candidate);
                });
                if (overlaps)
                    continue;
                const auto markerDir = ProjectDiscovery::markerDirectory(*rule, contexts, accumulator.path);
                if (!markerDir)
                    continue;
                if (m_claimed.contains(candidate))
                    continue;
                if (!RuleMatcher::matches(*rule, *markerDir, candidate))
                    continue;
                const auto status = FileStat::lstat(candidate);
                if (!status || crossesMount(folder, rule->artifactPath, *status))
                    continue;
                accumulator.artifacts.push_back(
                    Artifact{candidate, rule->id, *markerDir, status->fileID, std::nullopt, std::nullopt, false});
                claim(candidate);
                if (m_onArtifactFound)
                    m_onArtifactFound(candidate);
                m_matched.push_back(std::move(candidate));
            }
        }
    }

    // Folders that tools own are claimed whether they exist or not; this runs after the artifact search, so a
    // reserved path never hides an artifact of the same folder.
    void claimReserved(const std::string &folder, const std::set<UnsupportedStack> &stacks, bool isUnity)
    {
        const auto reserve = [&](std::string_view relative) {
            claim(PathUtil::join(folder, relative));
        };
        if (m_hasVendor && m_hasGemfile)
            reserve("vendor/bundle");
        if (m_hasVendor && m_hasComposer)
            reserve("vendor");
        if (stacks.contains(UnsupportedStack::elixir)) {
            reserve("deps");
            reserve("_build");
        }
        if (stacks.contains(UnsupportedStack::go))
            reserve("vendor");
        if (stacks.contains(UnsupportedStack::terraform))
            reserve(".terraform");
        if (stacks.contains(UnsupportedStack::godot)) {
            reserve(".godot");
            reserve(".import");
        }
        if (isUnity) {
            reserve("Library");
            reserve("Temp");
        }
    }

    void visitFile(const std::string &folder, const std::string &name, const FileStat &stat, std::size_t level)
    {
        if (m_claimedNames.contains(name) && m_claimed.contains(PathUtil::join(folder, name)))
            return;
        popTo(level);
        if (m_depth == 0)
            return;
        Accumulator *accumulator = m_accumulatorOf[m_depth - 1];
        if (accumulator == nullptr)
            return;

        if (stat.linkCount >= 2 && !firstLinkMet(stat))
            return;
        accumulator->sourceBytes += stat.allocatedBytes;
        if (const std::vector<Ecosystem> *owners = ecosystemOwners(name)) {
            auto &byOwners = accumulator->sourceBytesByOwners;
            auto found = std::ranges::find(byOwners, owners, &ProjectDiscovery::SourceBytesByOwners::value_type::first);
            if (found == byOwners.end())
                byOwners.emplace_back(owners, stat.allocatedBytes);
            else
                found->second += stat.allocatedBytes;
        }
        const Date modified = Date::fromSecondsSince1970(stat.modified);
        if (!accumulator->lastModified || *accumulator->lastModified < modified)
            accumulator->lastModified = modified;
    }

    // True the first time one of a multiply-linked file's links is met. An identity is forgotten once all its links
    // were met, so the table holds only files with links still ahead (or outside the walk).
    bool firstLinkMet(const FileStat &stat)
    {
        auto [found, first] = m_linksAhead.try_emplace(stat.fileID, stat.linkCount - 1);
        if (first)
            return true;
        if (--found->second == 0)
            m_linksAhead.erase(found);
        return false;
    }

    const ProjectDiscovery &m_input;
    const ProjectDiscovery::ArtifactCallback &m_onArtifactFound;
    std::stop_token m_stop;
    std::uint64_t m_steps = 0;
    FileDescriptor m_root;
    int m_rootOpenError = 0;
    dev_t m_rootDevice = 0;

    // By level from the root: the listing of each folder on the current path, and the errno that kept it from being
    // listed (0 when listed). Slots above the current path keep their storage for reuse.
    std::deque<Level> m_levels;
    std::vector<int> m_listingErrors;

    // The context stack: slots below m_depth are live; slots above keep their strings' storage for reuse.
    std::vector<Context> m_contexts;
    std::vector<Accumulator *> m_accumulatorOf;
    std::size_t m_depth = 0;

    StringMap<Accumulator> m_accumulators; // references stay valid while it grows
    StringSet m_claimed;
    StringSet m_claimedNames; // last components of m_claimed, so most entries are cleared by one short hash
    std::unordered_map<FileID, std::uint64_t> m_linksAhead;
    std::int64_t m_directoriesVisited = 0;
    std::int64_t m_projectsFound = 0;
    std::int64_t m_unreadableCount = 0;
    std::vector<UnreadableFolder> m_unreadableFolders;

    // Of the folder being examined, reused from folder to folder: its entries that are not links, and their names.
    std::vector<const Child *> m_candidates;
    std::vector<std::string_view> m_names;
    std::vector<std::string> m_matched;
    bool m_holdsGit = false;
    bool m_hasVirtualEnvMarker = false;
    bool m_hasVendor = false;
    bool m_hasGemfile = false;
    bool m_hasComposer = false;
};

} // namespace

std::optional<ProjectDiscovery::Result> ProjectDiscoveryWalk::run(const ProjectDiscovery &discovery,
    const std::stop_token &stop,
    const ProjectDiscovery::ArtifactCallback &onArtifactFound)
{
    return Walk(discovery, onArtifactFound).run(stop);
}

} // namespace quarnel
