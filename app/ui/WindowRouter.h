#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QScreen;

namespace quarnel
{

/// The identifiers of the application's windows. The Settings window has none of its own on the other desktops;
/// here it needs one to be opened by.
namespace WindowID
{

inline const QString main = QStringLiteral("main");
inline const QString history = QStringLiteral("history");
inline const QString feedback = QStringLiteral("feedback");
inline const QString about = QStringLiteral("about");
inline const QString settings = QStringLiteral("settings");

} // namespace WindowID

/// Opens the application's windows by identifier: one window per identifier, made on demand by the factory the
/// shell registered for it, and raised and activated when it is open already. Every window is deleted when closed,
/// so its view state starts afresh when it is opened again, and is kept inside the available area of its screen at
/// every show. GUI thread only.
class WindowRouter : public QObject
{
    Q_OBJECT

public:
    struct Scene {
        QString title;
        /// The size of a newly made window; empty: the window's own size hint.
        QSize defaultSize;
        /// A newly made window is centred on its screen; otherwise the window manager places it.
        bool centred = false;
        /// Makes the window (a widget without parent); never returns null.
        std::function<QWidget *()> make;
    };

    explicit WindowRouter(QObject *parent = nullptr);
    ~WindowRouter() override;

    /// Registers (or replaces) the scene of `id`. A window of the old scene that is open stays open.
    void registerScene(const QString &id, Scene scene);

    /// True when a scene is registered for `id`: commands that open it are enabled only then.
    bool hasScene(const QString &id) const;

    /// Opens the window of `id` (making it when none is open), restores it when minimised, shows, raises and
    /// activates it. Null when no scene is registered for `id`.
    QWidget *open(const QString &id);

    /// The open window of `id`; null when none is open.
    QWidget *window(const QString &id) const;

    /// The open windows, in no particular order.
    std::vector<QWidget *> windows() const;

    /// Closes every open window and deletes it at once.
    void closeAll();

    /// Keeps `window` inside the available area of its screen at every show (resized to fit, then moved inside).
    /// The router does this for its own windows; other top-level windows (dialogs, helper windows) may ask for it.
    static void keepOnScreen(QWidget *window);

    /// Resizes and moves `window` now so that its frame lies inside the available area of its screen.
    static void clampToAvailableGeometry(QWidget *window);

    /// The area of `screen` a window's frame may take: its available area, less a pixel at a fractional scale,
    /// where the frame's logical size is rounded.
    static QRect availableRoom(const QScreen &screen);

    /// The frame rectangle `frame` moved and shrunk, as little as possible, to lie inside `available`.
    static QRect clampedFrame(const QRect &frame, const QRect &available);

signals:
    /// A window was made for `id`, before it is first shown.
    void windowCreated(const QString &id, QWidget *window);
    /// A scene was registered; commands re-evaluate whether they are enabled.
    void scenesChanged();

private:
    QHash<QString, Scene> m_scenes;
    QHash<QString, QPointer<QWidget>> m_windows;
};

} // namespace quarnel
