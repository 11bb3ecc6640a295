/*
 * Tests the updater against a fake backend whose fields the tests set and read directly. Values
 * flow both ways: setters write to the backend and then keep what it really holds, and the
 * backend's notifications make the updater read it again. Change signals are expected only when
 * the updater's own value differs afterwards.
 */
#include "app/ui/Updater.h"

#include "tests/app/ui/FakeUpdaterBackend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>

using namespace quarnel;

namespace
{

using test::FakeUpdaterBackend;

// The updater takes ownership of the backend, so the raw pointer is valid only as long as the
// updater lives.
struct Made {
    FakeUpdaterBackend *backend;
    std::unique_ptr<Updater> updater;
};

Made make(bool starting, bool canCheck, bool checks, bool downloads)
{
    auto backend = std::make_unique<FakeUpdaterBackend>();
    backend->canCheck = canCheck;
    backend->checks = checks;
    backend->downloads = downloads;
    // Taken before the move, which leaves the unique_ptr empty.
    FakeUpdaterBackend *raw = backend.get();
    return Made{raw, std::make_unique<Updater>(starting, std::move(backend))};
}

} // namespace

TEST(Updater, HoldsTheBackendsValuesFromCreationAndStartsItOnlyWhenAsked)
{
    struct Case {
        bool canCheck, checks, downloads;
    };

    // Each flag is seen both true and false, and downloads differs from the other two in the first
    // two cases, so reading it in place of either would show.
    for (const Case c : {Case{true, true, false}, Case{false, false, true}, Case{true, true, true}}) {
        const Made started = make(true, c.canCheck, c.checks, c.downloads);
        EXPECT_EQ(started.backend->starts, 1);
        EXPECT_EQ(started.updater->canCheckForUpdates(), c.canCheck);
        EXPECT_EQ(started.updater->automaticallyChecks(), c.checks);
        EXPECT_EQ(started.updater->automaticallyDownloads(), c.downloads);
    }
    const Made testMode = make(false, true, false, false);
    // Without a start the values are still read from the backend.
    EXPECT_EQ(testMode.backend->starts, 0);
    EXPECT_TRUE(testMode.updater->canCheckForUpdates());
}

TEST(Updater, SettersWriteThroughAndKeepWhatTheBackendHolds)
{
    const Made m = make(true, true, true, false);
    QSignalSpy checksChanged(m.updater.get(), &Updater::automaticallyChecksChanged);
    QSignalSpy downloadsChanged(m.updater.get(), &Updater::automaticallyDownloadsChanged);

    m.updater->setAutomaticallyChecks(false);
    EXPECT_FALSE(m.backend->checks);
    EXPECT_FALSE(m.updater->automaticallyChecks());
    EXPECT_EQ(checksChanged.count(), 1); // once, though both the setter and the notification read the value back
    // Writing the value already held emits nothing.
    m.updater->setAutomaticallyChecks(false);
    EXPECT_EQ(checksChanged.count(), 1);

    // The fake now ignores writes to downloads. The updater must go by the value it reads back, so
    // it stays false and sends no signal, instead of showing the value that was asked for.
    m.backend->downloadsKeepsWrite = false;
    m.updater->setAutomaticallyDownloads(true);
    EXPECT_FALSE(m.updater->automaticallyDownloads());
    EXPECT_EQ(downloadsChanged.count(), 0);
    m.backend->downloadsKeepsWrite = true;
    m.updater->setAutomaticallyDownloads(true);
    EXPECT_TRUE(m.updater->automaticallyDownloads());
    EXPECT_EQ(downloadsChanged.count(), 1);
}

TEST(Updater, FollowsTheBackendLiveReadingItsCurrentValue)
{
    const Made m = make(true, false, false, false);
    QSignalSpy canCheckChanged(m.updater.get(), &Updater::canCheckForUpdatesChanged);

    // The field is set before the signal because the signal carries no value: the updater reads
    // the backend when notified. In the opposite order it would read the old value.
    m.backend->canCheck = true;
    emit m.backend->canCheckForUpdatesChanged();
    EXPECT_TRUE(m.updater->canCheckForUpdates());
    EXPECT_EQ(canCheckChanged.count(), 1);

    emit m.backend->canCheckForUpdatesChanged(); // a notification without a change
    EXPECT_EQ(canCheckChanged.count(), 1);

    m.backend->canCheck = false;
    emit m.backend->canCheckForUpdatesChanged();
    EXPECT_FALSE(m.updater->canCheckForUpdates());
    EXPECT_EQ(canCheckChanged.count(), 2);

    // Both requests reach the backend, even though canCheck is false by now.
    m.updater->checkForUpdates();
    m.updater->checkForUpdates();
    EXPECT_EQ(m.backend->userChecks, 2);
}
