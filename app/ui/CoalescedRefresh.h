#pragma once

#include <QObject>

#include <functional>

namespace quarnel
{

/// How a view follows the model: every change signal marks the view dirty, and the view refreshes once, at the next
/// turn of the event loop, however many signals arrived before. Owned by the view (as its child), so a refresh
/// never runs after the view is gone.
class CoalescedRefresh : public QObject
{
    Q_OBJECT

public:
    CoalescedRefresh(QObject *owner, std::function<void()> refresh);

    /// Connects `signal` of `sender` (arguments ignored) to `schedule`.
    template <typename Sender, typename Signal>
    void watch(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &CoalescedRefresh::schedule);
    }

    bool isPending() const { return m_pending; }

    /// Marks the view dirty; the refresh runs once at the next turn of the event loop.
    void schedule();

    /// Runs a pending refresh now (when the view must be current at once, such as before it is first shown).
    void flush();

private:
    void run();

    std::function<void()> m_refresh;
    bool m_pending = false;
};

} // namespace quarnel
