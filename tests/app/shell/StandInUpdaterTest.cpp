#include "app/shell/StandInUpdater.h"

#include "app/model/SiteLinks.h"
#include "app/model/Version.h"
#include "app/shell/CheckForUpdatesMenuItem.h"
#include "app/ui/LinkButton.h"
#include "app/ui/Updater.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/ui/AnnouncementRecorder.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

class StandInUpdaterTest : public testing::Test
{
protected:
    // Cleared before as well as after, so that a test finds both keys absent whichever test ran
    // earlier in the process.
    void SetUp() override { clear(); }

    void TearDown() override { clear(); }

    static void clear()
    {
        // Built without arguments, it takes its store from the organization and application names
        // set in main, the same store the preferences land in below.
        QSettings settings;
        settings.remove(QLatin1String(StandInUpdater::automaticallyChecksKey));
        settings.remove(QLatin1String(StandInUpdater::automaticallyDownloadsKey));
    }

    // Lives as long as the fixture and so outlives the backends made in the test bodies; what they
    // open is read back from here.
    RecordingWorkspace workspace;
};

// Gives a marker text instead of dereferencing null, so that an absent label fails as a readable
// comparison and the test goes on.
QString labelText(QWidget *window, const char *name)
{
    auto *label = window->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST_F(StandInUpdaterTest, PreferencesAreKeptInTheSettingsAndOffByDefault)
{
    {
        Updater updater(true, std::make_unique<StandInUpdater>(workspace));
        EXPECT_FALSE(updater.automaticallyChecks());
        EXPECT_FALSE(updater.automaticallyDownloads());
        QSignalSpy checksChanged(&updater, &Updater::automaticallyChecksChanged);
        updater.setAutomaticallyChecks(true);
        updater.setAutomaticallyDownloads(true);
        updater.setAutomaticallyDownloads(false);
        EXPECT_TRUE(updater.automaticallyChecks());
        EXPECT_FALSE(updater.automaticallyDownloads());
        // One change of the checks preference, one signal: the two changes of the downloads
        // preference do not count here.
        EXPECT_EQ(checksChanged.count(), 1);
    }
    QSettings settings;
    EXPECT_EQ(settings.value(QLatin1String(StandInUpdater::automaticallyChecksKey)), QVariant(true));
    // Set to true and then to false above: turning a preference off stores false.
    EXPECT_EQ(settings.value(QLatin1String(StandInUpdater::automaticallyDownloadsKey)), QVariant(false));

    // The next run starts from what was kept.
    Updater next(false, std::make_unique<StandInUpdater>(workspace));
    EXPECT_TRUE(next.automaticallyChecks());
    EXPECT_FALSE(next.automaticallyDownloads());

    // A stored value that is no boolean reads as off.
    settings.setValue(QLatin1String(StandInUpdater::automaticallyChecksKey), QStringLiteral("sometimes"));
    // QVariant::toBool would not do here: it takes a string as true unless it is empty, "0" or
    // "false", so "sometimes" would read as on.
    EXPECT_FALSE(StandInUpdater(workspace).automaticallyChecksForUpdates());
}

TEST_F(StandInUpdaterTest, ACheckShowsTheVersionAndWhereUpdatesComeFromAndNoSecondCheckWhileItIsOpen)
{
    Updater updater(true, std::make_unique<StandInUpdater>(workspace));
    // The cast holds because the controller is the StandInUpdater handed over one line above; the
    // reference is good only while the updater lives.
    auto &backend = static_cast<StandInUpdater &>(updater.controller());
    CheckForUpdatesMenuItem item(updater, nullptr);
    QSignalSpy created(&backend, &StandInUpdater::checkWindowCreated);
    EXPECT_EQ(item.text(), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(item.isEnabled());

    // Must exist before the trigger: it collects announcements from Show events, and one shown
    // earlier would be missed.
    AnnouncementRecorder recorder;
    item.trigger();
    // A QPointer turns null when its widget is deleted, which is how the test later tells a
    // deleted window from a hidden one.
    QPointer<QWidget> window = backend.checkWindow();
    ASSERT_TRUE(window);
    // Its message is said once, when it first comes up: a screen reader says a window's title and focus only.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    ASSERT_EQ(recorder.said().size(), 1) << recorder.said().join(u'|').toStdString();
    // Only the end is compared, from the build number on; what the message begins with is left
    // open.
    EXPECT_TRUE(recorder.said().front().endsWith(
        QStringLiteral("(build %1). Updates to Quarnel come through your system's package manager.")
            .arg(QString::fromUtf8(buildNumber))))
        << recorder.said().front().toStdString();
    EXPECT_EQ(created.count(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Check for Updates"));
    const QString version = QString::fromUtf8(appVersion);
    EXPECT_EQ(labelText(window, "updateVersion"), QStringLiteral("Quarnel ") + version);
    EXPECT_EQ(labelText(window, "updateBuild"),
        QStringLiteral("Version %1 (build %2)").arg(version, QString::fromUtf8(buildNumber)));
    EXPECT_EQ(labelText(window, "updateSource"),
        QStringLiteral("Updates to Quarnel come through your system's package manager."));

    // While it is open no check may start: the item follows.
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(item.isEnabled());

    // The link opens the changelog of the site, nothing else.
    auto *link = window->findChild<LinkButton *>(QStringLiteral("changelogLink"));
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(
        workspace.calls, std::vector<RecordingWorkspace::Call>{RecordingWorkspace::opened(SiteLinks::changelog())});

    // OK closes it, and a check may start again.
    window->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    // Lets the close and the deletion of the window run their course before the pointer is looked
    // at.
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(item.isEnabled());
    item.trigger();
    // The second check makes a new window instead of showing the first again, so the count goes
    // from 1 to 2.
    EXPECT_EQ(created.count(), 2);
    // Escape closes it too, as it closes every window but the main one.
    QPointer<QWidget> second = backend.checkWindow();
    ASSERT_TRUE(second);
    QTest::keyClick(second, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(item.isEnabled());
}
