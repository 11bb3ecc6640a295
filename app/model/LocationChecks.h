// Checks of the scan locations on threads of their own.
#pragma once

#include "core/scan/LocationPolicy.h"
#include "core/store/AppSettings.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace quarnel
{

/// What the disk says about a scan location, found on threads of its own: a location on a hung network mount may
/// never answer, and the window must not wait for it. At most one check of a path runs at a time, and at most
/// `maximumRunning` checks in all, so a mount that hangs holds one thread, not one per refresh. The model keeps one
/// for every window, menu and scan start to read. GUI thread only.
class LocationChecks : public QObject
{
    Q_OBJECT

public:
    struct Answer {
        /// Why the location policy refuses the path for the home folder of the check; absent when it accepts it.
        std::optional<LocationPolicy::Refusal> refusal;
        /// The path through realpath; absent when it does not resolve.
        std::optional<std::string> resolved;

        bool operator==(const Answer &) const = default;

        bool refused() const { return refusal.has_value(); }
    };

    /// Where the checks run. On the calling thread, `answer` asks the disk at every call and `check` does nothing
    /// (tests that look at the answers at once); the application checks in the background.
    enum class Mode {
        background,
        callingThread,
    };

    /// The function that answers one path for the user whose home folder is `home`, called on a check's thread.
    /// Empty: the location policy, and realpath.
    using Check = std::function<Answer(const std::string &path, const std::string &home)>;

    /// The location policy's answer and realpath: the check when none is given.
    static Answer policyAnswer(const std::string &path, const std::string &home);

    /// A check running longer than this makes its location unknown until it answers.
    static constexpr std::chrono::milliseconds answerBound{500};
    /// An answer younger than this is used again instead of checking once more.
    static constexpr std::chrono::milliseconds freshFor{1000};
    static constexpr std::size_t maximumRunning = 8;

    explicit LocationChecks(Check check = {}, QObject *parent = nullptr);
    LocationChecks(Check check, Mode mode, QObject *parent = nullptr);
    /// Running checks are left to end on their own; their answers go nowhere.
    ~LocationChecks() override;

    /// The answer for `path`; absent while it is not known: never checked, or a check runs longer than
    /// `answerBound`.
    std::optional<Answer> answer(const std::string &path) const;

    /// Starts a check of each path whose answer is not fresh and that is not being checked already, as far as the
    /// bound on running checks allows. Returns at once.
    void check(const std::vector<std::string> &paths);

    /// As `check`, also for paths whose answer is fresh: after something that may have changed them (a scan).
    void checkAgain(const std::vector<std::string> &paths);

    /// Follows each location through its bookmark (`ScanRoot::resolve`) on a thread of its own and hands `done` the
    /// roots as given and as followed, through the event loop; never when that thread does not return. On the
    /// calling thread in `Mode::callingThread`.
    void follow(std::vector<ScanRoot> roots,
        std::function<void(const std::vector<ScanRoot> &given, std::vector<ScanRoot> followed)> done);

    Mode mode() const { return m_mode; }

signals:
    /// Some location's answer changed, or became unknown because its check took too long.
    void answersChanged();

private:
    struct Shared;

    struct Entry {
        std::optional<Answer> answer;
        std::chrono::steady_clock::time_point answered;
        /// When the running check started; absent while none runs.
        std::optional<std::chrono::steady_clock::time_point> running;
        /// The running check passed the bound and readers were told.
        bool toldSlow = false;
    };

    void take(const std::string &path, std::optional<Answer> answer);
    void noteSlowChecks();
    void start(const std::vector<std::string> &paths, bool again);
    /// The check of `path` on the calling thread; absent when it threw.
    std::optional<Answer> checkNow(const std::string &path, const std::string &home) const;

    Check m_check;
    Mode m_mode = Mode::background;
    std::shared_ptr<Shared> m_shared;
    std::map<std::string, Entry> m_entries;
    std::size_t m_running = 0;
    QTimer *m_slowTimer;
};

} // namespace quarnel
