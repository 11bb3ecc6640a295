/*
 * Exercises the router that creates windows on demand from registered scenes, brings existing ones
 * back, keeps them within the screen and sets how assistive tools see them. A scene must be
 * registered before its id can be opened; opening then runs the scene's factory once, and again
 * only after the window has been closed and deleted. The tests count factory calls and watch
 * windows through QPointer to follow their lifetime. Expected positions come from the real primary
 * screen, except for the pure clamping arithmetic, which uses a made-up one.
 */
#include "app/ui/WindowRouter.h"

#include "app/ui/KitAccessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <ostream>

using namespace quarnel;

// Readable failures.
static void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace
{

// Lets closed windows (deleted later) go.
void deleteClosedWindows()
{
    // A null receiver means all objects. Deferred deletes have to be asked for by type here, as
    // the tests do not return to an event loop that would carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The factory keeps the pointer to the counter, so the counter must stay alive for as long as the
// scene can be opened.
WindowRouter::Scene scene(int *made, QSize size = QSize(300, 200), QString title = QStringLiteral("About Quarnel"))
{
    WindowRouter::Scene scene;
    scene.title = std::move(title);
    scene.defaultSize = size;
    // The counter goes up before it is used, so the first window is "window1" and a second call
    // gives "window2". The windows have no parent.
    scene.make = [made] {
        ++*made;
        auto *window = new QLabel(QStringLiteral("window %1").arg(*made));
        window->setObjectName(QStringLiteral("window%1").arg(*made));
        return window;
    };
    return scene;
}

// The screen without the space reserved for panels and docks.
QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(WindowRouter, OpensOneWindowPerSceneOnDemandAndAFreshOneAfterClosing)
{
    WindowRouter router;
    int made = 0;
    QSignalSpy created(&router, &WindowRouter::windowCreated);
    QSignalSpy scenes(&router, &WindowRouter::scenesChanged);
    EXPECT_FALSE(router.hasScene(WindowID::about));
    // An unknown id gives null and runs no factory.
    EXPECT_EQ(router.open(WindowID::about), nullptr);
    EXPECT_EQ(made, 0);

    router.registerScene(WindowID::about, scene(&made));
    EXPECT_TRUE(router.hasScene(WindowID::about));
    EXPECT_EQ(scenes.count(), 1);
    EXPECT_EQ(router.window(WindowID::about), nullptr); // made on demand only
    EXPECT_EQ(made, 0);

    QWidget *first = router.open(WindowID::about);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("About Quarnel"));
    EXPECT_EQ(first->size(), QSize(300, 200));
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created[0][0].toString(), WindowID::about);
    EXPECT_EQ(created[0][1].value<QWidget *>(), first);
    // Activation comes from the window system some time after show, so it is waited for and not
    // just read.
    EXPECT_TRUE(QTest::qWaitForWindowActive(first));

    // Opening again brings the same window back, also from minimised or hidden.
    first->showMinimized();
    // The same pointer, together with the unchanged counts below, shows that the window was
    // restored and not made again.
    EXPECT_EQ(router.open(WindowID::about), first);
    EXPECT_FALSE(first->isMinimized());
    first->hide();
    EXPECT_EQ(router.open(WindowID::about), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(router.windows(), std::vector<QWidget *>{first});

    // Closing deletes it: the next open starts with a new window.
    QPointer<QWidget> closed(first);
    // With WA_DeleteOnClose, close() only schedules the deletion; the object exists until the
    // deferred delete is processed in the next line.
    first->close();
    deleteClosedWindows();
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(router.window(WindowID::about), nullptr);
    EXPECT_TRUE(router.windows().empty());
    QWidget *second = router.open(WindowID::about);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(made, 2);
    // The name proves that the factory ran again. The pointer alone would not, since a new window
    // may get the old one's address.
    EXPECT_EQ(second->objectName(), QStringLiteral("window2"));
    router.closeAll();
}

TEST(WindowRouter, CloseAllDeletesEveryWindowAtOnce)
{
    int made = 0;
    // Declared outside the inner block and set inside it, these turn null by themselves when their
    // windows are deleted.
    QPointer<QWidget> about;
    QPointer<QWidget> history;
    {
        WindowRouter router;
        router.registerScene(WindowID::about, scene(&made));
        router.registerScene(WindowID::history, scene(&made));
        about = router.open(WindowID::about);
        history = router.open(WindowID::history);
        ASSERT_TRUE(about && history);
        router.closeAll();
        // No event loop turn: the windows must be gone before what they show goes.
        EXPECT_TRUE(about.isNull());
        EXPECT_TRUE(history.isNull());
        EXPECT_TRUE(router.windows().empty());
        // This window is still open when the block ends, so the router is destroyed while it has
        // one.
        router.open(WindowID::about);
    }
    EXPECT_EQ(made, 3); // the router's destruction closed the last one too
}

TEST(WindowRouter, ClampedFrameStaysInsideTheAvailableArea)
{
    const QRect area(0, 30, 1440, 870); // a screen below a 30-pixel panel

    struct Case {
        const char *name;
        QRect frame;
        QRect expected;
    };

    // The area spans x from 0 to 1440 and y from 30 to 900. Size is cut first, then position is
    // moved by as little as needed. A frame at x 1000 and 800 wide would end at 1800, so it moves
    // to 1440 - 800 = 640. One at y 800 and 600 high would end at 1400, so it moves to 900 - 600 =
    // 300. Sides that already fit keep their values.
    const Case cases[] = {
        {"fits", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"exactly the area", area, area},
        {"too wide", QRect(100, 100, 2000, 600), QRect(0, 100, 1440, 600)},
        {"too tall", QRect(100, 100, 800, 1200), QRect(100, 30, 800, 870)},
        {"both, far away", QRect(-500, -400, 3000, 2000), area},
        {"off the right edge", QRect(1000, 100, 800, 600), QRect(640, 100, 800, 600)},
        {"under the panel", QRect(100, 0, 800, 600), QRect(100, 30, 800, 600)},
        {"off the bottom", QRect(100, 800, 800, 600), QRect(100, 300, 800, 600)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowRouter::clampedFrame(c.frame, area), c.expected);
    }
    // An empty area leaves the frame alone; clamping to it would shrink the window to nothing.
    EXPECT_EQ(WindowRouter::clampedFrame(QRect(1, 2, 3, 4), QRect()), QRect(1, 2, 3, 4)); // no screen area known
}

TEST(WindowRouter, WindowsLargerThanTheScreenAreClampedAtEveryShow)
{
    const QRect area = available();
    ASSERT_TRUE(area.isValid());
    WindowRouter router;
    int made = 0;
    // Larger than the screen in both directions, so opening at the default size cannot fit without
    // clamping.
    router.registerScene(WindowID::history, scene(&made, area.size() + QSize(900, 700)));

    QWidget *window = router.open(WindowID::history);
    ASSERT_NE(window, nullptr);
    // The frame geometry includes title bar and borders, so the client area alone fitting is not
    // enough.
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->frameGeometry().width();
    EXPECT_LE(window->width(), area.width());
    EXPECT_LE(window->height(), area.height());

    // Grown again while hidden: the next show clamps again.
    window->hide();
    // Too large and shifted as well, so both size and position need correcting when it is shown
    // without going through the router's open().
    window->setGeometry(area.x() + 200, area.y() + 100, area.width() + 300, area.height() + 50);
    window->show();
    EXPECT_TRUE(area.contains(window->frameGeometry()));

    // A window that fits is left where it is.
    window->hide();
    // Half the area's size with a small offset fits entirely, so any difference afterwards would
    // mean that a show moves windows without need.
    const QRect small(area.x() + 10, area.y() + 20, area.width() / 2, area.height() / 2);
    window->setGeometry(small);
    window->show();
    EXPECT_EQ(window->geometry(), small);
    router.closeAll();
}

TEST(WindowRouter, CentredScenesOpenInTheMiddleOfTheScreen)
{
    const QRect area = available();
    WindowRouter router;
    int made = 0;
    WindowRouter::Scene centred = scene(&made, QSize(400, 300));
    // Centring is off unless a scene asks for it.
    centred.centred = true;
    router.registerScene(WindowID::feedback, std::move(centred));
    QWidget *window = router.open(WindowID::feedback);
    ASSERT_NE(window, nullptr);
    // One pixel of difference is allowed, because halving odd sizes in whole pixels rounds.
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - area.center().y()), 1);
    router.closeAll();
}

TEST(WindowRouter, OtherWindowsCanBeKeptOnScreenTooWhateverTheirChildren)
{
    const QRect area = available();
    QWidget dialog;
    // The dialog owns this label. It comes before the keeper among the children, so an existing
    // keeper must be found by what it is and not by its position.
    new QLabel(QStringLiteral("a child first"), &dialog);
    dialog.resize(area.size() + QSize(500, 400));
    // A static call, so a window that no router opened can use the same clamping.
    WindowRouter::keepOnScreen(&dialog);
    WindowRouter::keepOnScreen(&dialog); // once is enough, twice changes nothing
    // The keeper is a child of the window and is found by its object name, so the name here must
    // match the one the router gives it.
    EXPECT_EQ(dialog.findChildren<QObject *>(QStringLiteral("quarnelScreenKeeper")).size(), 1);
    dialog.show();
    EXPECT_TRUE(area.contains(dialog.frameGeometry()));
}

TEST(WindowRouter, ItsWindowsAreFramesForAssistiveToolsAndDialogsStayDialogs)
{
    WindowRouter router; // registers how assistive tools see the windows
    // Ids are plain strings, so a scene can be registered under one made up on the spot. The scene
    // is filled in by position, so the order of its fields matters here.
    router.registerScene(
        QStringLiteral("plain"), WindowRouter::Scene{QStringLiteral("Plain"), QSize(300, 200), false, [] {
                                                         auto *window = new QWidget;
                                                         new QLabel(QStringLiteral("inside"), window);
                                                         return window;
                                                     }});
    QWidget *window = router.open(QStringLiteral("plain"));
    ASSERT_TRUE(window);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    // No accessible name was set, so the name comes from the window title.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Plain"));

    // A pane inside a window is no window; a dialog over it is a dialog, an alert a dialog or an alert. The window
    // owns them all.
    auto *pane = new QWidget(window);
    // The pane has a parent, so it is not a top-level window and must not be announced as one.
    EXPECT_NE(QAccessible::queryAccessibleInterface(pane)->role(), QAccessible::Window);
    auto *dialog = new QDialog(window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog)->role(), QAccessible::Dialog);
    auto *alert = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Quarnel"), QStringLiteral("Something failed."), QMessageBox::Ok, window);
    const QAccessible::Role alertRole = QAccessible::queryAccessibleInterface(alert)->role();
    // Either role is accepted, as both tell a user that a message is waiting.
    EXPECT_TRUE(alertRole == QAccessible::Dialog || alertRole == QAccessible::AlertMessage) << alertRole;
    router.closeAll();
}

TEST(WindowRouter, APaneBuiltWithoutAParentIsNoWindowOncePlaced)
{
    // No scene is registered or opened here; constructing the router is what the test needs from
    // it.
    WindowRouter router; // registers how assistive tools see the windows
    QWidget window;
    window.setWindowTitle(QStringLiteral("Main"));
    // Made the way the views make their parts: no parent, the interface asked for before the pane is placed.
    auto *sidebar = new QWidget;
    sidebar->setAccessibleName(QStringLiteral("Sidebar"));
    auto *filler = new QWidget;
    auto *status = new QWidget;
    status->setProperty(accessibleRoleProperty, static_cast<int>(QAccessible::StatusBar));
    // A widget without a parent counts as a top-level window in Qt, even if it is never shown, so
    // all three begin with the window role.
    for (QWidget *pane : {sidebar, filler, status})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(pane)->role(), QAccessible::Window);
    // The layout belongs to the window, so adding a widget also makes it the window's child.
    // Interfaces were already asked for above, so the role must follow the present parent and not
    // be fixed at the first request.
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(sidebar);
    layout->addWidget(filler);
    layout->addWidget(status);
    // Once placed, the three differ: the pane with an accessible name is a Pane, the one without
    // is a Client, and the one with the role property gets the role it names.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sidebar)->role(), QAccessible::Pane);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(filler)->role(), QAccessible::Client);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->role(), QAccessible::StatusBar);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
    // A divider is a separator and a plain frame a pane, not a "border" (which assistive tools take for a window).
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    auto *box = new QFrame;
    box->setFrameShape(QFrame::NoFrame);
    layout->addWidget(line);
    layout->addWidget(box);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->role(), QAccessible::Separator);
    // Without a name the box is treated like the unnamed filler above.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::Client);
    // Taken out into a window of its own, a pane is a window again.
    sidebar->setParent(nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sidebar)->role(), QAccessible::Window);
    // Taking it out of the window also ended the window's ownership, so it is deleted by hand. The
    // other widgets go with the window.
    delete sidebar;
}
