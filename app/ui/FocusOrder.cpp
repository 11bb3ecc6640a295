/*
 * Makes Tab follow the layout on screen instead of the order in which widgets were created. An
 * application-wide filter sees a Tab press before the focused widget does and rebuilds that
 * window's tab chain, so layouts changed since the last press are taken into account. The order
 * comes from a depth-first walk over the widgets, after which followers are moved behind their
 * anchors.
 */
#include "app/ui/FocusOrder.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <vector>

namespace quarnel
{

namespace
{

void appendLayoutWidgets(QLayout *layout, QList<QWidget *> &out)
{
    std::vector<std::tuple<int, int, int>> order; // row, column, index
    // A grid lists its items in the order they were added, so they are sorted by cell, row first.
    // In other layouts each item gets row 0 and its own index as column, which leaves their order
    // as it is.
    auto *grid = qobject_cast<QGridLayout *>(layout);
    for (int index = 0; index < layout->count(); ++index) {
        int row = 0;
        int column = index;
        if (grid) {
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        }
        order.emplace_back(row, column, index);
    }
    std::ranges::sort(order);
    for (const auto &[row, column, index] : order) {
        QLayoutItem *item = layout->itemAt(index);
        // A nested layout's widgets go in at the place of that layout; spacers have neither widget
        // nor layout and drop out.
        if (QWidget *widget = item->widget())
            out.append(widget);
        else if (QLayout *inner = item->layout())
            appendLayoutWidgets(inner, out);
    }
}

// The direct child widgets of `widget` in the order they are drawn.
QList<QWidget *> orderedChildren(QWidget *widget)
{
    QList<QWidget *> ordered;
    if (auto *splitter = qobject_cast<QSplitter *>(widget)) {
        // The splitter's own index gives the order along its handle, which the order of its child
        // objects need not match.
        for (int index = 0; index < splitter->count(); ++index)
            ordered.append(splitter->widget(index));
    } else if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
        if (scroll->widget())
            ordered.append(scroll->widget());
    }
    if (QLayout *layout = widget->layout())
        appendLayoutWidgets(layout, ordered);
    // Children no layout places (overlays, a scroll area's viewport): after the rest, in the order they were made.
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !ordered.contains(child))
            ordered.append(child);
    }
    return ordered;
}

const char followerProperty[] = "quarnelFocusAnchor";

bool takesTabFocus(const QWidget *widget)
{
    // A widget with a focus proxy hands its focus on, so it gets no stop of its own.
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

void collect(QWidget *widget, QWidget *root, QSet<QWidget *> &visited, QList<QWidget *> &out)
{
    visited.insert(widget);
    // A parent comes before its children, and `root` itself is left out. Hidden and disabled
    // widgets stay in the list, as nothing here tests for them.
    if (widget != root && takesTabFocus(widget))
        out.append(widget);
    for (QWidget *child : orderedChildren(widget)) {
        // A layout may place a widget of another parent; it is reached there, once.
        if (!child->isWindow() && !visited.contains(child) && root->isAncestorOf(child))
            collect(child, root, visited, out);
    }
}

class TabOrderFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key event that a widget ignores travels on to its parents and passes this filter
        // again; comparing with the focus widget keeps the rebuild to the first delivery.
        if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            // Shift is missing from the mask on purpose of the test: Shift+Tab needs the same
            // chain, walked backwards.
            if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
                applyVisualFocusOrder(static_cast<QWidget *>(watched)->window());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QList<QWidget *> visualFocusOrder(QWidget *root)
{
    QList<QWidget *> out;
    QSet<QWidget *> visited;
    if (root)
        collect(root, root, visited, out);
    for (qsizetype index = 0; index < out.size();) {
        auto *anchor = qobject_cast<QWidget *>(out[index]->property(followerProperty).value<QObject *>());
        const qsizetype at = anchor ? out.indexOf(anchor) : -1;
        // In [A, B, F] with F following A, `at` is 0 and `index` 2, so F is reinserted at 1,
        // giving [A, F, B]. In [F, B, A], removing F shifts A from 2 to 1, so inserting at 2 puts
        // F right behind it: [B, A, F].
        if (at >= 0 && at + 1 != index && at != index) {
            QWidget *follower = out.takeAt(index);
            out.insert(at < index ? at + 1 : at, follower);
            if (at > index)
                continue; // the next widget moved into this place
        }
        ++index;
    }
    return out;
}

void setFocusFollower(QWidget *anchor, QWidget *follower)
{
    follower->setProperty(followerProperty, QVariant::fromValue<QObject *>(anchor));
}

void applyVisualFocusOrder(QWidget *window)
{
    const QList<QWidget *> order = visualFocusOrder(window);
    // Each pair links a widget to its predecessor, so the calls must run from front to back; fewer
    // than two widgets set nothing.
    for (qsizetype index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order[index - 1], order[index]);
}

void installVisualFocusOrder()
{
    // The application owns the filter, and the `QPointer` turns null when it is destroyed, so
    // repeated calls install one filter per application object.
    static QPointer<TabOrderFilter> filter;
    if (filter || !qApp)
        return;
    filter = new TabOrderFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace quarnel
