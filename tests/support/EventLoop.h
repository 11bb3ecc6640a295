#pragma once

#include <QCoreApplication>
#include <QEvent>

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

} // namespace quarnel::test
