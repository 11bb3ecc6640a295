#include "core/scan/Scanner.h"

#include "core/base/DetachedThreads.h"
#include "core/base/Environment.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/StringHash.h"
#include "core/git/GitRepository.h"
#include "core/scan/DiskWaits.h"
#include "core/scan/ExtraThreads.h"
#include "core/scan/LocationPolicy.h"
#include "core/scan/ProjectDiscovery.h"
#include "core/scan/Sizer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace quarnel
{

namespace
{

ScanEvent progressEvent(ScanProgress::Phase phase, std::int64_t folders, std::int64_t projects, std::string path)
{
    return ScanEvent{ScanProgress{phase, folders, projects, std::move(path)}};
}

// `project` with each artifact measured by `measure` (absent when cancelled) and its Git tracking attached; the
// folders the measurements could not read are added to `unreadable` (when given), artifact by artifact.
template <typename Measure>
std::optional<Project> measured(
    Project project, const std::stop_token &stop, Measure &&measure, std::vector<UnreadableFolder> *unreadable)
{
    for (Artifact &artifact : project.artifacts) {
        if (stop.stop_requested())
            return std::nullopt;
        std::optional<Sizer::Measurement> measurement = measure(artifact.path);
        if (!measurement)
            return std::nullopt;
        artifact.size = ArtifactSize{measurement->reclaimableBytes, measurement->sharedBytes, measurement->itemCount};
        if (unreadable != nullptr)
            unreadable->insert(unreadable->end(),
                std::make_move_iterator(measurement->unreadableFolders.begin()),
                std::make_move_iterator(measurement->unreadableFolders.end()));
    }
    Scanner::attachGitTracking(project);
    return project;
}

// Artifacts measured while discovery still walks. A found artifact is claimed and never walked by discovery, so
// its measurement does not depend on the rest of the walk and may start at once on threads of its own. The sizing
// phase then takes each result, waits for one still being measured, or measures a waiting artifact itself: every
// artifact is measured once, and the events are the same as without it. Memory: one record per artifact.
//
// After discovery the base threads go on from the far end of what is left while the sizing phase takes the near
// end, so the threads the walk no longer needs keep measuring; otherwise, on a warm cache, the last artifacts were
// measured by the sizing workers alone. While the reads wait for the disk (`DiskWaits`), extra threads measure too,
// at a lower priority, so that more reads are in flight than the base threads keep; they go on after discovery in
// the same way.
class EarlyMeasurements
{
public:
    // With `waits`, up to `extraThreads` extra threads measure while it says the reads wait.
    EarlyMeasurements(Sizer::HelperPool &helpers, std::stop_token stop, DiskWaits *waits, unsigned extraThreads)
        : m_helpers(helpers)
        , m_stop(std::move(stop))
        , m_extras(waits, extraThreads)
    {
    }

    // Closes and waits for the threads.
    ~EarlyMeasurements()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_ending = true; // no thread starts from here on
            threads = std::move(m_threads);
        }
        m_queued.notify_all();
        m_measured.notify_all();
        m_extras.wakeAll();
        for (std::thread &thread : threads)
            thread.join();
    }

    EarlyMeasurements(const EarlyMeasurements &) = delete;
    EarlyMeasurements &operator=(const EarlyMeasurements &) = delete;

    // Starts the measuring threads; fewer when threads cannot be started (the sizing phase measures what they leave).
    void start(std::size_t threads)
    {
        std::lock_guard lock(m_mutex);
        try {
            for (std::size_t i = 0; i < threads; ++i)
                m_threads.emplace_back([this] {
                    work();
                });
        } catch (const std::system_error &) {
        }
    }

    // Called by discovery for each artifact it finds. The walk never waits for the measuring threads' lock: while
    // one of them holds it, the artifact waits to be handed over with the next one, or at the end.
    void offer(const std::string &path)
    {
        m_offered.push_back(path);
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock())
            handOver();
    }

    // Discovery is over: no artifact is offered any more. The base threads measure from the far end until none is
    // left; the extra ones do while the reads wait for the disk.
    void close()
    {
        std::lock_guard lock(m_mutex);
        handOver();
        m_closed = true;
        m_queued.notify_all();
        m_extras.wakeAll();
    }

    // The measurement of `path`; absent when cancelled.
    std::optional<Sizer::Measurement> take(const std::string &path, const std::stop_token &stop)
    {
        std::unique_lock lock(m_mutex);
        auto slot = m_slots.find(path);
        if (slot == m_slots.end()) {
            lock.unlock();
            return Sizer::size(path, stop, &m_helpers);
        }
        m_measured.wait(lock, [&] {
            return slot->second.state != State::measuring;
        });
        if (slot->second.state == State::done) {
            const std::optional<Sizer::Measurement> result = slot->second.result;
            m_slots.erase(slot);
            return result;
        }
        m_slots.erase(slot); // still waiting: measured here, and no early thread takes it any more
        lock.unlock();
        return Sizer::size(path, stop, &m_helpers);
    }

private:
    enum class State {
        waiting,
        measuring,
        done,
    };

    struct Slot {
        State state = State::waiting;
        std::optional<Sizer::Measurement> result; // absent when cancelled
    };

    bool readsWait() const { return m_extras.readsWait(); }

    // With the lock held: queues what discovery offered, in its order.
    void handOver()
    {
        for (std::string &path : m_offered) {
            if (m_closed || !m_slots.try_emplace(path).second)
                continue;
            m_queue.push_back(std::move(path));
            if (m_idle > 0)
                m_queued.notify_one();
            else
                addExtra();
        }
        m_offered.clear();
    }

    // With the lock held: one more extra thread goes on (a parked one first), as far as the limit allows.
    void addExtra()
    {
        if (m_queue.empty() || m_ending || m_stop.stop_requested() || !readsWait())
            return;
        m_extras.add(m_threads, [this] {
            workExtra();
        });
    }

    // A base thread: measures what discovery offers, then, once it has ended, what is left from the far end.
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_queued.wait(lock, [&] {
                return m_closed || !m_queue.empty();
            });
            --m_idle;
            if (m_ending || m_stop.stop_requested() || (m_closed && m_queue.empty()))
                return;
            measureNext(lock, m_closed);
        }
    }

    // An extra thread: measures while the reads wait for the disk, else parks until it is told to go on; ends once
    // discovery has ended and nothing is left or the reads no longer wait.
    void workExtra()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_stop.stop_requested() || (m_closed && (m_queue.empty() || !readsWait())))
                break;
            if (!m_queue.empty() && readsWait()) {
                measureNext(lock, m_closed);
                continue;
            }
            m_extras.park(lock, [&] {
                return m_closed || m_stop.stop_requested();
            });
        }
        m_extras.ended();
    }

    // With the lock held and the queue not empty: measures its first artifact, or its last one (`fromTheEnd`).
    void measureNext(std::unique_lock<std::mutex> &lock, bool fromTheEnd)
    {
        std::string path;
        if (fromTheEnd) {
            path = std::move(m_queue.back());
            m_queue.pop_back();
        } else {
            path = std::move(m_queue.front());
            m_queue.pop_front();
        }
        auto slot = m_slots.find(path);
        if (slot == m_slots.end() || slot->second.state != State::waiting)
            return;
        slot->second.state = State::measuring;
        lock.unlock();
        std::optional<Sizer::Measurement> result;
        bool failed = false;
        try {
            result = Sizer::size(path, m_stop, &m_helpers);
        } catch (...) {
            failed = true; // left waiting: the sizing phase measures it again and sees the failure itself
        }
        lock.lock();
        // The slot may have been rehashed but not erased: only `take` erases, and it waits while measuring.
        slot = m_slots.find(path);
        slot->second.state = failed ? State::waiting : State::done;
        slot->second.result = result;
        m_measured.notify_all();
        if (m_idle == 0)
            addExtra();
    }

    Sizer::HelperPool &m_helpers;
    const std::stop_token m_stop;
    std::mutex m_mutex;
    // Apart, so that a measurement's end wakes only those waiting for one, never the threads waiting for work.
    std::condition_variable m_queued; // base threads wait for an artifact
    std::condition_variable m_measured; // the sizing phase waits for a measurement under way
    std::vector<std::string> m_offered; // offered and not yet handed over; the walking thread's alone
    StringMap<Slot> m_slots;
    std::deque<std::string> m_queue;
    bool m_closed = false;
    bool m_ending = false;
    unsigned m_idle = 0; // base threads waiting for an artifact
    ExtraThreads m_extras;
    std::vector<std::thread> m_threads;
};

// How a part of the scan ended when it did not run to its end.
enum class Stop {
    none,
    cancelled,
};

// One measured project handed from a sizing thread to the producer: the project, or absent when cancelled or failed.
struct Completion {
    std::size_t index = 0; // in the list of projects
    std::optional<Project> project;
    std::vector<UnreadableFolder> unreadable;
    std::optional<std::string> error;
};

// Every thread of one scan that measures: the helpers that share out large artifacts, the threads that measure
// artifacts while discovery walks, and the sizing workers that then measure the projects. All of them stop when
// the scan is cancelled, and the destructor ends them in the one order that is safe (the helpers last, since the
// others measure with them), however the scan is left.
class Measuring
{
public:
    // `measuring` threads (0: one per core beside the walking thread), and no fewer than `width`, measure while
    // discovery goes on, and `width` threads then size; helpers make up one thread per core with those and the walk.
    // While the reads wait for the disk, more measure early and help.
    Measuring(std::size_t width, std::size_t measuring, const std::stop_token &scan)
        : m_forwardCancel(scan, StopRequest{m_stop})
    {
        try {
            const auto cores = static_cast<unsigned>(Environment::availableCores());
            m_helpers.emplace(helperCount(width), &m_waits, cores / 2 + 1);
            m_early.emplace(
                *m_helpers, m_stop.get_token(), &m_waits, extraEarlyThreadsPerWidth * static_cast<unsigned>(width));
            m_early->start(std::max(width, measuring != 0 ? measuring : cores - 1));
        } catch (...) {
            end();
            throw;
        }
    }

    ~Measuring() { end(); }

    Measuring(const Measuring &) = delete;
    Measuring &operator=(const Measuring &) = delete;

    // Called by discovery for each artifact it finds.
    void offer(const std::string &path) { m_early->offer(path); }

    // Discovery is over: no artifact is offered any more.
    void discoveryEnded() { m_early->close(); }

    // Where the scan's reads are sampled: discovery's too, so that all of them decide whether the reads wait.
    DiskWaits &waits() { return m_waits; }

    // Measures `projects` on at most `width` workers, which take them in list order and hand each result to
    // `nextCompletion` as it is done. Once only.
    void startSizing(std::vector<Project> projects, std::size_t width)
    {
        m_projects = std::move(projects);
        width = std::min(width, m_projects.size());
        m_workers.reserve(width);
        for (std::size_t i = 0; i < width; ++i)
            m_workers.emplace_back([this] {
                size();
            });
    }

    // The next measured project in completion order; absent when the workers ended without one (a failure that
    // left them nothing to send).
    std::optional<Completion> nextCompletion() { return m_completions.pop(); }

private:
    struct StopRequest {
        std::stop_source &stop;

        void operator()() const noexcept { stop.request_stop(); }
    };

    // Stops every thread and waits for it: the sizing workers and the early threads, then the helpers they use.
    void end() noexcept
    {
        m_stop.request_stop();
        if (m_early)
            m_early->close();
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
        m_early.reset();
        m_helpers.reset();
    }

    // Threads that share out large artifacts with whoever measures them: with the sizing workers and the walking
    // thread, one thread per core.
    static unsigned helperCount(std::size_t workers)
    {
        const auto cores = static_cast<unsigned>(Environment::availableCores());
        return cores > workers + 1 ? cores - static_cast<unsigned>(workers) - 1 : 0;
    }

    // One sizing worker: takes the next project until none is left or one could not be measured.
    void size() noexcept
    {
        try {
            const std::stop_token stop = m_stop.get_token();
            for (;;) {
                const std::size_t index = m_next.fetch_add(1);
                if (index >= m_projects.size())
                    return;
                Completion completion;
                completion.index = index;
                try {
                    completion.project = measured(
                        std::move(m_projects[index]),
                        stop,
                        [&](const std::string &path) {
                            return m_early->take(path, stop);
                        },
                        &completion.unreadable);
                } catch (const std::exception &error) {
                    completion.error = error.what();
                }
                const bool ended = !completion.project;
                m_completions.push(std::move(completion));
                if (ended)
                    return;
            }
        } catch (...) {
            // Nothing may leave a thread: stop everything and let the producer see the channel end early.
            m_stop.request_stop();
            m_completions.close();
        }
    }

    // Measured on a cold cache of a 1,000,000-entry tree: with fewer, reads were still idle in the disk's queue;
    // with more, the threads took turns for the processors.
    static constexpr unsigned extraEarlyThreadsPerWidth = 3;

    std::stop_source m_stop;
    const std::stop_callback<StopRequest> m_forwardCancel;
    DiskWaits m_waits;
    std::optional<Sizer::HelperPool> m_helpers;
    std::optional<EarlyMeasurements> m_early;
    std::vector<Project> m_projects;
    std::atomic<std::size_t> m_next{0};
    Channel<Completion> m_completions;
    std::vector<std::thread> m_workers;
};

class ScanTask
{
public:
    ScanTask(ScanConfiguration configuration, Channel<ScanEvent> &events, std::stop_token stop)
        : m_configuration(std::move(configuration))
        , m_events(events)
        , m_stop(std::move(stop))
    {
    }

    // Runs the whole scan on the calling thread and ends the stream; never throws.
    void run() noexcept
    {
        try {
            scan();
            m_events.close();
        } catch (const std::exception &error) {
            closeWithError(error.what());
        } catch (...) {
            closeWithError("The scan failed unexpectedly.");
        }
    }

private:
    void closeWithError(const char *message) noexcept
    {
        try {
            m_events.close(std::string(message));
        } catch (...) {
            m_events.close();
        }
    }

    void scan()
    {
        const auto start = std::chrono::steady_clock::now();
        // Each root answers on a thread of its own within the bound, so that one on a hung share cannot hold the scan.
        Scanner::CheckedRoots checked = Scanner::checkRoots(
            m_configuration.roots, m_configuration.policyHome, m_configuration.rootAnswerBound, m_stop);
        if (m_stop.stop_requested())
            return;
        if (!m_configuration.roots.empty() && checked.resolved.empty() && checked.missingRoots.empty()) {
            // Every location was refused or did not answer: no list of projects, which would stand for an empty
            // one found on the disk.
            ScanSummary summary;
            summary.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            summary.unansweredRoots = std::move(checked.unansweredRoots);
            summary.refusedRoots = std::move(checked.refusedRoots);
            m_events.push(ScanEvent{std::move(summary)});
            return;
        }
        const std::vector<std::string> excluded = PathUtil::resolvedOrAsGiven(m_configuration.excludedPaths);
        Scanner::NormalizedRoots roots{
            Scanner::outermostRoots(std::move(checked.resolved), excluded), std::move(checked.missingRoots)};
        const std::vector<std::string> ignored = PathUtil::resolvedOrAsGiven(m_configuration.ignoredPaths);
        Scanner::Throttle throttle;
        const std::size_t width = static_cast<std::size_t>(std::max(1, m_configuration.sizingConcurrency));
        // Most artifacts are small, and one thread measures a small one faster than several share it out: many
        // measurements at once keep the cores busy, and a large one is shared out with the helpers.
        Measuring measuring(width, static_cast<std::size_t>(std::max(0, m_configuration.measuringThreads)), m_stop);

        std::vector<Project> projects;
        std::int64_t folders = 0;
        std::int64_t unreadableCount = 0;
        // What discovery could not read, root by root, with the end of each root's projects in `projects`.
        std::vector<std::pair<std::vector<UnreadableFolder>, std::size_t>> unreadableByRoot;
        for (const std::string &root : roots.roots) {
            if (m_stop.stop_requested())
                return;
            const std::int64_t foldersBefore = folders;
            const auto projectsBefore = static_cast<std::int64_t>(projects.size());
            const ProjectDiscovery discovery{root,
                ignored,
                excluded,
                [&](std::int64_t visited, std::int64_t found, const std::string &path) {
                    if (throttle.shouldFire())
                        m_events.push(progressEvent(
                            ScanProgress::Discovering{}, foldersBefore + visited, projectsBefore + found, path));
                },
                static_cast<std::size_t>(std::max(0, m_configuration.discoveryThreads)),
                &measuring.waits()};
            auto result = discovery.run(m_stop, [&measuring](const std::string &path) {
                measuring.offer(path);
            });
            if (!result)
                return;
            projects.insert(projects.end(),
                std::make_move_iterator(result->projects.begin()),
                std::make_move_iterator(result->projects.end()));
            folders += result->directoriesVisited;
            unreadableCount += result->unreadableCount;
            unreadableByRoot.emplace_back(std::move(result->unreadableFolders), projects.size());
        }
        measuring.discoveryEnded();
        if (m_stop.stop_requested())
            return;

        ScanSummary summary;
        summary.projectCount = static_cast<std::int64_t>(projects.size());
        for (const Project &project : projects)
            summary.artifactCount += static_cast<std::int64_t>(project.artifacts.size());
        m_events.push(ScanEvent{ScanEvent::Discovered{projects}});

        std::vector<std::vector<UnreadableFolder>> unmeasured(projects.size()); // by project
        if (sizeAll(std::move(projects), folders, width, measuring, unmeasured) == Stop::cancelled)
            return;

        // Scan location by scan location: the folders its walk could not read, then those its measurements could
        // not read, project by project.
        std::size_t project = 0;
        for (auto &[walked, end] : unreadableByRoot) {
            summary.unreadableFolders.insert(summary.unreadableFolders.end(),
                std::make_move_iterator(walked.begin()),
                std::make_move_iterator(walked.end()));
            for (; project < end; ++project) {
                unreadableCount += static_cast<std::int64_t>(unmeasured[project].size());
                summary.unreadableFolders.insert(summary.unreadableFolders.end(),
                    std::make_move_iterator(unmeasured[project].begin()),
                    std::make_move_iterator(unmeasured[project].end()));
            }
        }
        summary.unreadableCount = unreadableCount;
        summary.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        summary.missingRoots = std::move(roots.missingRoots);
        summary.unansweredRoots = std::move(checked.unansweredRoots);
        summary.refusedRoots = std::move(checked.refusedRoots);
        m_events.push(ScanEvent{std::move(summary)});
    }

    // Measures the projects on at most `width` threads of `measuring`, which take the projects in list order; only
    // this thread emits, in completion order. A failing measurement ends the scan with its error (`measuring` stops
    // the other threads when the scan is left).
    Stop sizeAll(std::vector<Project> projects,
        std::int64_t folders,
        std::size_t width,
        Measuring &measuring,
        std::vector<std::vector<UnreadableFolder>> &unreadable)
    {
        const std::size_t count = projects.size();
        if (count == 0)
            return Stop::none;
        measuring.startSizing(std::move(projects), width);

        const auto total = static_cast<std::int64_t>(count);
        for (std::int64_t done = 1; done <= total; ++done) {
            std::optional<Completion> completion = measuring.nextCompletion();
            if (!completion)
                throw std::runtime_error("Measuring the projects failed unexpectedly.");
            if (completion->error)
                throw std::runtime_error(*completion->error);
            if (!completion->project)
                return Stop::cancelled;
            unreadable[completion->index] = std::move(completion->unreadable);
            std::string path = completion->project->path;
            m_events.push(ScanEvent{ScanEvent::Sized{std::move(*completion->project)}});
            m_events.push(progressEvent(ScanProgress::Sizing{done, total}, folders, total, std::move(path)));
        }
        return Stop::none;
    }

    const ScanConfiguration m_configuration;
    Channel<ScanEvent> &m_events;
    const std::stop_token m_stop;
};

} // namespace

// --- ScanStream ---

// The producer writes to `events` until it ends, so the state stops and joins it before anything goes.
struct ScanStream::State {
    Channel<ScanEvent> events;
    std::jthread producer;

    State() = default;
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    ~State()
    {
        producer.request_stop();
        events.terminate();
        if (producer.joinable())
            producer.join();
    }
};

ScanStream::ScanStream(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

ScanStream::ScanStream(ScanStream &&) noexcept = default;

ScanStream &ScanStream::operator=(ScanStream &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state); // the old state joins its producer here
    }
    return *this;
}

ScanStream::~ScanStream()
{
    cancel();
}

std::optional<ScanEvent> ScanStream::next()
{
    if (!m_state)
        return std::nullopt;
    return m_state->events.pop();
}

std::optional<std::string> ScanStream::error() const
{
    if (!m_state)
        return std::nullopt;
    return m_state->events.error();
}

void ScanStream::cancel()
{
    if (!m_state)
        return;
    m_state->producer.request_stop();
    m_state->events.terminate();
}

// --- Scanner ---

namespace Scanner
{

ScanStream scan(ScanConfiguration configuration)
{
    auto state = std::make_unique<ScanStream::State>();
    Channel<ScanEvent> &events = state->events;
    try {
        state->producer = std::jthread([&events, configuration = std::move(configuration)](std::stop_token stop) {
            ScanTask(configuration, events, std::move(stop)).run();
        });
    } catch (const std::exception &error) {
        events.close(std::string(error.what()));
    }
    return ScanStream(std::move(state));
}

namespace
{

// One root's check, as its thread finds it.
struct RootAnswer {
    enum class Kind {
        folder,
        missing,
        refused,
    };

    Kind kind = Kind::missing;
    std::string resolved;
};

RootAnswer checkRoot(const std::string &root, const std::string &policyHome)
{
    if (!policyHome.empty() && LocationPolicy::refusal(root, policyHome))
        return RootAnswer{RootAnswer::Kind::refused, {}};
    const auto resolved = PathUtil::resolved(root);
    const auto status = resolved ? FileStat::lstat(*resolved) : std::nullopt;
    if (!status || status->kind != FileKind::directory)
        return RootAnswer{RootAnswer::Kind::missing, {}};
    return RootAnswer{RootAnswer::Kind::folder, *resolved};
}

} // namespace

CheckedRoots checkRoots(const std::vector<std::string> &roots,
    const std::string &policyHome,
    std::chrono::milliseconds bound,
    std::stop_token stop)
{
    // Each root on a thread of its own, which holds its own copies: one on a hung share may never return.
    const std::vector<std::optional<RootAnswer>> answers = DetachedThreads::callEachWithin<RootAnswer>(
        roots.size(),
        [roots, policyHome](std::size_t index) {
            return checkRoot(roots[index], policyHome);
        },
        bound,
        std::move(stop));
    CheckedRoots checked;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::optional<RootAnswer> &answer = answers[i];
        if (!answer)
            checked.unansweredRoots.push_back(roots[i]);
        else if (answer->kind == RootAnswer::Kind::refused)
            checked.refusedRoots.push_back(roots[i]);
        else if (answer->kind == RootAnswer::Kind::missing)
            checked.missingRoots.push_back(roots[i]);
        else
            checked.resolved.push_back(answer->resolved);
    }
    return checked;
}

NormalizedRoots normalizeRoots(
    const std::vector<std::string> &roots, const std::vector<std::string> &resolvedExcludedPaths)
{
    NormalizedRoots result;
    std::vector<std::string> kept;
    for (const std::string &root : roots) {
        const RootAnswer answer = checkRoot(root, {});
        if (answer.kind != RootAnswer::Kind::folder) {
            result.missingRoots.push_back(root);
            continue;
        }
        kept.push_back(answer.resolved);
    }
    result.roots = outermostRoots(std::move(kept), resolvedExcludedPaths);
    return result;
}

std::vector<std::string> outermostRoots(
    std::vector<std::string> kept, const std::vector<std::string> &resolvedExcludedPaths)
{
    std::vector<std::string> outermost;
    std::ranges::sort(kept);
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    for (const std::string &root : kept) {
        const bool covered = std::ranges::any_of(kept, [&](const std::string &other) {
            if (!PathUtil::isStrictlyInside(root, other))
                return false;
            // The walk of `other` skips an excluded folder inside it, and every root in there with it.
            const bool skippedByOther = std::ranges::any_of(resolvedExcludedPaths, [&](const std::string &excluded) {
                return PathUtil::isStrictlyInside(excluded, other)
                    && (root == excluded || PathUtil::isStrictlyInside(root, excluded));
            });
            return !skippedByOther;
        });
        if (!covered)
            outermost.push_back(root);
    }
    return outermost;
}

std::optional<Project> sizeProject(
    Project project, std::stop_token stop, Sizer::HelperPool *helpers, std::vector<UnreadableFolder> *unreadableFolders)
{
    return measured(
        std::move(project),
        stop,
        [&](const std::string &path) {
            return Sizer::size(path, stop, helpers);
        },
        unreadableFolders);
}

void attachGitTracking(Project &project)
{
    if (!project.isGitRepository || project.artifacts.empty())
        return;
    std::vector<std::string> relative;
    relative.reserve(project.artifacts.size());
    for (const Artifact &artifact : project.artifacts)
        relative.push_back(PathUtil::relativePath(artifact.path, project.path));

    std::optional<TrackedFileCounts> counts;
    if (const auto repository = GitRepository::discover(project.path))
        counts = repository->trackedFileCounts(relative);

    for (std::size_t i = 0; i < project.artifacts.size(); ++i) {
        Artifact &artifact = project.artifacts[i];
        artifact.trackedFiles.reset();
        bool unknown = !counts;
        if (counts && !counts->empty()) {
            if (const auto found = counts->find(relative[i]); found != counts->end()) {
                artifact.trackedFiles = found->second;
                unknown = !found->second; // under a collapsed folder of a sparse index
            }
        }
        artifact.gitTrackingUnknown = unknown;
    }
}

// --- Throttle ---

Throttle::Throttle(std::function<Clock::time_point()> now)
    : m_now(std::move(now))
{
}

bool Throttle::shouldFire()
{
    std::lock_guard lock(m_lock);
    const Clock::time_point now = m_now();
    if (m_last && now - *m_last < interval)
        return false;
    m_last = now;
    return true;
}

} // namespace Scanner

} // namespace quarnel
