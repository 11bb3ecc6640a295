#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <chrono>
#include <thread>

namespace quarnel::test
{

/// How long a test waits for work on another thread (a cleanup, a scan) to come back through the event loop:
/// generous, since a sanitized build on a busy machine is slow.
constexpr int completionTimeoutMs = 20000;

/// Runs what was scheduled for the next event-loop turns (coalesced refreshes, a window's fit) and deletes closed
/// windows.
inline void settle()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// Runs the event loop until `condition` holds or `milliseconds` passed; the condition's last answer.
template <typename Condition>
bool eventually(Condition condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace quarnel::test
