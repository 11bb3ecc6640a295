#include "core/base/FTSWalker.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/rules/RuleCatalog.h"
#include "core/rules/RuleMatcher.h"
#include "core/scan/LocationPolicy.h"
#include "core/scan/ProjectDiscovery.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// The walk of one root: the folder and file steps and the state they share (contexts, accumulators, claims).

namespace quarnel
{

namespace
{

constexpr std::uint64_t cancellationInterval = 512;
constexpr std::int64_t progressInterval = 64;

using Context = ProjectDiscovery::Context;
using Accumulator = ProjectDiscovery::Accumulator;

FileKind kindOf(const FTSENT *entry)
{
    if (entry->fts_statp == nullptr || entry->fts_info == FTS_NS || entry->fts_info == FTS_NSOK)
        return FileKind::other;
    return fileKindOf(entry->fts_statp->st_mode);
}

std::string_view nameOf(const FTSENT *entry)
{
    return {entry->fts_name, entry->fts_namelen};
}

std::string_view pathOf(const FTSENT *entry)
{
    return {entry->fts_path, entry->fts_pathlen};
}

// The cheap part of the app-bundle test, so that the disk is asked only about names ending in ".app".
bool mayBeAppBundle(std::string_view name)
{
    if (name.size() < 5)
        return false;
    const std::string_view suffix = name.substr(name.size() - 4);
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'a' && (suffix[2] | 0x20) == 'p' && (suffix[3] | 0x20) == 'p';
}

class Walk
{
public:
    Walk(const ProjectDiscovery &input, FTSWalker &walker, const ProjectDiscovery::ArtifactCallback &onArtifactFound)
        : m_input(input)
        , m_walker(walker)
        , m_onArtifactFound(onArtifactFound)
    {
    }

    std::optional<ProjectDiscovery::Result> run(const std::stop_token &stop)
    {
        std::uint64_t entriesRead = 0;
        while (FTSENT *entry = m_walker.read()) {
            if (++entriesRead == cancellationInterval) {
                entriesRead = 0;
                if (stop.stop_requested())
                    return std::nullopt;
            }
            switch (entry->fts_info) {
            case FTS_D:
                visitFolder(entry);
                break;
            case FTS_DNR:
            case FTS_ERR:
            case FTS_NS:
                noteUnreadable(entry);
                break;
            case FTS_F:
                visitFile(entry);
                break;
            default: // post-order visits, links, cycles, FIFOs, sockets, devices
                break;
            }
        }
        // A walk that stopped early is no complete walk: the folder it was reading when it stopped is unreadable.
        if (m_walker.error() != 0) {
            ++m_unreadableCount;
            recordUnreadableFolder(m_lastListed.empty() ? m_input.root : m_lastListed, m_walker.error());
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
    void popTo(std::size_t depth) { m_depth = std::min(m_depth, depth); }

    void skip(FTSENT *entry) { m_walker.skip(entry); }

    void noteUnreadable(const FTSENT *entry)
    {
        ++m_unreadableCount;
        if (kindOf(entry) == FileKind::directory || isFolderTooDeep(entry))
            recordUnreadableFolder(pathOf(entry), entry->fts_errno);
    }

    // An entry whose path is longer than the system takes has no status from the walk; asked relative to its
    // parent (whose path still fits), it tells whether it is a folder, so a project down there is named.
    static bool isFolderTooDeep(const FTSENT *entry)
    {
        if (entry->fts_info != FTS_NS || entry->fts_errno != ENAMETOOLONG || entry->fts_level < 1)
            return false;
        const std::string_view path = pathOf(entry);
        const std::string_view name = nameOf(entry);
        if (path.size() <= name.size() || !path.ends_with(name))
            return false;
        const std::string parent(path.substr(0, path.size() - name.size() - 1));
        const int fd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;

        struct stat status {
        };

        const bool folder =
            ::fstatat(fd, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        ::close(fd);
        return folder;
    }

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

    void visitFolder(FTSENT *entry)
    {
        const auto level = static_cast<std::size_t>(entry->fts_level);
        popTo(level);
        if (level == 0 && entry->fts_statp != nullptr)
            m_rootDevice = entry->fts_statp->st_dev;
        // Another volume or a bind mount: the walker does not enter it, and nothing of it is looked at.
        if (FTSWalker::isMountPoint(entry))
            return;
        const std::string_view name = nameOf(entry);
        const std::string_view path = pathOf(entry);
        if (ProjectDiscovery::isIgnored(path, m_input.ignoredPaths)) {
            skip(entry);
            return;
        }
        if (level >= 1 && isSkippedBelowRoot(name, path)) {
            skip(entry);
            return;
        }
        if (!isValidUTF8(level == 0 ? path : name)) {
            ++m_unreadableCount;
            recordUnreadableFolder(path, EILSEQ);
            skip(entry);
            return;
        }

        if (m_contexts.size() <= m_depth) {
            m_contexts.resize(m_depth + 1);
            m_accumulatorOf.resize(m_depth + 1);
        }
        // The context slot is written in place and kept only once the folder is examined. The path is copied before
        // listing: listing may move the walker's path buffer.
        Context &context = m_contexts[m_depth];
        context.path.assign(path);
        const std::string &folder = context.path;

        listChildren();
        m_lastListed = folder;
        if (level >= 1 && m_hasVirtualEnvMarker) {
            skip(entry); // a virtual environment is never walked, whatever it holds
            return;
        }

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
            return;
        const bool wasProject = accumulator->isProject();
        accumulator->ecosystems.insert(detected.ecosystems.begin(), detected.ecosystems.end());
        accumulator->unsupportedStacks.insert(detected.stacks.begin(), detected.stacks.end());
        if (isFlutter)
            accumulator->usesFlutter = true;
        if (!wasProject && accumulator->isProject())
            ++m_projectsFound;

        findArtifacts(folder, *accumulator);
        claimReserved(folder, detected.stacks, isUnity);
    }

    // Lists the folder just read, once: the names of its entries that are not symbolic links, and the flags that
    // the other steps test.
    void listChildren()
    {
        m_children.clear();
        m_names.clear();
        m_holdsGit = false;
        m_hasVirtualEnvMarker = false;
        m_hasVendor = m_hasGemfile = m_hasComposer = false;
        for (FTSENT *child = m_walker.childEntries(); child != nullptr; child = child->fts_link) {
            const std::string_view name = nameOf(child);
            const FileKind kind = kindOf(child);
            if (name == ".git" && (kind == FileKind::directory || kind == FileKind::regularFile))
                m_holdsGit = true;
            if (kind == FileKind::symlink)
                continue;
            m_children.push_back(child);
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
                if (isMountRoot(prefix.c_str()))
                    return true;
            }
            start = slash + 1;
        }
        return false;
    }

    void findArtifacts(const std::string &folder, Accumulator &accumulator)
    {
        const std::span<const Context> contexts(m_contexts.data(), m_depth);
        for (const FTSENT *child : m_children) {
            const auto rules = RuleCatalog::rulesWithLeadingName(nameOf(child));
            if (rules.empty())
                continue;
            if (child->fts_statp != nullptr && kindOf(child) == FileKind::directory
                && child->fts_statp->st_dev != m_rootDevice)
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

    void visitFile(const FTSENT *entry)
    {
        const std::string_view name = nameOf(entry);
        if (isClaimed(name, pathOf(entry)))
            return;
        popTo(static_cast<std::size_t>(entry->fts_level));
        if (m_depth == 0 || entry->fts_statp == nullptr)
            return;
        Accumulator *accumulator = m_accumulatorOf[m_depth - 1];
        if (accumulator == nullptr)
            return;

        const FileStat stat = FileStat::from(*entry->fts_statp);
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
    FTSWalker &m_walker;
    const ProjectDiscovery::ArtifactCallback &m_onArtifactFound;
    dev_t m_rootDevice = 0;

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
    std::string m_lastListed; // the folder whose entries were listed last

    // The listing of the folder being examined, reused from folder to folder.
    std::vector<FTSENT *> m_children;
    std::vector<std::string_view> m_names;
    std::vector<std::string> m_matched;
    bool m_holdsGit = false;
    bool m_hasVirtualEnvMarker = false;
    bool m_hasVendor = false;
    bool m_hasGemfile = false;
    bool m_hasComposer = false;
};

} // namespace

std::optional<ProjectDiscovery::Result> ProjectDiscovery::run(
    std::stop_token stop, const ArtifactCallback &onArtifactFound) const
{
    const auto walker = FTSWalker::open(root);
    if (!walker)
        return Result{{}, 0, 1, {}};
    return Walk(*this, *walker, onArtifactFound).run(stop);
}

} // namespace quarnel
