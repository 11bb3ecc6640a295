#include "app/ui/Announcement.h"

#include "app/ui/KitAccessibility.h"

#include <QAccessible>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace quarnel
{

namespace
{

// A widget that paints nothing and takes no input: screen readers speak a notification when it is shown, so each
// announcement hides and shows it again under its new name.
QWidget *announcerOf(QWidget *window)
{
    if (auto *existing =
            window->findChild<QWidget *>(QLatin1String(announcementObjectName), Qt::FindDirectChildrenOnly))
        return existing;
    installKitAccessibility();
    auto *announcer = new QWidget(window);
    announcer->setObjectName(QLatin1String(announcementObjectName));
    announcer->setProperty(accessibleRoleProperty, static_cast<int>(QAccessible::Notification));
    announcer->setAttribute(Qt::WA_TransparentForMouseEvents);
    announcer->setFocusPolicy(Qt::NoFocus);
    announcer->setGeometry(0, 0, 1, 1);
    announcer->hide();
    return announcer;
}

// Owned by the window; it stops watching after the first activation.
class FirstActivation : public QObject
{
public:
    FirstActivation(QWidget *window, std::function<QString()> text)
        : QObject(window)
        , m_text(std::move(text))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate) {
            watched->removeEventFilter(this);
            // After the window's own focus event, which a screen reader says first.
            QPointer<QWidget> window = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, window, [window, text = m_text] {
                if (window)
                    announce(window, text());
            });
        }
        return false;
    }

private:
    std::function<QString()> m_text;
};

} // namespace

void announceOnFirstActivation(QWidget *window, std::function<QString()> text)
{
    if (window)
        new FirstActivation(window, std::move(text));
}

void announce(QWidget *anchor, const QString &text)
{
    if (!anchor || text.isEmpty())
        return;
    QWidget *window = anchor->window();
    if (!window->isVisible() || !window->isActiveWindow())
        return;
    QWidget *announcer = announcerOf(window);
    announcer->hide();
    announcer->setAccessibleName(text);
    announcer->show();
}

} // namespace quarnel
