/*
 * Makes the splitter pane around this widget non-collapsible. Construction and later parent
 * changes both schedule a step, which runs lock from the event loop.
 */
#include "app/main/InspectorCollapseLock.h"

#include <QEvent>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

namespace quarnel
{

InspectorCollapseLock::InspectorCollapseLock(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inspectorCollapseLock"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    setFocusPolicy(Qt::NoFocus);
    scheduleStep();
}

QSplitter *InspectorCollapseLock::lock(QWidget *widget, int *pane)
{
    // Goes up one parent at a time; a splitter with no pane holding the widget is passed over and
    // the search goes on above it.
    for (QWidget *ancestor = widget ? widget->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        auto *splitter = qobject_cast<QSplitter *>(ancestor);
        if (!splitter)
            continue;
        for (int index = 0; index < splitter->count(); ++index) {
            QWidget *item = splitter->widget(index);
            // isAncestorOf is false for the widget itself, so a widget that is a pane needs its
            // own test.
            if (item == widget || item->isAncestorOf(widget)) {
                splitter->setCollapsible(index, false);
                if (pane)
                    *pane = index;
                return splitter;
            }
        }
    }
    return nullptr;
}

bool InspectorCollapseLock::event(QEvent *event)
{
    // A new parent may put the lock into another window (or out of one): look again.
    if (event->type() == QEvent::ParentChange)
        scheduleStep();
    return QWidget::event(event);
}

void InspectorCollapseLock::scheduleStep()
{
    // The zero delay lets the calling code finish first, so a column built before it joins its
    // splitter is still found.
    QTimer::singleShot(0, this, [guard = QPointer<InspectorCollapseLock>(this)] {
        if (!guard)
            return;
        ++guard->m_stepsRun;
        lock(guard);
    });
}

} // namespace quarnel
