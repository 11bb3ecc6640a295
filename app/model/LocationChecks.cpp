#include "app/model/LocationChecks.h"

#include "core/base/Environment.h"
#include "core/base/PathUtil.h"
#include "core/scan/LocationPolicy.h"

#include <QMetaObject>
#include <QTimer>

#include <mutex>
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

LocationChecks::LocationChecks(Check check, QObject *parent)
    : QObject(parent)
    , m_check(check ? std::move(check) : Check([](const std::string &path, const std::string &home) {
        Answer answer;
        answer.refused = LocationPolicy::refusal(path, home).has_value();
        answer.resolved = PathUtil::resolved(path);
        return answer;
    }))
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

std::optional<LocationChecks::Answer> LocationChecks::answer(const std::string &path) const
{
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
    const auto now = std::chrono::steady_clock::now();
    // Read here: the checks' threads never read the environment.
    const std::string home = Environment::homeDirectory();
    for (const std::string &path : paths) {
        Entry &entry = m_entries[path];
        if (entry.running || (entry.answer && now - entry.answered < freshFor))
            continue;
        if (m_running >= maximumRunning)
            break;
        entry.running = now;
        ++m_running;
        // Detached: a check stuck in the kernel cannot be joined, and nothing waits for it.
        std::thread([shared = m_shared, check = m_check, path, home] {
            std::optional<Answer> answer;
            try {
                answer = check(path, home);
            } catch (...) {
                // Counted out without an answer: the location keeps what was known, and the next check tries again.
            }
            const std::lock_guard lock(shared->mutex);
            if (shared->owner) {
                QMetaObject::invokeMethod(
                    shared->owner,
                    [owner = shared->owner, path, answer = std::move(answer)]() mutable {
                        owner->take(path, std::move(answer));
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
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
