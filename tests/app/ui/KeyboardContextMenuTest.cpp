#include "app/ui/KeyboardContextMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

// A widget whose menu starts with a disabled item, as a project's Clean Project… is during a scan.
class MenuOwner : public QLineEdit
{
public:
    QPointer<QMenu> menu;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        delete menu;
        menu = new QMenu(this);
        menu->addAction(QStringLiteral("Clean Project…"))->setEnabled(false);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Copy Path"));
        menu->addAction(QStringLiteral("Ignore Project"));
        menu->popup(event->globalPos());
        event->accept();
    }
};

QString active(const QMenu *menu)
{
    return menu && menu->activeAction() ? menu->activeAction()->text() : QString();
}

} // namespace

// A menu opened from the keyboard starts on its first enabled item (what a screen reader then says); one opened with
// the mouse starts on none, as the toolkit's do.
TEST(KeyboardContextMenu, AMenuOpenedFromTheKeyboardStartsOnItsFirstEnabledItem)
{
    installKeyboardContextMenu();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *owner = new MenuOwner;
    layout->addWidget(owner);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    owner->setFocus();

    QTest::keyClick(owner, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    ASSERT_TRUE(owner->menu && owner->menu->isVisible()) << "Shift+F10 opened no menu";
    EXPECT_EQ(active(owner->menu), QStringLiteral("Copy Path"));
    owner->menu->close();

    // The Menu key's own event.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), owner->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(owner, &menuKey);
    QCoreApplication::processEvents();
    ASSERT_TRUE(owner->menu && owner->menu->isVisible());
    EXPECT_EQ(active(owner->menu), QStringLiteral("Copy Path"));
    owner->menu->close();

    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(5, 5), owner->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(owner, &mouse);
    QCoreApplication::processEvents();
    ASSERT_TRUE(owner->menu && owner->menu->isVisible());
    EXPECT_EQ(active(owner->menu), QString());
    owner->menu->close();
}
