#include "app/ui/WindowRouter.h"

#include "app/ui/FocusOrder.h"
#include "app/ui/KeyboardContextMenu.h"
#include "app/ui/KitAccessibility.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quarnel
{

namespace
{

constexpr char screenKeeperName[] = "quarnelScreenKeeper";

// Watches one window (its parent) and keeps it on its screen whenever it is shown. Found again by its name: without
// a meta-object of its own, a cast could not tell it from any other child.
class ScreenKeeper : public QObject
{
public:
    explicit ScreenKeeper(QWidget *window)
        : QObject(window)
    {
        setObjectName(QLatin1String(screenKeeperName));
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show) {
            WindowRouter::clampToAvailableGeometry(window);
            // The frame is known only once the window manager has framed the window: kept inside once more then.
            m_untilFramed = !framed(window);
            m_looks = 0;
            if (m_untilFramed)
                QTimer::singleShot(100, this, &ScreenKeeper::look);
        } else if (m_untilFramed && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            && framed(window)) {
            m_untilFramed = false;
            QTimer::singleShot(0, window, [window] {
                WindowRouter::clampToAvailableGeometry(window);
            });
        }
        return false;
    }

private:
    static bool framed(const QWidget *window)
    {
        return window->isVisible() && window->frameGeometry() != window->geometry();
    }

    // Where the window manager framed the window before its move reached Qt: a look a little later, a few times.
    void look()
    {
        auto *window = static_cast<QWidget *>(parent());
        if (!m_untilFramed)
            return;
        if (framed(window)) {
            m_untilFramed = false;
            WindowRouter::clampToAvailableGeometry(window);
        } else if (++m_looks < 20) {
            QTimer::singleShot(100, this, &ScreenKeeper::look);
        }
    }

    bool m_untilFramed = false;
    int m_looks = 0;
};

QScreen *screenOf(const QWidget *window)
{
    if (QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

WindowRouter::WindowRouter(QObject *parent)
    : QObject(parent)
{
    // Before any window exists: how assistive tools see the windows, a Tab order that follows what they draw, and
    // Shift+F10 for the context menus.
    installKitAccessibility();
    installVisualFocusOrder();
    installKeyboardContextMenu();
}

WindowRouter::~WindowRouter()
{
    closeAll();
}

void WindowRouter::registerScene(const QString &id, Scene scene)
{
    m_scenes.insert(id, std::move(scene));
    emit scenesChanged();
}

bool WindowRouter::hasScene(const QString &id) const
{
    return m_scenes.contains(id);
}

QWidget *WindowRouter::open(const QString &id)
{
    const auto found = m_scenes.constFind(id);
    if (found == m_scenes.constEnd())
        return nullptr;
    const Scene scene = *found; // the factory may register scenes

    QWidget *window = m_windows.value(id);
    const bool made = !window;
    if (made) {
        window = scene.make();
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (!scene.title.isEmpty())
            window->setWindowTitle(scene.title);
        window->resize(scene.defaultSize.isValid() ? scene.defaultSize : window->sizeHint());
        keepOnScreen(window);
        m_windows.insert(id, window);
        emit windowCreated(id, window);
    }
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    // Centred once shown, when the frame around it is known.
    if (made && scene.centred) {
        if (QScreen *screen = screenOf(window)) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->raise();
    window->activateWindow();
    return window;
}

QWidget *WindowRouter::window(const QString &id) const
{
    return m_windows.value(id);
}

std::vector<QWidget *> WindowRouter::windows() const
{
    std::vector<QWidget *> open;
    for (const QPointer<QWidget> &window : m_windows) {
        if (window)
            open.push_back(window);
    }
    return open;
}

void WindowRouter::closeAll()
{
    // Closing only schedules the deletion; the windows go now, while the model they show still exists.
    for (QWidget *window : windows()) {
        QPointer<QWidget> guard(window);
        window->close();
        delete guard.data();
    }
    m_windows.clear();
}

void WindowRouter::keepOnScreen(QWidget *window)
{
    if (!window->findChild<QObject *>(QLatin1String(screenKeeperName), Qt::FindDirectChildrenOnly))
        new ScreenKeeper(window);
}

void WindowRouter::clampToAvailableGeometry(QWidget *window)
{
    if (!window->isWindow())
        return;
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    // The frame around the client area is known only once the window manager has framed the window; before the
    // first show it is taken as none.
    const QRect client = window->geometry();
    const QRect frame = window->isVisible() ? window->frameGeometry() : client;
    const QMargins margins(client.left() - frame.left(),
        client.top() - frame.top(),
        frame.right() - client.right(),
        frame.bottom() - client.bottom());
    const QRect clamped = clampedFrame(frame, availableRoom(*screen));
    if (clamped == frame)
        return;
    // A window's position is that of its frame: the window manager keeps the title bar where it is put.
    window->resize(clamped.marginsRemoved(margins).size());
    window->move(clamped.topLeft());
}

QRect WindowRouter::availableRoom(const QScreen &screen)
{
    // At a fractional scale the frame's logical size is rounded and may come out a pixel short.
    const qreal ratio = screen.devicePixelRatio();
    const int slack = ratio == std::floor(ratio) ? 0 : 1;
    return screen.availableGeometry().adjusted(0, 0, -slack, -slack);
}

QRect WindowRouter::clampedFrame(const QRect &frame, const QRect &available)
{
    if (!available.isValid())
        return frame;
    const int width = std::min(frame.width(), available.width());
    const int height = std::min(frame.height(), available.height());
    const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - width);
    const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - height);
    return QRect(x, y, width, height);
}

} // namespace quarnel
