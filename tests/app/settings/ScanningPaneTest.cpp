/*
 * Tests the Scanning pane at two levels: the plain mapping from a location's state to what its row
 * shows, and the whole pane driven through clicks, a fake folder chooser and the model. The pane
 * tests change settings through a widget or the model, call settle() so the pane can catch up,
 * then fetch the rows again, since a redraw may have replaced them. Results are read from the
 * widgets and from the settings saved on disk, so both ends of a change are covered.
 */
#include "app/settings/ScanningPane.h"

#include "app/settings/PathRow.h"
#include "app/settings/ScanningRows.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/FormSection.h"
#include "app/ui/RefusedLocations.h"
#include "app/ui/SymbolButton.h"
#include "core/base/PathUtil.h"
#include "tests/app/model/ScriptedScan.h"
#include "tests/app/settings/SettingsTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;
using Refusal = LocationPolicy::Refusal;

namespace
{

// Each row: whether the folder exists, why the policy refuses it, and what the row shows.
struct StatusCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char *name;
    bool exists;
    // No value means the policy accepts the folder.
    std::optional<Refusal> refusal;
    const char *symbol;
    // True expects the orange warning tint, false the secondary colour of an ordinary row.
    bool orange;
    // No value means the row must have no detail at all, which is not the same as an empty text.
    std::optional<const char *> detail;
    const char *removeHelp;
    // Whether the reason handed to locationRow() has to come back as the tool tip. When false, the
    // tool tip must be empty.
    bool tooltip;
};

class LocationStatusTable : public testing::TestWithParam<StatusCase>
{
};

TEST_P(LocationStatusTable, RowShowsTheLocationsState)
{
    const StatusCase &row = GetParam();
    // This overload gets existence, refusal and reason separately, so no folder has to exist.
    // "why" is a marker: finding it in the tool tip proves the reason was passed through.
    const PathRowContent content =
        ScanningRows::locationRow("/home/u/dev", row.exists, row.refusal, QStringLiteral("why"));
    EXPECT_EQ(content.systemImage, QString::fromUtf8(row.symbol));
    EXPECT_EQ(content.tint, row.orange ? DynamicColor(SemanticColor::orange) : DynamicColor(SemanticColor::secondary));
    // Presence is compared first and the texts only when both sides have one, so a missing detail
    // fails here instead of reading an empty optional.
    EXPECT_EQ(content.detail.has_value(), row.detail.has_value());
    if (row.detail && content.detail) {
        EXPECT_EQ(*content.detail, QString::fromUtf8(*row.detail));
    }
    EXPECT_EQ(content.removeHelp, QString::fromUtf8(row.removeHelp));
    // The reason is passed in for every case, so the rows without a refusal also prove that it is
    // dropped there.
    EXPECT_EQ(content.toolTip, row.tooltip ? QStringLiteral("why") : QString());
}

// A missing folder decides the detail before any refusal does, while the refusal alone decides the
// remove text and the tool tip. The last two cases show it: both read "Not found", but only the
// refused one offers "Remove this location" and keeps its reason.
INSTANTIATE_TEST_SUITE_P(Statuses,
    LocationStatusTable,
    testing::Values(
        StatusCase{"usable", true, std::nullopt, "folder", false, std::nullopt, "Stop scanning this folder", false},
        StatusCase{"otherVolume",
            true,
            Refusal::otherVolume,
            "exclamationmark.triangle",
            true,
            "On another drive, not scanned",
            "Remove this location",
            true},
        StatusCase{"synced",
            true,
            Refusal::syncedFolder,
            "exclamationmark.triangle",
            true,
            "Synced with the cloud, not scanned",
            "Remove this location",
            true},
        StatusCase{"appsOrTools",
            true,
            Refusal::appsOrTools,
            "exclamationmark.triangle",
            true,
            "Installed apps or tools, not scanned",
            "Remove this location",
            true},
        StatusCase{"volumeRoot",
            true,
            Refusal::volumeRoot,
            "exclamationmark.triangle",
            true,
            "Too broad, not scanned",
            "Remove this location",
            true},
        StatusCase{"home",
            true,
            Refusal::homeFolder,
            "exclamationmark.triangle",
            true,
            "Too broad, not scanned",
            "Remove this location",
            true},
        StatusCase{"system",
            true,
            Refusal::systemFolder,
            "exclamationmark.triangle",
            true,
            "Too broad, not scanned",
            "Remove this location",
            true},
        StatusCase{"missing",
            false,
            std::nullopt,
            "exclamationmark.triangle",
            true,
            "Not found",
            "Stop scanning this folder",
            false},
        StatusCase{"missingAndRefused",
            false,
            Refusal::systemFolder,
            "exclamationmark.triangle",
            true,
            "Not found",
            "Remove this location",
            true}),
    [](const testing::TestParamInfo<StatusCase> &info) {
        // The readable name replaces the case's index, giving for example
        // Statuses/LocationStatusTable.RowShowsTheLocationsState/usable.
        return std::string(info.param.name);
    });

TEST(ScanningRows, ALocationRowFollowsItsLastCheck)
{
    // Not answered yet (a share that stopped answering): a folder whose state is not known, no warning.
    const PathRowContent unknown = ScanningRows::locationRow("/srv/share/dev", std::nullopt);
    EXPECT_EQ(unknown.systemImage, QStringLiteral("folder"));
    EXPECT_EQ(unknown.detail, std::optional<QString>(QStringLiteral("Not known yet")));
    EXPECT_EQ(unknown.toolTip, QStringLiteral("Not known yet: /srv/share/dev isn't answering."));

    // This overload takes the answer of a check and writes the tool tip itself, from the refusal
    // and the path, so the full sentence is compared.
    const PathRowContent refused =
        ScanningRows::locationRow("/srv/share/dev", LocationChecks::Answer{Refusal::otherVolume, "/srv/share/dev"});
    EXPECT_EQ(refused.detail, std::optional<QString>(QStringLiteral("On another drive, not scanned")));
    EXPECT_EQ(refused.toolTip,
        QStringLiteral(
            "/srv/share/dev is on another drive. Quarnel only scans folders on the disk your home folder is on."));

    // An answer with neither a refusal nor a path is what "not found" looks like. The usable case
    // below differs from it only in carrying a path.
    const PathRowContent missing = ScanningRows::locationRow("/srv/share/dev", LocationChecks::Answer{});
    EXPECT_EQ(missing.detail, std::optional<QString>(QStringLiteral("Not found")));
    EXPECT_EQ(missing.systemImage, QStringLiteral("exclamationmark.triangle"));

    const PathRowContent usable =
        ScanningRows::locationRow("/srv/share/dev", LocationChecks::Answer{std::nullopt, "/srv/share/dev"});
    EXPECT_EQ(usable.systemImage, QStringLiteral("folder"));
    // A usable folder has no detail at all, so the optional is empty.
    EXPECT_FALSE(usable.detail);
}

// The paths are made up: symbol and detail are expected to follow from the entry's kind, not from
// anything on disk.
TEST(ScanningRows, IgnoredEntriesShowTheirKind)
{
    const PathRowContent project = ScanningRows::ignoredRow(IgnoreEntry{"/p", IgnoreEntry::Kind::project});
    EXPECT_EQ(project.systemImage, QStringLiteral("shippingbox"));
    EXPECT_EQ(project.detail, QStringLiteral("Project"));
    EXPECT_EQ(project.removeHelp, QStringLiteral("Stop ignoring this item"));
    const PathRowContent folder = ScanningRows::ignoredRow(IgnoreEntry{"/f", IgnoreEntry::Kind::folder});
    EXPECT_EQ(folder.systemImage, QStringLiteral("folder"));
    EXPECT_EQ(folder.detail, QStringLiteral("Folder"));
    EXPECT_TRUE(folder.toolTip.isEmpty());
}

// Picks the path rows out of a section, in the order shown. The pointers belong to the pane and
// can dangle once it redraws, so fetch them again after a change.
std::vector<PathRow *> pathRows(FormSection *section)
{
    std::vector<PathRow *> rows;
    for (QWidget *row : section->rows()) {
        // The cast gives null for rows of another type, which sections also hold: even a section
        // with no paths has two rows.
        if (auto *pathRow = qobject_cast<PathRow *>(row))
            rows.push_back(pathRow);
    }
    return rows;
}

// A name the pane doesn't have is recorded as a test failure by child().
FormSection *section(const QWidget &pane, const char *name)
{
    return child<FormSection>(&pane, QString::fromUtf8(name));
}

/// A folder on another file system than the home folder, removed at the end.
class ShmFolder
{
public:
    // The process id keeps test processes that run at the same time out of each other's folder.
    ShmFolder()
        : m_path("/dev/shm/quarnel-settings-" + std::to_string(getpid()))
    {
        // Both levels are needed: the inner folder is used as the location, the outer one is what
        // gets removed.
        makeDirs(m_path + "/projects");
    }

    // Removes the outer folder with everything in it.
    ~ShmFolder() { run({"rm", "-rf", m_path}); }

    std::string projects() const { return m_path + "/projects"; }

private:
    std::string m_path;
};

TEST(ScanningPaneStatus, RowsOverRealFolders)
{
    // The "another drive" refusal needs a real second file system, so without this one the test is
    // skipped rather than failed.
    if (!PathUtil::resolved("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm on this machine";
    // Declared before the fixture and the pane, so the folder is removed only after both are gone.
    const ShmFolder shm;
    SettingsFixture fixture;
    const ModelFixture &paths = fixture.models;
    const std::string usable = paths.root();
    // Never created, so its row has to say "Not found".
    const std::string gone = paths.home().dev() + "/gone";
    AppSettings settings;
    // The order matters: the rows are checked by index below and have to follow the stored order.
    settings.scanRoots = {ScanRoot{usable, std::nullopt},
        ScanRoot{gone, std::nullopt},
        ScanRoot{shm.projects(), std::nullopt},
        ScanRoot{"/", std::nullopt},
        ScanRoot{paths.home().home(), std::nullopt},
        ScanRoot{"/System/gone", std::nullopt}};
    // Stored by another version or by hand: the pane shows every one with its state.
    fixture.model->locations().setSettings(settings);
    ScanningPane pane(fixture.environment());
    // A location without an answer would read "Not known yet", so the checks need time to come in
    // before the rows are read.
    settle();

    const std::vector<PathRow *> rows = pathRows(section(pane, "locationsSection"));
    // Stops the test here on a wrong count, since the indexes up to 5 would otherwise run past the
    // end.
    ASSERT_EQ(rows.size(), 6u);
    // Turns "no detail" into a dash, so one string comparison covers rows with and without a
    // detail.
    const auto detail = [](const PathRow *row) {
        return row->content().detail.value_or(QStringLiteral("-"));
    };
    EXPECT_EQ(rows[0]->content().systemImage, QStringLiteral("folder"));
    EXPECT_EQ(detail(rows[0]), QStringLiteral("-"));
    EXPECT_EQ(rows[0]->pathLabel()->text(), QStringLiteral("~/dev/code"));
    EXPECT_EQ(detail(rows[1]), QStringLiteral("Not found"));
    // Missing but not refused, so the remove text stays the ordinary one.
    EXPECT_EQ(rows[1]->content().removeHelp, QStringLiteral("Stop scanning this folder"));
    EXPECT_EQ(detail(rows[2]), QStringLiteral("On another drive, not scanned"));
    EXPECT_EQ(rows[2]->content().removeHelp, QStringLiteral("Remove this location"));
    // The row has to show the same sentence refusalMessage() gives for this path, so the two can't
    // drift apart.
    EXPECT_EQ(rows[2]->content().toolTip, refusalMessage(shm.projects()));
    EXPECT_TRUE(rows[2]->content().toolTip.contains(QStringLiteral("is on another drive")));
    // The root and the home folder are refused for different reasons but share this text.
    EXPECT_EQ(detail(rows[3]), QStringLiteral("Too broad, not scanned"));
    EXPECT_EQ(detail(rows[4]), QStringLiteral("Too broad, not scanned"));
    EXPECT_EQ(rows[4]->pathLabel()->text(), QStringLiteral("~"));
    // Both missing and refused: the detail reports the missing folder, while the remove text still
    // follows the refusal.
    EXPECT_EQ(detail(rows[5]), QStringLiteral("Not found"));
    EXPECT_EQ(rows[5]->content().removeHelp, QStringLiteral("Remove this location"));
    // The accessible name joins the remove text and the path as shown, because the text alone is
    // the same on many rows.
    EXPECT_EQ(rows[5]->removeButton()->accessibleName(),
        QStringLiteral("Remove this location: ") + rows[5]->pathLabel()->text());

    // A folder deleted while the pane is open shows as missing at the next refresh; it stays listed.
    rmdir(usable.c_str());
    fixture.model->locations().setSettings(fixture.model->locations().settings()); // an equal write: nothing to redraw
    // The rows are read without a settle() in between, so refreshNow() has to check the folders
    // and redraw before it returns.
    pane.refreshNow();
    EXPECT_EQ(detail(pathRows(section(pane, "locationsSection"))[0]), QStringLiteral("Not found"));
}

// The default fixture has neither locations nor ignored entries, so both sections show their
// placeholder.
TEST(ScanningPaneLists, EmptyListsShowTheirTexts)
{
    SettingsFixture fixture;
    ScanningPane pane(fixture.environment());
    settle();
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("noLocations"))->text(),
        QStringLiteral("No locations yet. Add a folder that contains your projects."));
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("noIgnored"))->text(),
        QStringLiteral("Nothing ignored. Every project in your locations is scanned."));
    // Two rows are there although no path is listed, which is why pathRows() filters by type.
    EXPECT_EQ(section(pane, "locationsSection")->rows().size(), 2);
    EXPECT_EQ(section(pane, "ignoredSection")->rows().size(), 2);
    EXPECT_EQ(section(pane, "locationsSection")->footerLabel()->text(),
        QStringLiteral("Folders that are scanned for projects."));
    // The pane is never shown here, so isVisible() would be false whatever the notice's state.
    // isVisibleTo() tells whether it would appear with the pane.
    EXPECT_FALSE(section(pane, "staleScanNotice")->isVisibleTo(&pane));
}

// Gives each test a shown pane with no locations, over its own model and fake chooser. Tests that
// need stored settings before the pane is made build their own fixture instead.
class ScanningPaneTest : public testing::Test
{
protected:
    ScanningPaneTest()
        : pane(std::make_unique<ScanningPane>(fixture.environment()))
    {
        // Shown for real, because the tests click, move the focus and ask for visibility and
        // geometry.
        pane->show();
        settle();
    }

    QPushButton *button(const char *name) { return child<QPushButton>(pane.get(), QString::fromUtf8(name)); }

    // Makes a real folder below the home's dev folder and returns its path, so that a location
    // made from it isn't reported as missing. The name may hold slashes for nested folders.
    std::string dev(const std::string &name) const
    {
        const std::string path = fixture.models.home().dev() + "/" + name;
        makeDirs(path);
        return path;
    }

    // Has to stay declared before the pane: the environment holds a callback into the fixture, and
    // members are destroyed in reverse order, so the pane goes first.
    SettingsFixture fixture;
    std::unique_ptr<ScanningPane> pane;
};

TEST_F(ScanningPaneTest, AddedFoldersAreSavedAndRefusedOnesNamedInTheAlert)
{
    const std::string web = dev("web");
    const std::string api = dev("api");
    const std::string dropbox = fixture.models.home().home() + "/Dropbox/work";
    // The folder really exists, so what keeps it out is the policy and not a missing path.
    makeDirs(dropbox);

    QTest::mouseClick(button("addLocationButton"), Qt::LeftButton);
    ASSERT_TRUE(fixture.chooser.isOpen());
    EXPECT_TRUE(pane->isImporterShown());
    // One chooser serves both lists, and the target tells which of them the answer goes to.
    EXPECT_EQ(pane->importTarget(), ScanningPane::ImportTarget::locations);
    // The refused folder sits between two good ones: it must neither stop the one after it nor
    // disturb their order.
    ASSERT_TRUE(fixture.chooser.answer(
        {QString::fromStdString(web), QString::fromStdString(dropbox), QString::fromStdString(api)}));
    settle();
    EXPECT_FALSE(pane->isImporterShown());

    std::vector<std::string> saved;
    for (const ScanRoot &root : fixture.savedSettings().scanRoots)
        saved.push_back(root.path);
    // Read back from disk, so this proves the save and not just the model's state.
    EXPECT_EQ(saved, (std::vector<std::string>{web, api}));
    EXPECT_EQ(pane->refusedLocations(), (std::vector<std::string>{dropbox}));
    QMessageBox *alert = pane->refusedAlert();
    ASSERT_NE(alert, nullptr);
    // The match stops before the apostrophe, so it holds for a straight and for a curly one.
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("~/Dropbox/work wasn")));
    EXPECT_EQ(pathRows(section(*pane, "locationsSection")).size(), 2u);

    alert->button(QMessageBox::Ok)->click();
    settle();
    // Closing the alert has to empty the list as well, or the next import would start with old
    // refusals.
    EXPECT_TRUE(pane->refusedLocations().empty());

    // A folder that is a location already adds nothing and shows no alert.
    QTest::mouseClick(button("addLocationButton"), Qt::LeftButton);
    ASSERT_TRUE(fixture.chooser.answer({QString::fromStdString(web)}));
    settle();
    EXPECT_EQ(fixture.savedSettings().scanRoots.size(), 2u);
    // Also shows that the first alert is gone and not just hidden.
    EXPECT_EQ(pane->refusedAlert(), nullptr);

    // Cancel does nothing.
    QTest::mouseClick(button("addLocationButton"), Qt::LeftButton);
    ASSERT_TRUE(fixture.chooser.cancel());
    EXPECT_FALSE(pane->isImporterShown());
    EXPECT_EQ(fixture.savedSettings().scanRoots.size(), 2u);
}

TEST_F(ScanningPaneTest, IgnoredFoldersAndProjectsAreListedAndRemovedAtOnce)
{
    const std::string vendor = dev("vendor");
    QTest::mouseClick(button("ignoreFolderButton"), Qt::LeftButton);
    EXPECT_EQ(pane->importTarget(), ScanningPane::ImportTarget::ignored);
    ASSERT_TRUE(fixture.chooser.answer({QString::fromStdString(vendor)}));
    // Read after the answer, because setSettings() replaces everything: a copy taken earlier would
    // drop the vendor entry again.
    AppSettings settings = fixture.model->locations().settings();
    // A folder picked in the chooser becomes an entry of kind folder, so the project entry is put
    // in through the settings.
    settings.ignored.push_back(IgnoreEntry{dev("old-app"), IgnoreEntry::Kind::project});
    fixture.model->locations().setSettings(settings);
    settle();

    std::vector<PathRow *> rows = pathRows(section(*pane, "ignoredSection"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->content().detail, QStringLiteral("Folder"));
    EXPECT_EQ(rows[1]->content().detail, QStringLiteral("Project"));
    EXPECT_EQ(rows[1]->content().systemImage, QStringLiteral("shippingbox"));
    // The first entry is the chosen folder: later entries are added behind it.
    EXPECT_EQ(fixture.savedSettings().ignored.front(), (IgnoreEntry{vendor, IgnoreEntry::Kind::folder}));

    QTest::mouseClick(rows[0]->removeButton(), Qt::LeftButton);
    // Checked before settle(): the removal is on disk as soon as the click returns, and only the
    // redraw may come later.
    EXPECT_EQ(fixture.savedSettings().ignored.size(), 1u);
    settle();
    // The old pointers may belong to deleted rows by now.
    rows = pathRows(section(*pane, "ignoredSection"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->content().path, fixture.models.home().dev() + "/old-app");
}

TEST_F(ScanningPaneTest, RemovingALocationActsAtOnce)
{
    const std::string web = dev("web");
    fixture.model->locations().addScanRoots({web, dev("api")});
    settle();
    std::vector<PathRow *> rows = pathRows(section(*pane, "locationsSection"));
    ASSERT_EQ(rows.size(), 2u);
    QTest::mouseClick(rows[0]->removeButton(), Qt::LeftButton);
    // An assertion, because front() on the next line needs an element.
    ASSERT_EQ(fixture.savedSettings().scanRoots.size(), 1u);
    EXPECT_EQ(fixture.savedSettings().scanRoots.front().path, fixture.models.home().dev() + "/api");
    settle();
    EXPECT_EQ(pathRows(section(*pane, "locationsSection")).size(), 1u);
}

TEST_F(ScanningPaneTest, LongPathsAreCutInTheMiddle)
{
    // With "~/dev/" in front the label has 6 + 30 + 1 + 60 + 1 + 30 = 128 characters to show, too
    // many for the width set below.
    const std::string deep = dev(std::string(30, 'a') + "/" + std::string(60, 'b') + "/" + std::string(30, 'c'));
    fixture.model->locations().addScanRoots({deep});
    pane->resize(640, 400);
    settle();
    const std::vector<PathRow *> rows = pathRows(section(*pane, "locationsSection"));
    ASSERT_EQ(rows.size(), 1u);
    ElidedLabel *label = rows[0]->pathLabel();
    EXPECT_TRUE(label->isElided());
    // U+2026 is the ellipsis. Together with the two checks below it proves that the cut is in the
    // middle: the start and the end of the path both stay readable.
    EXPECT_TRUE(label->shownText().contains(QChar(0x2026)));
    EXPECT_TRUE(label->shownText().startsWith(QStringLiteral("~/dev/")));
    EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("ccc")));
    EXPECT_TRUE(rows[0]->removeButton()->isVisible());
    // The label has to give way, not the button: a long path must not push the button past the
    // row's edge.
    EXPECT_LE(rows[0]->removeButton()->geometry().right(), rows[0]->width());
}

TEST(ScanningPaneNotice, ShowsWhileTheRunningScanNoLongerCoversTheSettings)
{
    // A scripted scan stays running through every settle() below, where a real one could end and
    // take the notice with it. Declared first, so it outlives the model that uses its factory.
    ScriptedScanner scanner;
    AppModelServices services = ModelFixture::services();
    services.makeScan = scanner.factory();
    SettingsFixture fixture(AppSettings(), {}, services);
    const std::string code = fixture.models.root();
    const std::string other = fixture.models.home().dev() + "/other";
    // Lies inside the scanned location but is ignored when the scan starts, which the last step
    // before the cancel relies on.
    const std::string skipped = code + "/skipped";
    makeDirs(other);
    makeDirs(skipped);
    AppSettings settings = fixture.models.settingsWithRoot();
    settings.ignored = {IgnoreEntry{skipped, IgnoreEntry::Kind::folder}};
    // Has to come before startScan(): the scan covers what the settings say when it starts.
    fixture.model->locations().setSettings(settings);
    fixture.model->scans().startScan();
    // Without a running scan the notice would stay hidden, and the checks for a hidden notice
    // would prove nothing.
    ASSERT_FALSE(fixture.model->scans().scanState().isIdle());

    ScanningPane pane(fixture.environment());
    settle();
    QWidget *notice = section(pane, "staleScanNotice");
    EXPECT_FALSE(notice->isVisibleTo(&pane));

    // Inside the scanned location, or ignoring one more folder: still covered.
    const std::string inner = code + "/inner";
    makeDirs(inner);
    fixture.model->locations().addScanRoots({inner});
    fixture.model->locations().ignoreFolders({code + "/inner"});
    settle();
    EXPECT_FALSE(notice->isVisibleTo(&pane));

    // Outside every scanned location, so the running scan can't find its projects.
    fixture.model->locations().addScanRoots({other});
    settle();
    EXPECT_TRUE(notice->isVisibleTo(&pane));
    // Taking the change back hides the notice again, so it depends on comparing the settings with
    // the scan and not on whether they were touched.
    fixture.model->locations().removeScanRoot(other);
    settle();
    EXPECT_FALSE(notice->isVisibleTo(&pane));

    // The scan leaves this folder out, so no longer ignoring it opens a gap although no location
    // was added.
    fixture.model->locations().removeIgnoreEntry(skipped);
    settle();
    EXPECT_TRUE(notice->isVisibleTo(&pane));

    fixture.model->scans().cancelScan();
    settle();
    // The settings still differ from what was scanned, but with no scan running there is nothing
    // to warn about.
    EXPECT_FALSE(notice->isVisibleTo(&pane));
}

TEST_F(ScanningPaneTest, EachRemoveButtonNamesItsFolder)
{
    const std::string webPath = dev("web");
    const std::string apiPath = dev("api");
    fixture.model->locations().addScanRoots({webPath, apiPath});
    settle();
    const std::vector<PathRow *> rows = pathRows(section(*pane, "locationsSection"));
    ASSERT_EQ(rows.size(), 2u);
    // Builds the expected name with the short path, for example "Stop scanning this folder:
    // ~/dev/web".
    const auto named = [](const std::string &path) {
        return QStringLiteral("Stop scanning this folder: ")
            + QString::fromStdString(PathUtil::abbreviatingWithTilde(path));
    };
    const QString web = named(webPath);
    const QString api = named(apiPath);
    QStringList names;
    for (PathRow *row : rows) {
        // Asks through the accessibility interface, so the check covers what a screen reader is
        // given and not just a property of the widget.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(row->removeButton());
        ASSERT_NE(accessible, nullptr);
        names << accessible->text(QAccessible::Name);
        // The tooltip stays the short text the rows share.
        EXPECT_TRUE(row->removeButton()->toolTip().contains(QStringLiteral(">Stop scanning this folder<")));
    }
    // Sorted so that the order of the rows doesn't matter here: api comes before web.
    names.sort();
    EXPECT_EQ(names, (QStringList{api, web}));
}

} // namespace

TEST_F(ScanningPaneTest, TheFocusedRowsControlSurvivesRefreshesThatChangeNoRow)
{
    fixture.model->locations().addScanRoots({dev("web"), dev("api")});
    pane->activateWindow();
    // Only a widget in the active window can be the application's focus widget, so the focus
    // checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    settle();
    std::vector<PathRow *> rows = pathRows(section(*pane, "locationsSection"));
    ASSERT_EQ(rows.size(), 2u);
    // Turns null when the button is deleted, which tells a kept row from a new one that looks the
    // same.
    QPointer<QWidget> focused = rows[1]->removeButton();
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), focused);

    // A settings change elsewhere, a scan starting and ending, the window activated again: the same control keeps
    // the focus.
    AppModelTestAccess::editSettings(*fixture.model, [](AppSettings &settings) {
        // A setting no row depends on, flipped so that the write is a real change and not an equal
        // one.
        settings.dryRun = !settings.dryRun;
    });
    settle();
    fixture.model->scans().startScan();
    settle();
    fixture.model->scans().cancelScan();
    settle();
    // Sent by hand, so the pane handles an activation change without a second window taking part.
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(pane.get(), &activation);
    settle();
    ASSERT_FALSE(focused.isNull()) << "the row was made again";
    EXPECT_EQ(QApplication::focusWidget(), focused.data());

    // Removing the focused row's location hands the focus to what is now in its place: the add button for the
    // last row, the next row's remove button otherwise.
    QTest::keyClick(focused, Qt::Key_Space);
    settle();
    rows = pathRows(section(*pane, "locationsSection"));
    ASSERT_EQ(rows.size(), 1u);
    // The removed row was the last one, so no row moved into its place.
    EXPECT_EQ(QApplication::focusWidget(), button("addLocationButton"));
    fixture.model->locations().addScanRoots({dev("tool")});
    settle();
    rows = pathRows(section(*pane, "locationsSection"));
    ASSERT_EQ(rows.size(), 2u);
    // Now the first of two rows, so the other one moves up and has to take the focus.
    rows[0]->removeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[0]->removeButton(), Qt::Key_Space);
    settle();
    rows = pathRows(section(*pane, "locationsSection"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), rows[0]->removeButton());
}
