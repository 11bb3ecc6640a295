// Scans of a tree shown through a file system that answers every request late, as a disk does on a cold cache: the
// scan's reads wait, so it adds the threads it adds for a cold cache, which measure, park and are woken as the walk
// goes; the scan must still give what a scan of the same tree read directly gives, and still end at once when
// cancelled.

#include "core/base/PathUtil.h"
#include "core/scan/DiskWaits.h"
#include "core/scan/Scanner.h"
#include "core/scan/Sizer.h"
#include "tests/support/HungMount.h"
#include "tests/support/SlowMount.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <linux/fuse.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using Clock = std::chrono::steady_clock;

// Late enough that every read waits, soon enough that a scan of the tree below takes about a second.
constexpr auto slowAnswer = std::chrono::microseconds(300);
// Requests answered at the same time, as by a disk's queue; well above the extra threads the pacing below holds.
constexpr unsigned slowQueue = 32;
// What discovery reads last, once its walk has offered every artifact: the Git log that dates the repository's last
// activity.
constexpr const char *endEntry = "web0/.git/logs/HEAD";
// A marker of a project that the walk meets (in name order) after most of the others.
constexpr const char *walkEntry = "web3/package.json";

void slowDiskPackage(const std::string &folder, int files)
{
    writeFile(folder + "/package.json", "{}");
    for (int i = 0; i < files; ++i)
        writeFileOfSize(folder + "/lib/m" + std::to_string(i) + ".js", 700 + 900 * i);
    for (const char *inner : {"inner", "other"}) {
        const std::string nested = folder + "/node_modules/" + inner;
        writeFile(nested + "/package.json", "{}");
        writeFileOfSize(nested + "/lib/index.js", 3000);
        writeFileOfSize(nested + "/lib/util/helpers.js", 1200);
    }
}

// Developer projects with more artifacts than the scan has sizing threads: node projects with nested packages (one a
// Git repository with a committed file inside its artifact, one with hard links inside its node_modules, one whose
// packages are hard links into a store outside every project), Rust crates, a Python virtual environment.
void buildSlowDiskTree(const std::string &dev)
{
    for (int p = 0; p < 24; ++p) {
        const std::string web = dev + "/web" + std::to_string(p);
        writeFile(web + "/package.json", "{}");
        writeFile(web + "/src/index.ts", "export {};\n");
        for (int k = 0; k < 10; ++k)
            slowDiskPackage(web + "/node_modules/pkg" + std::to_string(k), 1 + (p + k) % 4);
        if (p % 3 == 0) {
            writeFile(web + "/.next/BUILD_ID", "id\n");
            writeFileOfSize(web + "/.next/cache/chunk.js", 20000);
        }
    }
    makeHardLink(dev + "/web1/node_modules/pkg2/lib/m0.js", dev + "/web1/node_modules/pkg5/lib/copy.js");
    makeSymlink("../pkg1/lib/m0.js", dev + "/web1/node_modules/pkg3/tool");

    const std::string store = dev + "/store";
    const std::string shop = dev + "/shop";
    writeFile(shop + "/package.json", "{}");
    for (int i = 0; i < 10; ++i) {
        const std::string stored = store + "/" + std::to_string(i);
        writeFileOfSize(stored, 1500 * (i + 1));
        makeDirs(shop + "/node_modules/.pnpm/p" + std::to_string(i) + "@1.0.0");
        makeHardLink(stored, shop + "/node_modules/.pnpm/p" + std::to_string(i) + "@1.0.0/index.js");
    }

    for (int c = 0; c < 8; ++c) {
        const std::string crate = dev + "/crates/c" + std::to_string(c);
        writeFile(crate + "/Cargo.toml", "[package]\n");
        writeFile(crate + "/src/lib.rs", "");
        writeFile(crate + "/target/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
        for (int d = 0; d < 10; ++d)
            writeFileOfSize(crate + "/target/debug/deps/d" + std::to_string(d) + "/lib.rlib", 4000 * (c + 1));
        writeFile(crate + "/target/debug/.fingerprint/a/lib", "");
    }

    const std::string tool = dev + "/tool";
    writeFile(tool + "/pyproject.toml", "[project]\n");
    writeFile(tool + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
    makeDirs(tool + "/.venv/bin");
    makeSymlink("/usr/bin/python3", tool + "/.venv/bin/python");
    for (int i = 0; i < 30; ++i)
        writeFileOfSize(
            tool + "/.venv/lib/python3.11/site-packages/m" + std::to_string(i / 3) + "/f" + std::to_string(i) + ".py",
            300 * i);

    const std::string web = dev + "/web0";
    writeFile(web + "/.gitignore", "node_modules/\n.next/\n");
    git(web, {"init", "-q"});
    git(web, {"add", "-A"});
    git(web, {"add", "-f", "node_modules/pkg0/package.json"});
    git(web, {"commit", "-q", "-m", "web"});
}

// `path` with the folder `from` at its start replaced by `to`.
std::string movedTo(const std::string &path, const std::string &from, const std::string &to)
{
    if (path == from)
        return to;
    if (PathUtil::isStrictlyInside(path, from))
        return to + path.substr(from.size());
    return path;
}

// The project as a scan of `to` would show it; without the device, which differs by nature.
void moveProject(Project &project, const std::string &from, const std::string &to)
{
    project.path = movedTo(project.path, from, to);
    project.scanRoot = movedTo(project.scanRoot, from, to);
    for (Artifact &artifact : project.artifacts) {
        artifact.path = movedTo(artifact.path, from, to);
        artifact.markerDir = movedTo(artifact.markerDir, from, to);
        artifact.fileID.device = 0;
    }
}

// What one scan delivered.
struct RecordedScan {
    // The kinds of the events in order, each run of discovering progress as one entry, sizing progress with counts.
    std::vector<std::string> shape;
    std::vector<Project> discovered;
    // By path: they come in completion order.
    std::map<std::string, Project> sized;
    std::optional<ScanSummary> summary;
};

RecordedScan recordScan(const std::string &root, const std::function<void(const ScanEvent &)> &seen = {})
{
    ScanConfiguration configuration;
    configuration.roots = {root};
    configuration.sizingConcurrency = 4;
    // As few measuring threads as on a small machine, where the extra threads matter: with one per core, the
    // artifacts of this small tree find a base thread free.
    configuration.measuringThreads = 4;
    ScanStream stream = Scanner::scan(configuration);
    RecordedScan record;
    while (const std::optional<ScanEvent> event = stream.next()) {
        if (seen)
            seen(*event);
        std::string kind;
        if (const ScanProgress *progress = event->progress()) {
            kind = progress->isDiscovering() ? "discovering"
                                             : "sizing " + std::to_string(progress->sizing()->done) + "/"
                    + std::to_string(progress->sizing()->total);
        } else if (const auto *discovered = event->discovered()) {
            kind = "discovered";
            record.discovered = discovered->projects;
        } else if (const auto *sized = event->sized()) {
            kind = "sized";
            record.sized[sized->project.path] = sized->project;
        } else if (const ScanSummary *summary = event->finished()) {
            kind = "finished";
            record.summary = *summary;
        }
        if (record.shape.empty() || kind != "discovering" || record.shape.back() != kind)
            record.shape.push_back(kind);
    }
    EXPECT_EQ(stream.error(), std::nullopt);
    return record;
}

// `record` as if it had scanned `to`: paths moved, devices and the duration left out.
RecordedScan movedRecord(RecordedScan record, const std::string &from, const std::string &to)
{
    for (Project &project : record.discovered)
        moveProject(project, from, to);
    std::map<std::string, Project> sized;
    for (auto &[path, project] : record.sized) {
        moveProject(project, from, to);
        sized[project.path] = std::move(project);
    }
    record.sized = std::move(sized);
    if (record.summary) {
        record.summary->duration = 0;
        for (UnreadableFolder &folder : record.summary->unreadableFolders)
            folder.path = movedTo(folder.path, from, to);
    }
    return record;
}

int niceOf(pid_t thread)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    return errno == 0 ? nice : 0;
}

// Watches and paces a scan on the slow mount through its requests. The scan's extra threads are told apart by their
// lowered priority, and their measurements by the look-up of the artifact that starts each (the sizer's helpers read
// below an artifact through its open folder, and discovery's threads keep their priority). Pacing holds answers back
// as a disk may keep a read waiting: the look-up of `walkEntry`, which stops the walk half-way, that of `endEntry`,
// without which discovery cannot end, and the extra threads' look-ups of artifacts. Nothing is held longer than
// `holdBound`, so that a test that fails still ends.
class ScanPacing
{
public:
    static constexpr auto holdBound = std::chrono::seconds(10);
    // An extra thread that made no request for this long measures nothing: it is parked. One that measures asks
    // every few milliseconds (no folder of the tree takes longer to read).
    static constexpr auto quietFor = std::chrono::milliseconds(100);

    enum class Pace {
        // Nothing held: the scan goes at the mount's pace.
        free,
        // Discovery cannot end until `release`.
        holdDiscovery,
        // Discovery cannot end until an extra thread starts a measurement; from then on, extra threads wait before
        // each measurement until `discoveryEnded`, so that artifacts are still waiting when it ends.
        extrasInBothPhases,
        // The walk stops half-way until the extra threads have measured what it found and parked; discovery cannot
        // end until one of them is woken for what the rest of the walk finds.
        parkAndWake,
        // The walk stops half-way until `release`.
        holdWalk,
    };

    struct Start {
        pid_t thread = 0;
        // Discovery had ended.
        bool afterDiscovery = false;
        // The thread had started another measurement before. Paced `extrasInBothPhases`, that one was still
        // running when discovery ended (it was held until then, or started after), so this one was taken from what
        // discovery left.
        bool takenAfterDiscovery = false;
        // Paced `parkAndWake`: the thread was parked when the walk went on, and discovery had not ended.
        bool woken = false;
    };

    // `artifacts` relative to the mount's source.
    explicit ScanPacing(std::set<std::string> artifacts)
        : m_artifacts(std::move(artifacts))
        , m_nice(niceOf(::gettid()))
    {
    }

    // Before a scan.
    void pace(Pace pace)
    {
        std::lock_guard lock(m_mutex);
        m_pace = pace;
        m_walkHeld = pace == Pace::parkAndWake || pace == Pace::holdWalk;
        m_endHeld = pace == Pace::holdDiscovery || pace == Pace::extrasInBothPhases || pace == Pace::parkAndWake;
        m_discoveryEnded = false;
        m_walkWentOn = false;
        m_parked.clear();
        m_lastRequests.clear();
        m_starts.clear();
        m_started.clear();
    }

    // The scan's stream sent its discovered projects.
    void discoveryEnded()
    {
        std::lock_guard lock(m_mutex);
        m_discoveryEnded = true;
        m_changed.notify_all();
    }

    // Holds nothing back any more.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_pace = Pace::free;
        m_walkHeld = false;
        m_endHeld = false;
        m_changed.notify_all();
    }

    // On a daemon thread, for each request.
    void pass(const SlowMount::Call &call)
    {
        const bool artifact = call.opcode == FUSE_LOOKUP && call.caller != 0 && m_artifacts.contains(call.path);
        const bool extra = artifact && niceOf(call.caller) > m_nice;
        std::unique_lock lock(m_mutex);
        if (const auto known = m_lastRequests.find(call.caller); known != m_lastRequests.end())
            known->second = Clock::now();
        if (call.opcode != FUSE_LOOKUP)
            return;
        if (call.path == walkEntry)
            holdWalk(lock);
        else if (call.path == endEntry)
            m_changed.wait_for(lock, holdBound, [&] {
                return !m_endHeld;
            });
        else if (extra)
            start(call, lock);
    }

    std::vector<Start> starts()
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }

    // Waits, at most `bound`, until an extra thread starts a measurement, one taken after discovery when
    // `afterDiscovery`; whether one did.
    bool awaitStart(bool afterDiscovery, std::chrono::seconds bound)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] {
            return std::ranges::any_of(m_starts, [&](const Start &start) {
                return !afterDiscovery || start.takenAfterDiscovery;
            });
        });
    }

    // Waits, at most `bound`, until extra threads measured and all of them are parked; whether they are.
    bool awaitParked(std::chrono::seconds bound)
    {
        std::unique_lock lock(m_mutex);
        return waitUntilParked(lock, bound);
    }

private:
    // With the lock held.
    bool parked() const
    {
        const auto now = Clock::now();
        return !m_lastRequests.empty() && std::ranges::all_of(m_lastRequests, [&](const auto &extra) {
            return now - extra.second >= quietFor;
        });
    }

    bool waitUntilParked(std::unique_lock<std::mutex> &lock, std::chrono::seconds bound)
    {
        const auto deadline = Clock::now() + bound;
        while (!parked()) {
            if (Clock::now() > deadline)
                return false;
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
        return true;
    }

    void holdWalk(std::unique_lock<std::mutex> &lock)
    {
        if (m_pace == Pace::parkAndWake && m_walkHeld) {
            waitUntilParked(lock, holdBound);
            m_walkHeld = false;
            m_walkWentOn = true;
            for (const auto &[thread, last] : m_lastRequests)
                m_parked.insert(thread);
            m_changed.notify_all();
        }
        m_changed.wait_for(lock, holdBound, [&] {
            return !m_walkHeld;
        });
    }

    void start(const SlowMount::Call &call, std::unique_lock<std::mutex> &lock)
    {
        // A measurement looks its artifact up twice (its status, then its opening).
        if (!m_started.emplace(call.caller, call.path).second)
            return;
        const bool again = m_lastRequests.contains(call.caller);
        const bool woken = m_walkWentOn && !m_discoveryEnded && m_parked.contains(call.caller);
        m_starts.push_back(Start{call.caller, m_discoveryEnded, again, woken});
        m_lastRequests[call.caller] = Clock::now();
        if (m_pace == Pace::extrasInBothPhases || (m_pace == Pace::parkAndWake && woken))
            m_endHeld = false;
        m_changed.notify_all();
        if (m_pace != Pace::extrasInBothPhases)
            return;
        m_changed.wait_for(lock, holdBound, [&] {
            return m_discoveryEnded || m_pace != Pace::extrasInBothPhases;
        });
    }

    const std::set<std::string> m_artifacts;
    const int m_nice;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Pace m_pace = Pace::free;
    bool m_walkHeld = false;
    bool m_endHeld = false;
    bool m_discoveryEnded = false;
    bool m_walkWentOn = false;
    // The extra threads parked when the walk went on.
    std::set<pid_t> m_parked;
    // By extra thread: when it last made a request.
    std::map<pid_t, Clock::time_point> m_lastRequests;
    std::vector<Start> m_starts;
    std::set<std::pair<pid_t, std::string>> m_started;
};

// The artifacts of a scan, relative to its root.
std::set<std::string> artifactsBelow(const RecordedScan &record, const std::string &root)
{
    std::set<std::string> artifacts;
    for (const Project &project : record.discovered) {
        for (const Artifact &artifact : project.artifacts)
            artifacts.insert(PathUtil::relativePath(artifact.path, root));
    }
    return artifacts;
}

// The developer tree, what a scan of it directly gives, and the pacing of scans of it through a slow mount.
struct SlowDiskTree {
    TempDir dir;
    const std::string source = dir / "dev";
    const std::string target = dir / "slow";
    RecordedScan direct;
    std::unique_ptr<ScanPacing> pacing;

    SlowDiskTree()
    {
        buildSlowDiskTree(source);
        makeDirs(target);
        direct = recordScan(source);
        pacing = std::make_unique<ScanPacing>(artifactsBelow(direct, source));
    }

    SlowMount::Options mountOptions() const
    {
        SlowMount::Options options;
        options.delay = slowAnswer;
        options.threads = slowQueue;
        options.watch = [pacing = pacing.get()](const SlowMount::Call &call) {
            pacing->pass(call);
        };
        return options;
    }
};

// Why the slow tree cannot show the scan's extra threads here; null when it can.
const char *extrasUnshowable()
{
    if (!haveProgram("git"))
        return "git is needed for the fixture's repository";
    // At the weakest priority the extra threads cannot go below this thread's: they cannot be told apart.
    if (niceOf(::gettid()) >= 19)
        return "this test runs at a priority the scan's extra threads do not go below";
    return nullptr;
}

// Waits, at most `bound`, until this process has `threads` threads again; whether it has.
bool threadsReturnTo(int threads, std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (threadsOfThisProcess() != threads) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(SlowDiskScan, ExtraThreadsMeasureWhileReadsWaitAndTheScanGivesWhatADirectOneGives)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(120);
    if (const char *why = extrasUnshowable())
        GTEST_SKIP() << why;
    SlowDiskTree tree;
    const RecordedScan expected = movedRecord(tree.direct, tree.source, tree.source);
    ASSERT_TRUE(expected.summary);
    ASSERT_GE(expected.summary->artifactCount, 30) << "enough artifacts that the early measurements queue up";
    // The tree holds what it is meant to: bytes shared with the store, a committed file inside an artifact.
    std::int64_t shared = 0;
    std::int64_t tracked = 0;
    for (const auto &[path, project] : expected.sized) {
        for (const Artifact &artifact : project.artifacts) {
            shared += artifact.sharedBytes();
            tracked += artifact.trackedFiles.value_or(0);
        }
    }
    EXPECT_GT(shared, 0);
    EXPECT_EQ(tracked, 1);
    QUARNEL_SLOW_MOUNT(mount, tree.source, tree.target, tree.mountOptions());
    ScanPacing &pacing = *tree.pacing;

    struct Shown {
        const char *what;
        bool (*by)(const ScanPacing::Start &);
    };

    const struct {
        const char *name;
        ScanPacing::Pace pace;
        std::vector<Shown> shown;
    } paced[] = {
        {"extra threads in both phases",
            ScanPacing::Pace::extrasInBothPhases,
            {{"while discovering",
                 [](const ScanPacing::Start &start) {
                     return !start.afterDiscovery;
                 }},
                {"taken from what discovery left",
                    [](const ScanPacing::Start &start) {
                        return start.takenAfterDiscovery;
                    }}}},
        {"extra threads parked and woken",
            ScanPacing::Pace::parkAndWake,
            {{"woken from parking for what the walk found later",
                [](const ScanPacing::Start &start) {
                    return start.woken;
                }}}},
    };

    // The pacing makes each start possible, not certain: on a busy machine the extra threads, at their lower
    // priority, may find nothing left to take. So each pace gets a few scans to show its starts, and every scan
    // must give what the direct one gives.
    constexpr int attempts = 3;
    for (const auto &[name, pace, shown] : paced) {
        SCOPED_TRACE(name);
        std::vector<const char *> unshown;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            SCOPED_TRACE("scan " + std::to_string(attempt + 1));
            const int threadsBefore = threadsOfThisProcess();
            pacing.pace(pace);
            const RecordedScan slow = recordScan(tree.target, [&](const ScanEvent &event) {
                if (event.discovered())
                    pacing.discoveryEnded();
            });
            EXPECT_TRUE(threadsReturnTo(threadsBefore, std::chrono::seconds(5)))
                << "every thread of the scan is joined";

            const RecordedScan moved = movedRecord(slow, tree.target, tree.source);
            EXPECT_EQ(moved.shape, expected.shape);
            EXPECT_EQ(moved.discovered, expected.discovered);
            EXPECT_EQ(moved.sized.size(), expected.sized.size());
            for (const auto &[path, project] : expected.sized) {
                SCOPED_TRACE(path);
                ASSERT_TRUE(moved.sized.contains(path));
                EXPECT_EQ(moved.sized.at(path), project);
            }
            EXPECT_EQ(moved.summary, expected.summary);

            const std::vector<ScanPacing::Start> starts = pacing.starts();
            unshown.clear();
            for (const Shown &expectedStart : shown) {
                if (!std::ranges::any_of(starts, expectedStart.by))
                    unshown.push_back(expectedStart.what);
            }
            if (unshown.empty())
                break;
        }
        for (const char *what : unshown)
            ADD_FAILURE() << "in none of " << attempts << " scans did a measurement by an extra thread start " << what;
    }
}

TEST(SlowDiskScan, AScanCancelledWhileExtraThreadsMeasureOrParkEndsAndJoinsThemAll)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(120);
    if (const char *why = extrasUnshowable())
        GTEST_SKIP() << why;
    SlowDiskTree tree;
    QUARNEL_SLOW_MOUNT(mount, tree.source, tree.target, tree.mountOptions());
    ScanPacing &pacing = *tree.pacing;

    const struct {
        const char *when;
        ScanPacing::Pace pace;
        // The stream had sent the discovered projects.
        bool discovered;
    } cancellations[] = {
        {"while extra threads measure during discovery", ScanPacing::Pace::holdDiscovery, false},
        {"while extra threads measure what discovery left", ScanPacing::Pace::extrasInBothPhases, true},
        {"while extra threads are parked", ScanPacing::Pace::holdWalk, false},
    };

    for (const auto &[when, pace, discoveredBefore] : cancellations) {
        SCOPED_TRACE(when);
        const int threadsBefore = threadsOfThisProcess();
        pacing.pace(pace);
        ScanConfiguration configuration;
        configuration.roots = {tree.target};
        configuration.measuringThreads = 4; // as on a small machine, see recordScan
        auto stream = std::make_unique<ScanStream>(Scanner::scan(configuration));
        std::atomic<bool> discovered = false;
        std::atomic<bool> finished = false;
        std::jthread consumer([&] {
            while (const std::optional<ScanEvent> event = stream->next()) {
                if (event->discovered()) {
                    discovered = true;
                    pacing.discoveryEnded();
                }
                if (event->finished())
                    finished = true;
            }
        });
        const bool ready = pace == ScanPacing::Pace::holdWalk
            ? pacing.awaitParked(std::chrono::seconds(15))
            : pacing.awaitStart(pace == ScanPacing::Pace::extrasInBothPhases, std::chrono::seconds(15));

        const auto cancelled = Clock::now();
        stream->cancel();
        pacing.release();
        consumer.join();
        stream.reset(); // joins the scan's threads
        EXPECT_LT(Clock::now() - cancelled, std::chrono::seconds(10));
        EXPECT_TRUE(ready) << "the extra threads never got there";
        EXPECT_FALSE(finished) << "a cancelled scan sends no summary";
        EXPECT_EQ(discovered, discoveredBefore);
        EXPECT_TRUE(threadsReturnTo(threadsBefore, std::chrono::seconds(5))) << "every thread of the scan is joined";
    }
}

TEST(SlowDiskScan, ReadsThroughTheSlowMountWaitAndReadsOfTheTreeDirectlyDoNot)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(60);
    TempDir dir;
    const std::string source = dir / "dev";
    const std::string target = dir / "slow";
    // Enough folders for a dozen samples.
    for (int i = 0; i < 200; ++i)
        writeFile(source + "/artifact/d" + std::to_string(i / 20) + "/e" + std::to_string(i) + "/f", "x");
    makeDirs(target);
    SlowMount::Options options;
    options.delay = slowAnswer;
    QUARNEL_SLOW_MOUNT(mount, source, target, options);

    const std::optional<Sizer::Measurement> alone = Sizer::size(source + "/artifact");
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->itemCount, 1 + 10 + 200 + 200);
    for (const auto &[root, waiting] : {std::pair{source, false}, std::pair{target, true}}) {
        SCOPED_TRACE(root);
        DiskWaits waits;
        Sizer::HelperPool pool(0, &waits);
        EXPECT_EQ(Sizer::size(root + "/artifact", {}, &pool), alone);
        EXPECT_EQ(waits.waiting(), waiting);
    }
}
