#pragma once

// How a worker thread hands a result to a part on the GUI thread.

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace quarnel
{

namespace detail
{

// ThreadSanitizer cannot see the lock of Qt's event queue (Qt is not built with it), so the posting end releases
// and the receiving end acquires the functor's own address: what the worker wrote before posting is then seen as
// ordered before what the GUI thread does with it, and nothing else is.
template <typename Work>
class HandedOver
{
public:
    explicit HandedOver(Work &&work)
        : m_work(std::move(work))
    {
        posted();
    }

    // Qt moves the functor into the queued call last of all: the release there covers every write made into it.
    HandedOver(HandedOver &&other) noexcept(std::is_nothrow_move_constructible_v<Work>)
        : m_work(std::move(other.m_work))
    {
        posted();
    }

    HandedOver(const HandedOver &) = delete;
    HandedOver &operator=(const HandedOver &) = delete;
    HandedOver &operator=(HandedOver &&) = delete;

    // Destroyed by whichever end lets go last: the receiving thread (after the call, or dropping it with its
    // context), or the posting one when the call ran before `invokeMethod` returned there.
    ~HandedOver() { received(); }

    void operator()()
    {
        received();
        m_work();
        posted();
    }

private:
    void posted()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }

    void received()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }

    Work m_work;
};

} // namespace detail

/// Runs `work` on `context`'s thread at a next turn of its event loop, queued even from that thread; a call still
/// queued when `context` is destroyed is dropped with it. Every hand-over from a worker to the GUI thread goes
/// through here. Throws what `QMetaObject::invokeMethod` throws (`std::bad_alloc`).
template <typename Work>
void handOver(QObject *context, Work &&work)
{
    QMetaObject::invokeMethod(context,
        detail::HandedOver<std::decay_t<Work>>(std::decay_t<Work>(std::forward<Work>(work))),
        Qt::QueuedConnection);
}

} // namespace quarnel
