#include "app/model/LocationChecks.h"

#include "app/model/HandOver.h"
#include "app/model/Logging.h"
#include "core/base/DetachedThreads.h"
#include "core/base/Environment.h"
#include "core/base/PathUtil.h"
#include "core/scan/LocationPolicy.h"

#include <QMetaObject>
#include <QTimer>

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quarnel
{

/// What the checks' threads share with the object: the object itself while it lives. A thread posts its answer
/// under the lock, so the object cannot go away in between.
struct LocationChecks::Shared {
    std::mutex mutex;
    LocationChecks *owner = nullptr;
};

LocationChecks::Answer LocationChecks::policyAnswer(const std::string &path, const std::string &home)
{
    Answer answer;
    answer.refusal = LocationPolicy::refusal(path, home);
    answer.resolved = PathUtil::resolved(path);
    return answer;
}

LocationChecks::LocationChecks(Check check, QObject *parent)
    : LocationChecks(std::move(check), Mode::background, parent)
{
}

LocationChecks::LocationChecks(Check check, Mode mode, QObject *parent)
    : QObject(parent)
    , m_check(check ? std::move(check) : Check(&LocationChecks::policyAnswer))
    , m_mode(mode)
    , m_shared(std::make_shared<Shared>())
    , m_slowTimer(new QTimer(this))
{
    m_shared->owner = this;
    m_slowTimer->setSingleShot(true);
    connect(m_slowTimer, &QTimer::timeout, this, &LocationChecks::noteSlowChecks);
}

LocationChecks::~LocationChecks()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

std::optional<LocationChecks::Answer> LocationChecks::checkNow(const std::string &path, const std::string &home) const
{
    try {
        return m_check(path, home);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<LocationChecks::Answer> LocationChecks::answer(const std::string &path) const
{
    if (m_mode == Mode::callingThread)
        return checkNow(path, Environment::homeDirectory());
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return std::nullopt;
    const Entry &entry = found->second;
    if (entry.running && std::chrono::steady_clock::now() - *entry.running > answerBound)
        return std::nullopt;
    return entry.answer;
}

void LocationChecks::check(const std::vector<std::string> &paths)
{
    start(paths, false);
}

void LocationChecks::checkAgain(const std::vector<std::string> &paths)
{
    start(paths, true);
}

void LocationChecks::follow(std::vector<ScanRoot> roots,
    std::function<void(const std::vector<ScanRoot> &given, std::vector<ScanRoot> followed)> done)
{
    const auto followAll = [](std::vector<ScanRoot> followed) {
        for (ScanRoot &root : followed)
            root.resolve();
        return followed;
    };
    if (m_mode == Mode::callingThread) {
        std::vector<ScanRoot> followed = followAll(roots);
        done(roots, std::move(followed));
        return;
    }
    try {
        // Detached as the checks are, for the same reason; it reads nothing but its own copy of the roots.
        std::thread([shared = m_shared, roots = std::move(roots), done = std::move(done), followAll]() mutable {
            const DetachedThreads::Running running;
            std::vector<ScanRoot> followed;
            try {
                followed = followAll(roots);
            } catch (...) {
                return; // the roots stay as stored
            }
            const std::lock_guard lock(shared->mutex);
            if (shared->owner) {
                handOver(shared->owner,
                    [roots = std::move(roots), followed = std::move(followed), done = std::move(done)]() mutable {
                        done(roots, std::move(followed));
                    });
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the roots stay as stored until the next start.
    }
}

void LocationChecks::start(const std::vector<std::string> &paths, bool again)
{
    if (m_mode == Mode::callingThread)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Read here: the checks' threads never read the environment.
    const std::string home = Environment::homeDirectory();
    for (const std::string &path : paths) {
        Entry &entry = m_entries[path];
        if (entry.running || (!again && entry.answer && now - entry.answered < freshFor))
            continue;
        if (m_running >= maximumRunning)
            break;
        // Detached: a check stuck in the kernel cannot be joined, and nothing waits for it.
        try {
            std::thread([shared = m_shared, check = m_check, path, home] {
                const DetachedThreads::Running running;
                std::optional<Answer> answer;
                try {
                    answer = check(path, home);
                } catch (...) {
                    // Counted out without an answer: the location keeps what was known, and the next check tries again.
                }
                const std::lock_guard lock(shared->mutex);
                if (shared->owner) {
                    handOver(shared->owner, [owner = shared->owner, path, answer = std::move(answer)]() mutable {
                        owner->take(path, std::move(answer));
                    });
                }
            }).detach();
        } catch (const std::system_error &) {
            break; // no thread to be had now: the next refresh tries again
        }
        entry.running = now;
        ++m_running;
    }
    if (m_running > 0 && !m_slowTimer->isActive())
        m_slowTimer->start(answerBound + std::chrono::milliseconds(20));
}

void LocationChecks::take(const std::string &path, std::optional<Answer> answer)
{
    Entry &entry = m_entries[path];
    const bool wasUnknown = !this->answer(path).has_value();
    if (entry.running) {
        entry.running.reset();
        entry.toldSlow = false;
        --m_running;
    }
    if (!answer) {
        if (wasUnknown && entry.answer)
            emit answersChanged(); // known again, as it was
        return;
    }
    const bool changed = wasUnknown || entry.answer != answer;
    entry.answer = std::move(answer);
    entry.answered = std::chrono::steady_clock::now();
    if (changed)
        emit answersChanged();
}

void LocationChecks::noteSlowChecks()
{
    bool slow = false;
    bool waiting = false; // a running check has not passed the bound yet
    const auto now = std::chrono::steady_clock::now();
    for (auto &[path, entry] : m_entries) {
        if (!entry.running || entry.toldSlow)
            continue;
        if (now - *entry.running > answerBound) {
            qCWarning(logModel,
                "The check of a scan location has not answered within %lld ms: %s",
                static_cast<long long>(answerBound.count()),
                path.c_str());
            entry.toldSlow = true;
            slow = slow || entry.answer.has_value();
        } else {
            waiting = true;
        }
    }
    if (slow)
        emit answersChanged();
    if (waiting)
        m_slowTimer->start(answerBound);
}

} // namespace quarnel
