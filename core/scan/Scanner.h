#pragma once

#include "core/base/Channel.h"
#include "core/base/UserFolders.h"
#include "core/rules/Project.h"
#include "core/scan/ScanConfiguration.h"
#include "core/scan/ScanEvent.h"
#include "core/scan/Sizer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quarnel
{

class ScanStream;

namespace Scanner
{
ScanStream scan(ScanConfiguration configuration);
} // namespace Scanner

/// The consumer's handle on one running scan: a stream of `ScanEvent`s with an unbounded buffer, fed by the scan's
/// own threads (a producer that walks the locations, with helpers that read folders ahead of its walk, a thread per
/// core beside the walking one, and no fewer than `sizingConcurrency`, that measure artifacts as soon as the walk
/// finds them, `sizingConcurrency` threads that then measure the projects, and helpers that share out large
/// artifacts). A slow
/// consumer never slows the scan, and no event is lost while the stream is open.
///
/// One thread consumes with `next()`; `cancel()` may be called from any thread, also while another thread waits in
/// `next()`. Not copyable; movable.
class ScanStream
{
public:
    ScanStream(ScanStream &&) noexcept;
    ScanStream &operator=(ScanStream &&) noexcept;
    ScanStream(const ScanStream &) = delete;
    ScanStream &operator=(const ScanStream &) = delete;

    /// Cancels the scan and waits for its threads to end. They stop at their next cancellation check (every 512 walk
    /// entries while discovering, before each artifact and every 2048 entries while measuring), so this may wait
    /// for a moment; to stay responsive, `cancel()` first from the thread that decides and destroy the handle where
    /// waiting does no harm. No other thread may still be inside `next()`.
    ~ScanStream();

    /// The next event, waiting for one; absent once the stream has ended: after `finished`, after an error (see
    /// `error()`), or after `cancel()`. Events pushed before an error stay readable before the end.
    std::optional<ScanEvent> next();

    /// After `next()` answered absent: the description of the error that ended the scan early (no `finished` was
    /// sent). Absent when the scan finished normally or was cancelled.
    std::optional<std::string> error() const;

    /// Ends the stream from the consumer's side, never waiting: buffered and later events are dropped, `next()`
    /// answers absent at once (also one waiting on another thread), and the scan's threads are told to stop.
    void cancel();

private:
    friend ScanStream Scanner::scan(ScanConfiguration configuration);

    struct State;

    explicit ScanStream(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

/// Turns scan locations into projects, measured, with their Git tracking.
namespace Scanner
{

/// Starts a scan at once on threads of its own and returns its stream. The scan resolves the excluded, root and
/// ignored paths, walks the roots one after another, announces every project, measures them at most
/// `sizingConcurrency` at a time in completion order, and ends with the summary. Artifacts found by the walk are
/// measured while it goes on (a found artifact is never walked by discovery, so its size cannot depend on the rest
/// of the walk); the events and their order are the same as if all measuring came after the walk. Problems on the disk
/// never end the scan; an unexpected failure (no thread could be started, memory exhausted) ends the stream with an
/// error.
ScanStream scan(ScanConfiguration configuration);

struct NormalizedRoots {
    /// Resolved, without duplicates, sorted, and without roots that a walk of another root covers.
    std::vector<std::string> roots;
    /// Configured roots that are no existing folder, exactly as configured, in order, duplicates kept.
    std::vector<std::string> missingRoots;

    bool operator==(const NormalizedRoots &) const = default;
};

/// What each root's check found, roots in the order given.
struct CheckedRoots {
    /// The roots that resolved to a folder the policy accepts, through realpath, in order.
    std::vector<std::string> resolved;
    /// As in `NormalizedRoots`.
    std::vector<std::string> missingRoots;
    /// Roots the location policy refuses, as given.
    std::vector<std::string> refusedRoots;
    /// Roots whose check did not answer within the bound, as given.
    std::vector<std::string> unansweredRoots;

    bool operator==(const CheckedRoots &) const = default;
};

/// Checks every root at once, each on a thread of its own that is left behind when it does not answer within
/// `bound` (it holds nothing but its own copies): the location policy for `policyHome` (unless empty), realpath,
/// and whether it is a folder. Returns when all answered, when `bound` passed, or soon after `stop` was requested
/// (then what had answered).
CheckedRoots checkRoots(const std::vector<std::string> &roots,
    const std::string &policyHome,
    std::chrono::milliseconds bound,
    std::stop_token stop = {});

/// `resolved` (roots through realpath, each a folder) sorted, without duplicates and without roots that a walk of
/// another covers, as `normalizeRoots` does.
std::vector<std::string> outermostRoots(
    std::vector<std::string> resolved, const std::vector<std::string> &resolvedExcludedPaths);

/// Resolves `roots` with realpath; a root that does not resolve to a folder is missing. A root strictly inside
/// another is dropped, unless it is or lies inside one of `resolvedExcludedPaths` that is strictly inside that other
/// root (the other walk skips it). Reads the file system; no events.
NormalizedRoots normalizeRoots(
    const std::vector<std::string> &roots, const std::vector<std::string> &resolvedExcludedPaths);

/// `project` with every artifact measured and its Git tracking attached. Absent when `stop` was requested, which is
/// checked before each artifact and inside the sizer. `helpers` (optional) share out the folders of each artifact.
/// The folders the sizer could not read whole are appended to `unreadableFolders` (when given), artifact by artifact.
std::optional<Project> sizeProject(Project project,
    std::stop_token stop = {},
    Sizer::HelperPool *helpers = nullptr,
    std::vector<UnreadableFolder> *unreadableFolders = nullptr);

/// Sets each artifact's `trackedFiles` from the project's Git index (by its path relative to the project, or its
/// whole path when it lies elsewhere), or marks all `gitTrackingUnknown` when no index could be read (and those that
/// a collapsed folder of a sparse index overlaps, whose count cannot be known). A project that is no Git repository,
/// or has no artifacts, is left unchanged and no Git file is read.
void attachGitTracking(Project &project);

/// Lets progress through at most once per `interval`; shared by the progress callbacks of one scan. Thread-safe.
class Throttle
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds interval{100};

    /// `now` is the clock asked on every call; tests pass their own.
    explicit Throttle(std::function<Clock::time_point()> now = Clock::now);

    /// True for the first call and then whenever at least `interval` has passed since the last call that answered
    /// true. A clock that goes back answers false until `interval` after that last time is reached again.
    bool shouldFire();

private:
    std::function<Clock::time_point()> m_now;
    std::mutex m_lock;
    std::optional<Clock::time_point> m_last;
};

} // namespace Scanner

} // namespace quarnel
