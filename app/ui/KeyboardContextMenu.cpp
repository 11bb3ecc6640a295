#include "app/ui/KeyboardContextMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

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
        if (event->type() == QEvent::ContextMenu) {
            // A menu opened from the keyboard starts on its first item, as the menu bar's do: a screen reader
            // speaks the current item, and says nothing of a menu without one.
            m_keyboardMenuPending =
                static_cast<const QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
            return false;
        }
        if (event->type() == QEvent::Show && m_keyboardMenuPending) {
            if (auto *menu = qobject_cast<QMenu *>(watched); menu && menu->isWindow()) {
                m_keyboardMenuPending = false;
                QMetaObject::invokeMethod(
                    menu,
                    [menu] {
                        activateFirstAction(menu);
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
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
        m_keyboardMenuPending = false;
        return menu.isAccepted();
    }

private:
    static void activateFirstAction(QMenu *menu)
    {
        if (!menu->isVisible() || menu->activeAction())
            return;
        const QList<QAction *> actions = menu->actions();
        const auto first = std::find_if(actions.begin(), actions.end(), [](const QAction *action) {
            return action->isVisible() && action->isEnabled() && !action->isSeparator();
        });
        if (first != actions.end())
            menu->setActiveAction(*first);
    }

    bool m_keyboardMenuPending = false;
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
