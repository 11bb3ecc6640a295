#include "app/ui/KeyboardContextMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace quarnel
{

namespace
{

class ContextMenuKeyFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // The key event is sent once to the focus widget, then to its parents when ignored: act on the first only.
        if (widget != QApplication::focusWidget() || QApplication::activePopupWidget() || !widget->isEnabled())
            return false;
        // Where the Menu key puts its menu: the input position, the current item's rectangle in an item view.
        const QPoint position = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, position, widget->mapToGlobal(position), key->modifiers());
        menu.setAccepted(false);
        QCoreApplication::sendEvent(widget, &menu);
        return menu.isAccepted();
    }
};

} // namespace

void installKeyboardContextMenu()
{
    static QPointer<ContextMenuKeyFilter> filter;
    if (filter || !qApp)
        return;
    filter = new ContextMenuKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace quarnel
