#include "core/scan/ProjectDiscoveryWalk.h"

#include "core/base/DirectoryReader.h"
#include "core/base/Environment.h"
#include "core/base/FileIO.h"
#include "core/base/FileStat.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/rules/RuleCatalog.h"
#include "core/rules/RuleMatcher.h"
#include "core/scan/FolderReadAhead.h"
#include "core/scan/LocationPolicy.h"

#include <queue>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <variant>

namespace quarnel
{

namespace
{

constexpr std::uint64_t cancellationInterval = 512;
constexpr std::int64_t progressInterval = 64;

using Context = ProjectDiscovery::Context;
using Accumulator = ProjectDiscovery::Accumulator;
using Child = ListedEntry;

// The cheap part of the app-bundle test, so that the disk is asked only about names ending in ".app".
bool mayBeAppBundle(std::string_view name)
{
    if (name.size() < 5)
        return false;
    const std::string_view suffix = name.substr(name.size() - 4);
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'a' && (suffix[2] | 0x20) == 'p' && (suffix[3] | 0x20) == 'p';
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

UnreadableFolder unreadableFolder(std::string_view path, int error)
{
    std::string shown = isValidUTF8(path) ? std::string(path) : replacingInvalidUTF8(path);
    return UnreadableFolder{std::move(shown), static_cast<std::int32_t>(error)};
}

// An examined folder as the folders below it see it.
struct Chain {
    Context context;
    // For a folder that marks an ecosystem (only such a folder is the marker folder of a candidate below it): the
    // names the rule matcher takes for it, usable unless an entry's path was too long.
    std::vector<std::string> markerNames;
    std::vector<std::string_view> markerViews;
    bool markerNamesUsable = false;
    std::shared_ptr<const Chain> parent;
};

struct Node;

// A multiply-linked file: its bytes count at the link the one-thread walk meets first.
struct LinkedFile {
    FileStat stat;
    const std::vector<Ecosystem> *owners = nullptr;
};

// What the one-thread walk meets after `ticks` more steps, in the folder's entry order.
struct Step {
    std::uint32_t ticks = 0;
    std::variant<std::shared_ptr<Node>, UnreadableFolder, LinkedFile> what;
};

// One folder the walk enters, examined by whichever thread takes it, and replayed by the walking thread in the
// order of a walk on one thread.
struct Node {
    enum class State {
        queued, // waiting for a thread (or for the walk, which may take it over)
        examining, // a helper examines it
        examined, // waiting for the walk
        taken, // the walk has it, or examines it itself
    };

    enum class Anchoring {
        none,
        inherited, // the parent's project
        own, // a project anchored here
    };

    std::string path;
    std::vector<std::uint32_t> order; // the index of each folder on the way among its parent's entries
    std::shared_ptr<const Chain> parent; // null for the root
    std::vector<std::string> claims; // claimed paths below this folder, made by the folders above it
    State state = State::queued;

    // What examining it found; `steps` holds its subfolders to examine next.
    bool virtualEnv = false;
    int listingError = 0;
    std::size_t entries = 0;
    std::int64_t unreadableCount = 0;
    Anchoring anchoring = Anchoring::none;
    bool anchorIsGit = false;
    std::set<Ecosystem> ecosystems;
    std::set<UnsupportedStack> stacks;
    bool isFlutter = false;
    std::vector<Artifact> artifacts;
    std::int64_t sourceBytes = 0;
    ProjectDiscovery::SourceBytesByOwners sourceBytesByOwners;
    std::optional<double> lastModified;
    std::vector<Step> steps;
    std::uint32_t ticksAfter = 0;

    std::size_t level() const { return order.size(); }
};

bool isLater(const std::shared_ptr<Node> &a, const std::shared_ptr<Node> &b)
{
    return a->order > b->order; // the top of the queue is the folder the walk meets first
}

class Walk
{
public:
    Walk(const ProjectDiscovery &input, const ProjectDiscovery::ArtifactCallback &onArtifactFound)
        : m_input(input)
        , m_onArtifactFound(onArtifactFound)
        , m_queue(isLater)
    {
    }

    // The helpers read below the open root: they are stopped and joined before it is closed.
    ~Walk()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_work.notify_all();
        for (std::thread &helper : m_helpers)
            helper.join();
    }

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
            if (!walkRoot())
                return std::nullopt;
        } else if (!tick()) {
            return std::nullopt; // a file or a link as the root: nothing to walk
        }

        ProjectDiscovery::Result result;
        result.projects = makeProjects();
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
    // Beyond a few helpers the walk itself is the limit: more only contend for the disk's locks.
    static constexpr std::size_t automaticThreadLimit = 16;
    // Entries of the folders examined ahead and not yet replayed: what an examined folder keeps of them is a step
    // per subfolder, unreadable entry or multiply-linked file, so the window costs a few MiB at most.
    static constexpr std::size_t heldEntryLimit = 65536;
    // Once the limit is reached, the helpers rest until the walk has replayed the held folders down to this.
    static constexpr std::size_t resumeEntryLimit = heldEntryLimit * 3 / 4;

    std::size_t helperCount() const
    {
        const std::size_t threads =
            m_input.threads != 0 ? m_input.threads : std::min(Environment::availableCores(), automaticThreadLimit);
        return threads - 1;
    }

    // The projects of the walk, made on as many threads as it examined folders on: cold, each repository's Git
    // reads wait for the disk. Only once the walk has ended, so that every artifact was offered before.
    std::vector<Project> makeProjects() const
    {
        std::vector<const Accumulator *> found;
        for (const auto &[anchor, accumulator] : m_accumulators) {
            if (accumulator.isProject())
                found.push_back(&accumulator);
        }
        std::vector<Project> projects(found.size());
        std::atomic<std::size_t> next = 0;
        std::mutex failureMutex;
        std::exception_ptr failure;
        const auto make = [&] {
            try {
                for (std::size_t i = next++; i < found.size(); i = next++)
                    projects[i] = ProjectDiscovery::makeProject(*found[i], m_input.root);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                next = found.size();
            }
        };
        {
            std::vector<std::jthread> threads;
            try {
                for (std::size_t i = std::min(m_helpers.size(), found.size() / 2); i > 0; --i)
                    threads.emplace_back(make);
            } catch (const std::system_error &) {
                // Fewer threads: this one makes what they leave.
            }
            make();
        }
        if (failure)
            std::rethrow_exception(failure);
        return projects;
    }

    bool walkRoot()
    {
        const std::string &root = m_input.root;
        if (ProjectDiscovery::isIgnored(root, m_input.ignoredPaths))
            return tick() && tick();
        if (!isValidUTF8(root)) {
            ++m_unreadableCount;
            m_unreadableFolders.push_back(unreadableFolder(root, EILSEQ));
            return tick() && tick();
        }
        try {
            for (std::size_t i = helperCount(); i > 0; --i)
                m_helpers.emplace_back([this] {
                    help();
                });
        } catch (const std::system_error &) {
            // Fewer helpers: the walk examines what they leave.
        }
        auto node = std::make_shared<Node>();
        node->path = root;
        return replay(node, nullptr);
    }

    // `n` steps of the walk: every entry is one, a folder one more once it is left. False when a stop was requested;
    // asked every 512 steps, at the same steps as a walk on one thread.
    bool tick(std::uint64_t n = 1)
    {
        m_steps += n;
        if (m_steps < cancellationInterval)
            return true;
        m_steps %= cancellationInterval;
        return !m_stop.stop_requested();
    }

    // Replays what the folder holds, in the order of a walk on one thread. False when a stop was requested.
    bool replay(const std::shared_ptr<Node> &node, Accumulator *parentAccumulator)
    {
        if (!tick())
            return false;
        take(node);
        if (node->virtualEnv)
            return tick(node->ticksAfter);

        ++m_directoriesVisited;
        if (m_directoriesVisited % progressInterval == 0 && m_input.onProgress)
            m_input.onProgress(m_directoriesVisited, m_projectsFound, node->path);

        Accumulator *accumulator = nullptr;
        if (node->anchoring == Node::Anchoring::own)
            accumulator = &accumulatorFor(node->path, node->anchorIsGit);
        else if (node->anchoring == Node::Anchoring::inherited)
            accumulator = parentAccumulator;
        if (accumulator != nullptr)
            addToProject(*node, *accumulator);
        m_unreadableCount += node->unreadableCount;

        for (Step &step : node->steps) {
            if (!tick(step.ticks))
                return false;
            if (auto *child = std::get_if<std::shared_ptr<Node>>(&step.what)) {
                if (!replay(*child, accumulator))
                    return false;
                child->reset(); // what it held is no longer needed
            } else if (auto *unreadable = std::get_if<UnreadableFolder>(&step.what)) {
                m_unreadableFolders.push_back(std::move(*unreadable));
            } else if (auto *linked = std::get_if<LinkedFile>(&step.what)) {
                if (accumulator != nullptr && firstLinkMet(linked->stat))
                    addFile(*accumulator, linked->stat.allocatedBytes, linked->owners, linked->stat.modified);
            }
        }
        if (node->listingError != 0) {
            ++m_unreadableCount;
            m_unreadableFolders.push_back(unreadableFolder(node->path, node->listingError));
        }
        return tick(node->ticksAfter);
    }

    void addToProject(const Node &node, Accumulator &accumulator)
    {
        const bool wasProject = accumulator.isProject();
        accumulator.ecosystems.insert(node.ecosystems.begin(), node.ecosystems.end());
        accumulator.unsupportedStacks.insert(node.stacks.begin(), node.stacks.end());
        if (node.isFlutter)
            accumulator.usesFlutter = true;
        if (!wasProject && accumulator.isProject())
            ++m_projectsFound;
        for (const Artifact &artifact : node.artifacts) {
            accumulator.artifacts.push_back(artifact);
            if (m_onArtifactFound)
                m_onArtifactFound(artifact.path);
        }
        accumulator.sourceBytes += node.sourceBytes;
        for (const auto &[owners, bytes] : node.sourceBytesByOwners)
            addOwnedBytes(accumulator.sourceBytesByOwners, owners, bytes);
        if (node.lastModified)
            noteModified(accumulator, *node.lastModified);
    }

    static void addOwnedBytes(
        ProjectDiscovery::SourceBytesByOwners &byOwners, const std::vector<Ecosystem> *owners, std::int64_t bytes)
    {
        auto found = std::ranges::find(byOwners, owners, &ProjectDiscovery::SourceBytesByOwners::value_type::first);
        if (found == byOwners.end())
            byOwners.emplace_back(owners, bytes);
        else
            found->second += bytes;
    }

    static void noteModified(Accumulator &accumulator, double seconds)
    {
        const Date modified = Date::fromSecondsSince1970(seconds);
        if (!accumulator.lastModified || *accumulator.lastModified < modified)
            accumulator.lastModified = modified;
    }

    static void addFile(
        Accumulator &accumulator, std::int64_t bytes, const std::vector<Ecosystem> *owners, double modified)
    {
        accumulator.sourceBytes += bytes;
        if (owners != nullptr)
            addOwnedBytes(accumulator.sourceBytesByOwners, owners, bytes);
        noteModified(accumulator, modified);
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

    // On the walking thread: the folder examined, by a helper (waiting for it) or now.
    void take(const std::shared_ptr<Node> &node)
    {
        if (m_helpers.empty()) {
            examine(*node);
            return;
        }
        std::unique_lock lock(m_mutex);
        while (node->state == Node::State::examining) {
            // Rather than wait idle, examine what comes next, as a helper would.
            if (mayHelp()) {
                examineNext(lock);
            } else {
                m_awaited = node.get();
                m_examined.wait(lock);
                m_awaited = nullptr;
            }
        }
        if (node->state == Node::State::examined) {
            node->state = Node::State::taken;
            m_held -= node->entries;
            const bool roomAgain = resumes();
            lock.unlock();
            if (roomAgain)
                m_work.notify_all();
            return;
        }
        // Not examined yet (or a helper failed on it): the walk examines it now rather than wait.
        node->state = Node::State::taken;
        lock.unlock();
        examine(*node);
        std::size_t queued = 0;
        {
            const std::lock_guard relock(m_mutex);
            queued = enqueue(*node);
        }
        wake(queued);
    }

    bool mayHelp() const { return !m_queue.empty() && m_held < heldEntryLimit && !m_paused; }

    // With the lock held: queues the node's subfolders and answers how many.
    std::size_t enqueue(const Node &node)
    {
        std::size_t queued = 0;
        for (const Step &step : node.steps) {
            if (const auto *child = std::get_if<std::shared_ptr<Node>>(&step.what)) {
                m_queue.push(*child);
                ++queued;
            }
        }
        return queued;
    }

    void wake(std::size_t queued)
    {
        // One helper per new folder: waking them all for one folder only has them contend for the lock.
        if (queued >= m_helpers.size()) {
            m_work.notify_all();
            return;
        }
        for (std::size_t i = 0; i < queued; ++i)
            m_work.notify_one();
    }

    // With the lock held, after a folder was taken: whether the resting helpers may go on now.
    bool resumes()
    {
        if (!m_paused || m_held > resumeEntryLimit)
            return false;
        m_paused = false;
        return true;
    }

    void help()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [&] {
                return m_closing || mayHelp();
            });
            if (m_closing)
                return;
            examineNext(lock);
        }
    }

    // With the lock held: examines the first queued folder, as a helper.
    void examineNext(std::unique_lock<std::mutex> &lock)
    {
        const std::shared_ptr<Node> node = m_queue.top();
        m_queue.pop();
        if (node->state != Node::State::queued)
            return; // taken over by the walk
        node->state = Node::State::examining;
        lock.unlock();
        bool failed = false;
        try {
            examine(*node);
        } catch (...) {
            failed = true; // memory exhausted: the walk examines it itself and meets the failure there
        }
        lock.lock();
        if (failed) {
            node->state = Node::State::queued; // out of the queue: only the walk takes it now
        } else {
            node->state = Node::State::examined;
            m_held += node->entries;
            if (m_held >= heldEntryLimit)
                m_paused = true;
            std::size_t queued = 0;
            try {
                queued = enqueue(*node);
            } catch (...) {
                // Its subfolders stay unqueued: the walk examines them itself.
            }
            wake(queued);
        }
        if (m_awaited == node.get())
            m_examined.notify_one();
    }

    // --- Examining one folder: on any thread, reading only the node, its ancestors and what never changes. ---

    // The folder's entries that are not links, and the flags that the other steps test.
    struct Notes {
        std::vector<const Child *> candidates;
        std::vector<std::string_view> names;
        bool holdsGit = false;
        bool hasVirtualEnvMarker = false;
        bool hasVendor = false;
        bool hasGemfile = false;
        bool hasComposer = false;
    };

    static void noteChildren(const std::vector<Child> &children, Notes &notes)
    {
        for (const Child &child : children) {
            const std::string_view name = child.name;
            const FileKind kind = child.kind();
            if (name == ".git" && (kind == FileKind::directory || kind == FileKind::regularFile))
                notes.holdsGit = true;
            if (kind == FileKind::symlink)
                continue;
            notes.candidates.push_back(&child);
            notes.names.push_back(name);
            if (name == "pyvenv.cfg")
                notes.hasVirtualEnvMarker = true;
            else if (name == "vendor")
                notes.hasVendor = true;
            else if (name == "Gemfile")
                notes.hasGemfile = true;
            else if (name == "composer.json")
                notes.hasComposer = true;
        }
    }

    // The folder's entries, each with its status taken relative to it; `error` when it could not be listed whole.
    void list(const std::string &path, std::vector<Child> &entries, int &error) const
    {
        error = 0;
        std::string_view relative;
        const std::string &rootPath = m_input.root;
        if (path.size() > rootPath.size())
            relative = std::string_view(path).substr(rootPath == "/" ? 1 : rootPath.size() + 1);
        FileDescriptor opened;
        int folder = m_root.get();
        if (relative.empty()) {
            if (folder < 0) {
                error = m_rootOpenError;
                return;
            }
        } else {
            opened = FileDescriptor(DirectoryReader::openBelow(m_root.get(), std::string(relative).c_str()));
            if (!opened.isOpen()) {
                error = errno;
                return;
            }
            folder = opened.get();
        }
        std::vector<DirectoryReader::Entry> listed = DirectoryReader::list(folder, error);
        if (error != 0)
            return; // a listing that fails part-way is dropped whole: it could hide the marker that decides
        entries.reserve(listed.size());
        for (DirectoryReader::Entry &entry : listed) {
            Child child;
            child.name = std::move(entry.name);
            // An entry whose whole path is longer than the system takes cannot be used by anything after the walk:
            // it counts as unreadable, as its status by path would be.
            if (path.size() + 1 + child.name.size() >= PATH_MAX)
                child.error = ENAMETOOLONG;
            else if (!(child.status = DirectoryReader::status(folder, child.name.c_str())))
                child.error = errno;
            entries.push_back(std::move(child));
        }
    }

    void examine(Node &node) const
    {
        node.virtualEnv = false;
        node.unreadableCount = 0;
        node.anchoring = Node::Anchoring::none;
        node.anchorIsGit = false;
        node.ecosystems.clear();
        node.stacks.clear();
        node.isFlutter = false;
        node.artifacts.clear();
        node.sourceBytes = 0;
        node.sourceBytesByOwners.clear();
        node.lastModified.reset();
        node.steps.clear();
        node.ticksAfter = 0;

        const std::string &folder = node.path;
        std::vector<Child> entries;
        list(folder, entries, node.listingError);
        node.entries = entries.size();
        Notes notes;
        noteChildren(entries, notes);
        if (node.level() >= 1 && notes.hasVirtualEnvMarker) {
            node.virtualEnv = true; // a virtual environment is never walked, whatever it holds
            node.ticksAfter = 1;
            return;
        }

        auto self = std::make_shared<Chain>();
        self->parent = node.parent;
        Context &context = self->context;
        context.path = folder;
        FolderMarkers markers = markersOf(folder, notes.names);
        anchor(node, notes, markers.detected);
        context.ecosystems = markers.detected.ecosystems;
        if (node.anchoring == Node::Anchoring::own)
            context.anchor = folder;
        else if (node.anchoring == Node::Anchoring::inherited)
            context.anchor = node.parent->context.anchor;
        context.anchorIsGit = node.anchorIsGit;
        context.isFlutter = markers.isFlutter;
        if (!context.ecosystems.empty()) {
            std::vector<std::string_view> names;
            self->markerNamesUsable = markerNamesOf(entries, names);
            if (self->markerNamesUsable) {
                self->markerNames.assign(names.begin(), names.end());
                self->markerViews.assign(self->markerNames.begin(), self->markerNames.end());
            }
        }

        // A copy: a helper that fails leaves the node to the walk as it was.
        std::vector<std::string> claims = node.claims;
        if (node.anchoring != Node::Anchoring::none) {
            node.ecosystems = markers.detected.ecosystems;
            node.stacks = markers.detected.stacks;
            node.isFlutter = markers.isFlutter;
            findArtifacts(node, *self, entries, notes, claims);
            claimReserved(folder, notes, markers.detected.stacks, markers.isUnity, claims);
        }
        walkEntries(node, self, entries, claims);
    }

    // What the folder's own entries mark, after the Unity adjustment.
    struct FolderMarkers {
        MarkerDetection detected;
        bool isUnity = false;
        // Its "pubspec.yaml" declares the Flutter SDK.
        bool isFlutter = false;
    };

    static FolderMarkers markersOf(const std::string &folder, std::span<const std::string_view> names)
    {
        FolderMarkers markers;
        markers.detected = detectMarkers(names);
        std::set<Ecosystem> &ecosystems = markers.detected.ecosystems;
        if (ecosystems.contains(Ecosystem::unity)) {
            markers.isUnity = ProjectDiscovery::isUnityProject(folder);
            ecosystems.erase(markers.isUnity ? Ecosystem::dotnet : Ecosystem::unity);
        }
        markers.isFlutter = ecosystems.contains(Ecosystem::dart)
            && ProjectDiscovery::pubspecUsesFlutter(PathUtil::join(folder, "pubspec.yaml"));
        return markers;
    }

    // A folder holding ".git" anchors a project of its own (also inside another); any other folder inside a project
    // belongs to it (the platform folders of a Flutter app adding none of their ecosystems); outside, a folder that
    // marks anything anchors a new one. `detected` loses what the Flutter app's platform folders do not add.
    static void anchor(Node &node, const Notes &notes, MarkerDetection &detected)
    {
        if (notes.holdsGit) {
            node.anchoring = Node::Anchoring::own;
            node.anchorIsGit = true;
            return;
        }
        const Chain *parent = node.parent.get();
        if (parent != nullptr && parent->context.anchor) {
            if (insideFlutterApp(detected.ecosystems, *parent->context.anchor, parent)) {
                for (Ecosystem platform : ProjectDiscovery::flutterPlatformEcosystems())
                    detected.ecosystems.erase(platform);
            }
            node.anchoring = Node::Anchoring::inherited;
            node.anchorIsGit = parent->context.anchorIsGit;
            return;
        }
        if (!detected.ecosystems.empty() || !detected.stacks.empty())
            node.anchoring = Node::Anchoring::own;
    }

    // Some ancestor within the parent's project declares the Flutter SDK, and the folder marks one of the platform
    // ecosystems that such an app's platform folders carry.
    static bool insideFlutterApp(const std::set<Ecosystem> &ecosystems, const std::string &anchor, const Chain *above)
    {
        const bool marksPlatform =
            std::ranges::any_of(ProjectDiscovery::flutterPlatformEcosystems(), [&](Ecosystem platform) {
                return ecosystems.contains(platform);
            });
        if (!marksPlatform)
            return false;
        for (const Chain *ancestor = above; ancestor != nullptr; ancestor = ancestor->parent.get()) {
            const Context &context = ancestor->context;
            if (context.isFlutter && (context.path == anchor || PathUtil::isStrictlyInside(context.path, anchor)))
                return true;
        }
        return false;
    }

    static bool isClaimed(std::string_view path, const std::vector<std::string> &claims)
    {
        return std::ranges::find(claims, path) != claims.end();
    }

    // Below the root, the tests that keep a folder out of the walk before it is listed.
    bool isSkippedBelowRoot(
        std::string_view name, const std::string &path, const std::vector<std::string> &claims) const
    {
        if (isClaimed(path, claims))
            return true;
        if (std::ranges::find(m_input.excludedPaths, path) != m_input.excludedPaths.end())
            return true;
        if (ProjectDiscovery::skippedDirectoryNames().contains(name))
            return true;
        return mayBeAppBundle(name) && LocationPolicy::isAppBundle(path);
    }

    // The contexts from the root down to `self`, as `ProjectDiscovery::markerDirectory` takes them.
    static void contextsOf(const Chain &self, std::vector<Context> &contexts)
    {
        contexts.clear();
        for (const Chain *at = &self; at != nullptr; at = at->parent.get())
            contexts.push_back(at->context);
        std::ranges::reverse(contexts);
    }

    // `RuleMatcher::matches`, told the marker folder's entries where the walk still holds them.
    static bool matches(const CleanupRule &rule,
        const std::string &markerDir,
        const std::string &candidate,
        const Chain &self,
        std::span<const std::string_view> ownNames,
        bool ownNamesUsable)
    {
        if (markerDir == self.context.path) {
            return ownNamesUsable ? RuleMatcher::matches(rule, markerDir, candidate, ownNames)
                                  : RuleMatcher::matches(rule, markerDir, candidate);
        }
        for (const Chain *at = self.parent.get(); at != nullptr; at = at->parent.get()) {
            if (at->context.path != markerDir)
                continue;
            if (at->markerNamesUsable)
                return RuleMatcher::matches(rule, markerDir, candidate, at->markerViews);
            break;
        }
        return RuleMatcher::matches(rule, markerDir, candidate);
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

    void findArtifacts(Node &node,
        const Chain &self,
        const std::vector<Child> &entries,
        const Notes &notes,
        std::vector<std::string> &claims) const
    {
        const std::string &folder = node.path;
        const std::string &anchorPath = *self.context.anchor;
        std::vector<Context> contexts;
        std::vector<std::string_view> ownNames;
        bool ownNamesUsable = false;
        bool prepared = false;
        std::vector<std::string> matched;
        for (const Child *child : notes.candidates) {
            const auto rules = RuleCatalog::rulesWithLeadingName(child->name);
            if (rules.empty())
                continue;
            if (child->kind() == FileKind::directory && child->status->device != m_rootDevice)
                continue; // another volume
            if (!prepared) {
                contextsOf(self, contexts);
                ownNamesUsable = markerNamesOf(entries, ownNames);
                prepared = true;
            }
            matched.clear();
            for (const CleanupRule *rule : rules) {
                std::string candidate = PathUtil::join(folder, rule->artifactPath);
                if (overlapsAny(candidate, matched))
                    continue;
                const auto markerDir = ProjectDiscovery::markerDirectory(*rule, contexts, anchorPath);
                if (!markerDir)
                    continue;
                if (isClaimed(candidate, claims))
                    continue;
                if (!matches(*rule, *markerDir, candidate, self, ownNames, ownNamesUsable))
                    continue;
                const auto status = FileStat::lstat(candidate);
                if (!status || crossesMount(folder, rule->artifactPath, *status))
                    continue;
                node.artifacts.push_back(Artifact{candidate,
                    rule->id,
                    *markerDir,
                    status->fileID,
                    std::nullopt,
                    std::nullopt,
                    false,
                    RuleSlot::of(rule)});
                claims.push_back(candidate);
                matched.push_back(std::move(candidate));
            }
        }
    }

    // Folders that tools own are claimed whether they exist or not; this runs after the artifact search, so a
    // reserved path never hides an artifact of the same folder.
    static void claimReserved(const std::string &folder,
        const Notes &notes,
        const std::set<UnsupportedStack> &stacks,
        bool isUnity,
        std::vector<std::string> &claims)
    {
        const auto reserve = [&](std::string_view relative) {
            claims.push_back(PathUtil::join(folder, relative));
        };
        if (notes.hasVendor && notes.hasGemfile)
            reserve("vendor/bundle");
        if (notes.hasVendor && notes.hasComposer)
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

    // Asked relative to the folder, whose path still fits.
    bool isFolder(const std::string &folder, const std::string &name) const
    {
        FileDescriptor opened;
        int at = m_root.get();
        if (folder.size() > m_input.root.size()) {
            const std::string relative = folder.substr(m_input.root == "/" ? 1 : m_input.root.size() + 1);
            opened = FileDescriptor(DirectoryReader::openBelow(m_root.get(), relative.c_str()));
            at = opened.get();
        }
        if (at < 0)
            return false;
        const auto status = DirectoryReader::status(at, name.c_str());
        return status && status->stat.kind == FileKind::directory;
    }

    // The folder's entries as the one-thread walk meets them: steps for what must be replayed in order, the
    // subfolders to examine next, and the files' bytes added up where their order does not matter.
    void walkEntries(Node &node,
        const std::shared_ptr<const Chain> &self,
        const std::vector<Child> &entries,
        const std::vector<std::string> &claims) const
    {
        const std::string &folder = node.path;
        const bool anchored = node.anchoring != Node::Anchoring::none;
        std::uint32_t ticks = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Child &child = entries[i];
            if (!child.status) {
                ++ticks;
                ++node.unreadableCount;
                // A folder too deep for its path still names a place the user may look for projects in.
                if (child.error == ENAMETOOLONG && isFolder(folder, child.name)) {
                    node.steps.push_back(
                        Step{ticks, unreadableFolder(PathUtil::join(folder, child.name), ENAMETOOLONG)});
                    ticks = 0;
                }
                continue;
            }
            switch (child.status->stat.kind) {
            case FileKind::directory: {
                if (isMountPoint(*child.status, m_rootDevice)) {
                    ticks += 2; // another volume or a bind mount: neither listed nor entered
                    break;
                }
                std::string childPath = PathUtil::join(folder, child.name);
                if (ProjectDiscovery::isIgnored(childPath, m_input.ignoredPaths)
                    || isSkippedBelowRoot(child.name, childPath, claims)) {
                    ticks += 2;
                    break;
                }
                if (!isValidUTF8(child.name)) {
                    ++node.unreadableCount;
                    node.steps.push_back(Step{ticks + 1, unreadableFolder(childPath, EILSEQ)});
                    ticks = 1;
                    break;
                }
                auto next = std::make_shared<Node>();
                next->order.reserve(node.order.size() + 1);
                next->order = node.order;
                next->order.push_back(static_cast<std::uint32_t>(i));
                next->parent = self;
                for (const std::string &claim : claims) {
                    if (PathUtil::isStrictlyInside(claim, childPath))
                        next->claims.push_back(claim);
                }
                next->path = std::move(childPath);
                node.steps.push_back(Step{ticks, std::move(next)});
                ticks = 0;
                break;
            }
            case FileKind::regularFile: {
                ++ticks;
                if (!anchored)
                    break;
                const FileStat &stat = child.status->stat;
                if (!claims.empty() && isClaimed(PathUtil::join(folder, child.name), claims))
                    break;
                const std::vector<Ecosystem> *owners = ecosystemOwners(child.name);
                if (stat.linkCount >= 2) {
                    node.steps.push_back(Step{ticks, LinkedFile{stat, owners}});
                    ticks = 0;
                    break;
                }
                node.sourceBytes += stat.allocatedBytes;
                if (owners != nullptr)
                    addOwnedBytes(node.sourceBytesByOwners, owners, stat.allocatedBytes);
                if (!node.lastModified || *node.lastModified < stat.modified)
                    node.lastModified = stat.modified;
                break;
            }
            default: // links, FIFOs, sockets, devices
                ++ticks;
                break;
            }
        }
        node.ticksAfter = ticks + 1;
    }

    const ProjectDiscovery &m_input;
    const ProjectDiscovery::ArtifactCallback &m_onArtifactFound;
    std::stop_token m_stop;
    std::uint64_t m_steps = 0;
    FileDescriptor m_root;
    int m_rootOpenError = 0;
    dev_t m_rootDevice = 0;

    // Shared with the helpers, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_work; // helpers: something to examine, room in the window, or closing
    std::condition_variable m_examined; // the walk: the folder it waits for was examined
    std::priority_queue<std::shared_ptr<Node>,
        std::vector<std::shared_ptr<Node>>,
        bool (*)(const std::shared_ptr<Node> &, const std::shared_ptr<Node> &)>
        m_queue;
    const Node *m_awaited = nullptr;
    std::size_t m_held = 0; // entries of the folders examined ahead and not yet taken
    bool m_paused = false; // the helpers rest until the held entries are down to `resumeEntryLimit`
    bool m_closing = false;
    std::vector<std::thread> m_helpers; // joined by the destructor

    // The walking thread's own.
    StringMap<Accumulator> m_accumulators; // references stay valid while it grows
    std::unordered_map<FileID, std::uint64_t> m_linksAhead;
    std::int64_t m_directoriesVisited = 0;
    std::int64_t m_projectsFound = 0;
    std::int64_t m_unreadableCount = 0;
    std::vector<UnreadableFolder> m_unreadableFolders;
};

} // namespace

std::optional<ProjectDiscovery::Result> ProjectDiscoveryWalk::run(const ProjectDiscovery &discovery,
    const std::stop_token &stop,
    const ProjectDiscovery::ArtifactCallback &onArtifactFound)
{
    return Walk(discovery, onArtifactFound).run(stop);
}

} // namespace quarnel
