#include "core/scan/ProjectDiscoveryWalk.h"

#include "core/base/DirectoryReader.h"
#include "core/base/Environment.h"
#include "core/base/FileIO.h"
#include "core/base/FileStat.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/git/GitRepository.h"
#include "core/rules/RuleCatalog.h"
#include "core/rules/RuleMatcher.h"
#include "core/scan/DiskWaits.h"
#include "core/scan/FolderReadAhead.h"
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

using Child = ListedEntry;

// The last components of every path a folder may claim below itself (the rules' artifact paths and the folders that
// tools own): a folder of any other name is never claimed, so the walk enters it unless it is skipped for itself.
const StringSet &claimableNames()
{
    static const StringSet names = [] {
        StringSet all = {"bundle", "vendor", "deps", "_build", ".terraform", ".godot", ".import", "Library", "Temp"};
        for (const CleanupRule &rule : RuleCatalog::all())
            all.insert(std::string(PathUtil::lastComponent(rule.artifactPath)));
        return all;
    }();
    return names;
}

// Into `names`, the names of the entries the rule matcher would see in the folder: no symbolic links, no entries
// without a status. False when an entry's path is too long to have been examined: the matcher reads the folder itself.
bool markerNamesOf(const std::vector<Child> &children, std::vector<std::string_view> &names)
{
    names.clear();
    for (const Child &child : children) {
        if (child.error == ENAMETOOLONG)
            return false;
        if (child.status && child.kind() != FileKind::symlink)
            names.push_back(child.name);
    }
    return true;
}

// One of the artifacts already found for an entry is `candidate`, lies inside it or holds it.
bool overlapsAny(const std::string &candidate, const std::vector<std::string> &found)
{
    return std::ranges::any_of(found, [&](const std::string &artifact) {
        return candidate == artifact || PathUtil::isStrictlyInside(candidate, artifact)
            || PathUtil::isStrictlyInside(artifact, candidate);
    });
}

bool holdsVirtualEnvMarker(const std::vector<Child> &children)
{
    return std::ranges::any_of(children, [](const Child &child) {
        return child.name == "pyvenv.cfg" && child.kind() != FileKind::symlink;
    });
}

class Walk
{
public:
    Walk(const ProjectDiscovery &input, const ProjectDiscovery::ArtifactCallback &onArtifactFound)
        : m_input(input)
        , m_onArtifactFound(onArtifactFound)
    {
    }

    // The read-ahead's helpers list folders below the open root: they are stopped and joined before it is closed.
    ~Walk() { m_readAhead.reset(); }

    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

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
            m_readAhead.emplace(
                m_root.get(),
                m_rootOpenError,
                root,
                [this](const std::string &path,
                    std::size_t level,
                    const std::vector<Child> &children,
                    std::vector<std::size_t> &chosen) {
                    chooseAhead(path, level, children, chosen);
                },
                [this](const std::string &path, FolderReadAhead::Listing &listing, std::function<void()> &later) {
                    prepareVerdicts(path, listing);
                    if (m_input.diskWaits != nullptr && m_input.diskWaits->waiting())
                        later = readAhead(path, listing);
                },
                helperCount(),
                m_input.diskWaits,
                extraHelperCount());
            if (!walkFolder(root, root, 0, nullptr))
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
    // On a warm cache a few helpers keep the walk supplied, and more only take the cores from the threads that
    // measure what it finds; while the reads wait for the disk, more keep reads in flight, up to where they only
    // contend for the disk's locks.
    static constexpr std::size_t automaticThreads = 4;
    static constexpr std::size_t automaticThreadLimit = 16;

    std::size_t helperCount() const
    {
        const std::size_t threads =
            m_input.threads != 0 ? m_input.threads : std::min(Environment::availableCores(), automaticThreads);
        return threads - 1;
    }

    unsigned extraHelperCount() const
    {
        return m_input.threads != 0 ? 0u : static_cast<unsigned>(automaticThreadLimit - helperCount() - 1);
    }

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

    // The entries of a folder that an examined folder passes on to its children's steps.
    struct Level {
        FolderReadAhead::Listing listing;
        // The entry names the rule matcher takes for it, made when first asked.
        std::vector<std::string_view> markerNames;
        bool markerNamesMade = false;
        bool markerNamesUsable = false;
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

    // Examines the folder at `path` (level 0 is the root; `ahead` when it is read ahead) and walks what it holds.
    // False when a stop was requested.
    bool walkFolder(const std::string &path,
        std::string_view name,
        std::size_t level,
        const std::shared_ptr<FolderReadAhead::Pending> &ahead)
    {
        if (!tick())
            return false;
        const bool entered = visitFolder(path, name, level, ahead);
        if (entered) {
            // Deeper levels may be added meanwhile; the deque keeps this level's listing where it is.
            const FolderReadAhead::Listing &listing = m_levels[level].listing;
            for (std::size_t i = 0; i < listing.entries.size(); ++i) {
                if (!walkChild(path, listing.entries[i], level + 1, i, listing.aheadAt(i)))
                    return false;
            }
        }
        if (m_levels.size() > level)
            m_readAhead->release(m_levels[level].listing);
        if (const int error = m_listingErrors[level]; error != 0) {
            ++m_unreadableCount;
            recordUnreadableFolder(path, error);
        }
        return tick();
    }

    bool walkChild(const std::string &folder,
        const Child &child,
        std::size_t level,
        std::size_t index,
        const std::shared_ptr<FolderReadAhead::Pending> &ahead)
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
            m_order.resize(level - 1);
            m_order.push_back(static_cast<std::uint32_t>(index));
            return walkFolder(PathUtil::join(folder, child.name), child.name, level, ahead);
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

    // True when the folder's children are to be walked: the folder is admitted, listed, counted, told what it
    // marks, anchored to its project, and added to that project with its artifacts.
    bool visitFolder(const std::string &path,
        std::string_view name,
        std::size_t level,
        const std::shared_ptr<FolderReadAhead::Pending> &ahead)
    {
        popTo(level);
        prepareLevel(level);
        if (!isAdmitted(path, name, level))
            return false;

        // The context slot is written in place and kept only once the folder is examined.
        Context &context = m_contexts[m_depth];
        context.path.assign(path);
        const std::string &folder = context.path;

        const FolderReadAhead::Listing &listing = takeListing(folder, level, ahead);
        if (level >= 1 && m_hasVirtualEnvMarker)
            return false; // a virtual environment is never walked, whatever it holds
        countVisit(folder);

        FolderMarkers markers = markersOf(folder);
        const Anchoring anchoring = anchor(folder, markers.detected);
        context.ecosystems = markers.detected.ecosystems;
        if (anchoring.accumulator != nullptr)
            context.anchor = anchoring.accumulator->path;
        else
            context.anchor.reset();
        context.anchorIsGit = anchoring.isGit;
        context.isFlutter = markers.isFlutter;
        m_accumulatorOf[m_depth] = anchoring.accumulator;
        ++m_depth;

        if (anchoring.accumulator != nullptr)
            addToProject(*anchoring.accumulator, folder, listing, markers);
        return true;
    }

    // Makes room for the folder's level and for a context below the current depth.
    void prepareLevel(std::size_t level)
    {
        if (m_levels.size() <= level) {
            m_levels.resize(level + 1);
            m_listingErrors.resize(level + 1);
        }
        m_listingErrors[level] = 0;
        if (m_contexts.size() <= m_depth) {
            m_contexts.resize(m_depth + 1);
            m_accumulatorOf.resize(m_depth + 1);
        }
    }

    // The tests that keep a folder out before it is listed; a name that is not valid UTF-8 is also unreadable.
    bool isAdmitted(const std::string &path, std::string_view name, std::size_t level)
    {
        if (ProjectDiscovery::isIgnored(path, m_input.ignoredPaths))
            return false;
        if (level >= 1 && isSkippedBelowRoot(name, path))
            return false;
        if (!isValidUTF8(level == 0 ? std::string_view(path) : name)) {
            ++m_unreadableCount;
            recordUnreadableFolder(path, EILSEQ);
            return false;
        }
        return true;
    }

    // The folder's listing at its level, read ahead or read now, with its entries noted for the other steps.
    const FolderReadAhead::Listing &takeListing(
        const std::string &folder, std::size_t level, const std::shared_ptr<FolderReadAhead::Pending> &ahead)
    {
        FolderReadAhead::Listing &listing = m_levels[level].listing;
        m_readAhead->take(ahead, folder, std::span<const std::uint32_t>(m_order.data(), level), listing);
        m_levels[level].markerNamesMade = false;
        m_listingErrors[level] = listing.error;
        noteChildren(listing.entries);
        return listing;
    }

    void countVisit(const std::string &folder)
    {
        ++m_directoriesVisited;
        if (m_directoriesVisited % progressInterval == 0 && m_input.onProgress)
            m_input.onProgress(m_directoriesVisited, m_projectsFound, folder);
    }

    // What the folder's own entries mark, after the Unity adjustment.
    struct FolderMarkers {
        MarkerDetection detected;
        bool isUnity = false;
        // Its "pubspec.yaml" declares the Flutter SDK.
        bool isFlutter = false;
    };

    FolderMarkers markersOf(const std::string &folder) const
    {
        FolderMarkers markers;
        markers.detected = detectMarkers(std::span<const std::string_view>(m_names));
        std::set<Ecosystem> &ecosystems = markers.detected.ecosystems;
        if (ecosystems.contains(Ecosystem::unity)) {
            markers.isUnity = ProjectDiscovery::isUnityProject(folder);
            ecosystems.erase(markers.isUnity ? Ecosystem::dotnet : Ecosystem::unity);
        }
        markers.isFlutter = ecosystems.contains(Ecosystem::dart)
            && ProjectDiscovery::pubspecUsesFlutter(PathUtil::join(folder, "pubspec.yaml"));
        return markers;
    }

    // The project a folder belongs to, and whether it is anchored at a folder holding ".git".
    struct Anchoring {
        Accumulator *accumulator = nullptr;
        bool isGit = false;
    };

    // A folder holding ".git" anchors a project of its own (also inside another); any other folder inside a project
    // belongs to it (the platform folders of a Flutter app adding none of their ecosystems); outside, a folder that
    // marks anything anchors a new one. `ecosystems` loses what the Flutter app's platform folders do not add.
    Anchoring anchor(const std::string &folder, MarkerDetection &detected)
    {
        if (m_holdsGit)
            return Anchoring{&accumulatorFor(folder, true), true};
        const Context *parent = m_depth > 0 ? &m_contexts[m_depth - 1] : nullptr;
        if (parent != nullptr && parent->anchor) {
            if (insideFlutterApp(detected.ecosystems, *parent->anchor)) {
                for (Ecosystem platform : ProjectDiscovery::flutterPlatformEcosystems())
                    detected.ecosystems.erase(platform);
            }
            return Anchoring{m_accumulatorOf[m_depth - 1], parent->anchorIsGit};
        }
        if (!detected.ecosystems.empty() || !detected.stacks.empty())
            return Anchoring{&accumulatorFor(folder, false), false};
        return Anchoring{};
    }

    // Adds what the folder marks to its project, then looks for artifacts among its entries.
    void addToProject(Accumulator &accumulator,
        const std::string &folder,
        const FolderReadAhead::Listing &listing,
        const FolderMarkers &markers)
    {
        const bool wasProject = accumulator.isProject();
        accumulator.ecosystems.insert(markers.detected.ecosystems.begin(), markers.detected.ecosystems.end());
        accumulator.unsupportedStacks.insert(markers.detected.stacks.begin(), markers.detected.stacks.end());
        if (markers.isFlutter)
            accumulator.usesFlutter = true;
        if (!wasProject && accumulator.isProject())
            ++m_projectsFound;

        findArtifacts(folder, listing, accumulator);
        claimReserved(folder, markers.detected.stacks, markers.isUnity);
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

    // Cold, the walk waited in turn for the reads it makes itself beside the listings: each repository's Git files
    // as its project ended, each "pubspec.yaml" as its folder was examined, and the contents of each candidate whose
    // rule looks for its marker in a folder above (the helpers answer the others in advance). Made first by the
    // helper that listed the folder, once the walk has that listing, they come from memory when the walk makes them.
    // Nothing read here is kept; on a warm cache they would only be made twice.
    static std::function<void()> readAhead(const std::string &folder, const FolderReadAhead::Listing &listing)
    {
        bool hasGit = false;
        bool hasPubspec = false;
        std::vector<std::pair<const Validator *, std::string>> candidates;
        for (const ListedEntry &entry : listing.entries) {
            if (entry.name == ".git")
                hasGit = true;
            else if (entry.name == "pubspec.yaml")
                hasPubspec = true;
            if (entry.kind() == FileKind::symlink)
                continue;
            for (const CleanupRule *rule : RuleCatalog::rulesWithLeadingName(entry.name)) {
                if (rule->markers.kind == MarkerScope::Kind::ancestor)
                    candidates.emplace_back(&rule->validator, PathUtil::join(folder, rule->artifactPath));
            }
        }
        if (!hasGit && !hasPubspec && candidates.empty())
            return {};
        return [folder, hasGit, hasPubspec, candidates = std::move(candidates)] {
            for (const auto &[validator, candidate] : candidates)
                (void)validator->evaluate(candidate);
            if (hasPubspec)
                (void)ProjectDiscovery::pubspecUsesFlutter(PathUtil::join(folder, "pubspec.yaml"));
            if (!hasGit)
                return;
            if (const auto repository = GitRepository::discover(folder))
                (void)repository->lastActivity();
        };
    }

    // The helpers' part of `findArtifacts`: the verdicts on candidates whose marker folder is `folder` itself, in
    // the order `findArtifacts` asks for them as far as it can be known without the claims (the walk asks the rest
    // itself).
    void prepareVerdicts(const std::string &folder, FolderReadAhead::Listing &listing) const
    {
        std::vector<std::string> matched;
        std::vector<std::string_view> names;
        const bool namesUsable = markerNamesOf(listing.entries, names);
        for (std::size_t i = 0; i < listing.entries.size(); ++i) {
            const Child &child = listing.entries[i];
            if (child.kind() == FileKind::symlink)
                continue;
            const auto rules = RuleCatalog::rulesWithLeadingName(child.name);
            if (rules.empty())
                continue;
            if (child.kind() == FileKind::directory && child.status->device != m_rootDevice)
                continue;
            matched.clear();
            for (const CleanupRule *rule : rules) {
                if (rule->markers.kind != MarkerScope::Kind::sameDirectory)
                    continue;
                std::string candidate = PathUtil::join(folder, rule->artifactPath);
                if (overlapsAny(candidate, matched))
                    continue;
                const bool matches = namesUsable ? RuleMatcher::matches(*rule, folder, candidate, names)
                                                 : RuleMatcher::matches(*rule, folder, candidate);
                listing.verdicts.push_back(FolderReadAhead::Verdict{i, rule, matches});
                if (matches)
                    matched.push_back(std::move(candidate));
            }
        }
    }

    // `RuleMatcher::matches` for a candidate in the folder at the top of the path, answered by a helper in advance
    // where it could be, and told the marker folder's entries where the walk holds its listing.
    bool matches(std::size_t entry, const CleanupRule &rule, const std::string &markerDir, const std::string &candidate)
    {
        const std::size_t top = m_depth - 1;
        if (markerDir == m_contexts[top].path) {
            for (const FolderReadAhead::Verdict &verdict : m_levels[top].listing.verdicts) {
                if (verdict.entry == entry && verdict.rule == &rule)
                    return verdict.matches;
            }
        }
        // The folders on the path are listed at the levels of their contexts.
        for (std::size_t level = m_depth; level-- > 0;) {
            if (m_contexts[level].path != markerDir)
                continue;
            Level &marker = m_levels[level];
            if (!marker.markerNamesMade) {
                marker.markerNamesUsable = markerNamesOf(marker.listing.entries, marker.markerNames);
                marker.markerNamesMade = true;
            }
            if (marker.markerNamesUsable)
                return RuleMatcher::matches(rule, markerDir, candidate, marker.markerNames);
            break;
        }
        return RuleMatcher::matches(rule, markerDir, candidate);
    }

    void findArtifacts(const std::string &folder, const FolderReadAhead::Listing &listing, Accumulator &accumulator)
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
                if (overlapsAny(candidate, m_matched))
                    continue;
                const auto markerDir = ProjectDiscovery::markerDirectory(*rule, contexts, accumulator.path);
                if (!markerDir)
                    continue;
                if (m_claimed.contains(candidate))
                    continue;
                if (!matches(static_cast<std::size_t>(child - listing.entries.data()), *rule, *markerDir, candidate))
                    continue;
                const auto status = FileStat::lstat(candidate);
                if (!status || crossesMount(folder, rule->artifactPath, *status))
                    continue;
                accumulator.artifacts.push_back(Artifact{candidate,
                    rule->id,
                    *markerDir,
                    status->fileID,
                    std::nullopt,
                    std::nullopt,
                    false,
                    RuleSlot::of(rule)});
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

    // The subfolders that this walk enters whatever it meets before them: every test of `walkChild` and
    // `visitFolder` that keeps a folder out, short of claims, which only ever name folders of `claimableNames`.
    void chooseAhead(const std::string &path,
        std::size_t level,
        const std::vector<Child> &children,
        std::vector<std::size_t> &chosen) const
    {
        if (level >= 1 && holdsVirtualEnvMarker(children))
            return;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Child &child = children[i];
            if (!child.status || child.status->stat.kind != FileKind::directory)
                continue;
            if (isMountPoint(*child.status, m_rootDevice) || claimableNames().contains(child.name))
                continue;
            if (!isValidUTF8(child.name))
                continue;
            const std::string childPath = PathUtil::join(path, child.name);
            if (ProjectDiscovery::isIgnored(childPath, m_input.ignoredPaths))
                continue;
            if (std::ranges::find(m_input.excludedPaths, childPath) != m_input.excludedPaths.end())
                continue;
            if (ProjectDiscovery::skippedDirectoryNames().contains(child.name))
                continue;
            if (mayBeAppBundle(child.name) && LocationPolicy::isAppBundle(childPath))
                continue;
            chosen.push_back(i);
        }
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
    std::optional<FolderReadAhead> m_readAhead;
    // The index of each folder on the current path among its parent's entries.
    std::vector<std::uint32_t> m_order;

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
