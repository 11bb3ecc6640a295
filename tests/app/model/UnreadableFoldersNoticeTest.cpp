/*
 * Pins how the folders a scan could not read turn into a notice for the user. The first tests hand
 * folder lists straight to `UnreadableFoldersNotice::make` and compare the text. The later ones go
 * through `ScansModel`, which narrows the last summary to the folders that still matter and
 * remembers which ones were dismissed. Summaries are built by hand and set through
 * `AppModelTestAccess`, so no scan runs and no folder has to be unreadable on disk: the error
 * codes are plain data.
 */
#include "app/model/UnreadableFoldersNotice.h"

#include "app/model/AppModel.h"
#include "app/model/ScansModel.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <QSignalSpy>

#include <cerrno>
#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The ending for two or more folders. Texts about a single folder say "in it" and are spelled out
// in their cases.
const std::string permissionEnd = ", so projects in them aren't listed.";

// Keeps the count and the list in agreement. The size has to be read before the move empties
// `folders`.
ScanSummary summaryWith(std::vector<UnreadableFolder> folders)
{
    ScanSummary summary;
    summary.unreadableCount = static_cast<std::int64_t>(folders.size());
    summary.unreadableFolders = std::move(folders);
    return summary;
}

} // namespace

TEST(UnreadableFoldersNotice, Texts)
{
    // The expected texts shorten paths below this home to `~`, while `/srv/data` outside it stays
    // whole.
    TestHome home;
    const std::string dev = home.dev();
    const auto folder = [&](const std::string &name, int code) {
        return UnreadableFolder{dev + "/" + name, code};
    };

    struct Case {
        const char *name;
        std::vector<UnreadableFolder> folders;
        std::string message;
        bool privacy;
    };

    // Up to four folders are all named; from five on, three are named and the rest counted. Five
    // thus give "2 more", and "1 more" never appears.
    const Case cases[] = {
        {"one folder without permission",
            {folder("a", EACCES)},
            "Quarnel doesn't have permission to read ~/dev/a, so projects in it aren't listed.",
            false},
        {"one folder outside the home folder",
            {UnreadableFolder{"/srv/data", EACCES}},
            "Quarnel doesn't have permission to read /srv/data, so projects in it aren't listed.",
            false},
        // No privacy protection on this system: EPERM is one more refusal, with no settings pane to send to.
        {"one folder refused with EPERM",
            {folder("a", EPERM)},
            "Quarnel doesn't have permission to read ~/dev/a, so projects in it aren't listed.",
            false},
        {"two folders",
            {folder("a", EACCES), folder("b", EIO)},
            "Quarnel doesn't have permission to read ~/dev/a and ~/dev/b" + permissionEnd,
            false},
        {"four folders are all named",
            {folder("a", EACCES), folder("b", EACCES), folder("c", EACCES), folder("d", EACCES)},
            "Quarnel doesn't have permission to read ~/dev/a, ~/dev/b, ~/dev/c, and ~/dev/d" + permissionEnd,
            false},
        {"five folders name three and count the rest",
            {folder("a", EACCES), folder("b", EACCES), folder("c", EACCES), folder("d", EACCES), folder("e", EACCES)},
            "Quarnel doesn't have permission to read ~/dev/a, ~/dev/b, ~/dev/c, and 2 more" + permissionEnd,
            false},
        {"only the unnamed fifth refused with EPERM",
            {folder("a", EACCES), folder("b", EACCES), folder("c", EACCES), folder("d", EACCES), folder("e", EPERM)},
            "Quarnel doesn't have permission to read ~/dev/a, ~/dev/b, ~/dev/c, and 2 more" + permissionEnd,
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UnreadableFoldersNotice> notice = UnreadableFoldersNotice::make(c.folders);
        // The lines below dereference the notice, so a missing one has to end the test here.
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->message, c.message);
        EXPECT_EQ(notice->canOpenPrivacySettings, c.privacy);
        // The notice keeps the full list, including the folders its message only counts.
        EXPECT_EQ(notice->folders, c.folders);
    }
    // Without folders there is no notice at all, rather than one with an empty text.
    EXPECT_FALSE(UnreadableFoldersNotice::make({}));
}

// Only the joining of the list follows the locale: German gives "und" with no comma before it,
// while the sentence around it stays English.
TEST(UnreadableFoldersNotice, ListFollowsTheDefaultLocale)
{
    TestHome home;
    // A default-constructed QLocale is a copy of the current default, so this has to come before
    // the change.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<UnreadableFoldersNotice> notice =
        UnreadableFoldersNotice::make({{"/srv/a", EACCES}, {"/srv/b", EACCES}, {"/srv/c", EACCES}});
    // Restored before the first assertion, because a failing `ASSERT_TRUE` returns at once and
    // would leave German set for the tests that follow in this process.
    QLocale::setDefault(previous);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message,
        "Quarnel doesn't have permission to read /srv/a, /srv/b und /srv/c, so projects in them aren't listed.");
}

TEST(UnreadableFoldersNotice, CurrentFoldersFollowLocationsAndIgnoredPaths)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    const std::string other = fixture.home().dev() + "/other";
    // The location has to exist on disk, since folders of a vanished one are left out, as the
    // removal further down shows.
    makeDirs(other);
    AppSettings settings = fixture.settingsWithRoot();
    settings.scanRoots.push_back(ScanRoot{other, std::nullopt});
    // Ignoring a folder also covers what lies below it, here `vendor/locked`.
    settings.ignored = {{root + "/vendor", IgnoreEntry::Kind::folder}};
    const std::unique_ptr<AppModel> model = fixture.start(settings, {});
    EXPECT_TRUE(model->scans().currentUnreadableFolders().empty()) << "no scan finished in this run";

    const std::vector<UnreadableFolder> found = {
        {root + "/secret", EACCES},
        {root + "/vendor/locked", EACCES}, // ignored
        {fixture.home().dev() + "/loose/x", EPERM}, // in no location
        {other + "/private", EPERM},
        {root, EACCES}, // the location itself
    };
    AppModelTestAccess::setLastSummary(*model, summaryWith(found));
    // The result keeps the order of the summary. The error code plays no part in the choice: one
    // EPERM folder stays and the other goes, depending on its location alone.
    EXPECT_EQ(model->scans().currentUnreadableFolders(), (std::vector<UnreadableFolder>{found[0], found[3], found[4]}));

    // Removing a location, or its folder vanishing, takes its folders out at once.
    removeTree(other);
    // Neither the settings nor the summary changed, and no event loop ran in between: the missing
    // folder on disk is enough to drop `found[3]`.
    EXPECT_EQ(model->scans().currentUnreadableFolders(), (std::vector<UnreadableFolder>{found[0], found[4]}));
    AppModelTestAccess::editSettings(*model, [&](AppSettings &s) {
        // Ignoring the location itself covers both remaining folders, the root and `secret` below
        // it.
        s.ignored.push_back({root, IgnoreEntry::Kind::folder});
    });
    EXPECT_TRUE(model->scans().currentUnreadableFolders().empty());
    EXPECT_FALSE(UnreadableFoldersNotice::make(model->scans().currentUnreadableFolders()));
}

// The dismissed list is replaced as a whole, and the signal comes only when the new value differs
// from the old.
TEST(UnreadableFoldersNotice, DismissalIsAPlainAssignment)
{
    ModelFixture fixture;
    AppModel model(fixture.store(), ModelFixture::services());
    QSignalSpy dismissed(&model.scans(), &ScansModel::dismissedUnreadableFoldersChanged);
    const std::vector<UnreadableFolder> folders = {{fixture.root() + "/a", EACCES}};

    model.scans().setDismissedUnreadableFolders(folders);
    // The same list again is no change, so the count stays at one.
    model.scans().setDismissedUnreadableFolders(folders);
    EXPECT_EQ(dismissed.count(), 1);
    // The path is the same but the error code differs. The code takes part in the comparison, so
    // this counts as a new value.
    model.scans().setDismissedUnreadableFolders(std::vector<UnreadableFolder>{{fixture.root() + "/a", EPERM}});
    EXPECT_EQ(dismissed.count(), 2);
    EXPECT_EQ(model.scans().dismissedUnreadableFolders()->front().errorCode, EPERM);
}
