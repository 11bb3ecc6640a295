#include "app/ui/CoalescedRefresh.h"

#include <QTimer>

namespace quarnel
{

CoalescedRefresh::CoalescedRefresh(QObject *owner, std::function<void()> refresh)
    : QObject(owner)
    , m_refresh(std::move(refresh))
{
}

void CoalescedRefresh::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, &CoalescedRefresh::run);
}

void CoalescedRefresh::flush()
{
    if (m_pending)
        run();
}

void CoalescedRefresh::run()
{
    // A flush may already have refreshed; the timer it left behind then finds nothing to do.
    if (!m_pending)
        return;
    // Cleared first: a refresh that makes the model signal again schedules the next turn.
    m_pending = false;
    m_refresh();
}

} // namespace quarnel
