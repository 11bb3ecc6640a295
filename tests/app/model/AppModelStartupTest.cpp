/*
 * Builds application models on files written to a fixture's folders and checks what each model
 * reads, keeps, announces and writes back. The usual path is to put settings, a stored scan, a
 * cleanup log or a journal on disk, construct the model, then compare its sub-models and the files
 * with what is expected. Signal spies are attached after construction, so they count only later
 * changes. Where a service is switched to the background, its results arrive through the event
 * loop, and the test has to wait before it looks at them. The later tests cover change signals,
 * when settings are saved, when the known projects are recomputed, and how scans and interrupted
 * moves end.
 */
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationChecks.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/ScansModel.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/MoveJournal.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/Bookmark.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// An empty trashPath stands for an item whose place in the Trash is unknown, which counts 0 bytes
// there. The date and rule are the same for each entry, so tests tell entries apart by path and
// size.
CleanupLogEntry logEntry(const std::string &originalPath, std::optional<std::string> trashPath, std::int64_t bytes)
{
    CleanupLogEntry entry;
    entry.date = testNow;
    entry.originalPath = originalPath;
    entry.trashPath = std::move(trashPath);
    entry.bytes = bytes;
    entry.ruleID = "node.node_modules";
    return entry;
}

} // namespace

// Takes the state of a fresh model one sub-model at a time, so a new default that differs shows up
// here by name. The last block turns to the disk: the constructor alone must have written
// settings.json.
TEST(AppModelStartup, WithoutStoredFilesStartsFromTheDefaultsAndWritesThem)
{
    // Declared before the model, here and in the other tests, so that the model is destroyed
    // first, while the fixture whose folders it works in still exists.
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    AppModel model(store, ModelFixture::services());
    watchConsistency(model);

    EXPECT_EQ(model.store(), store);
    EXPECT_EQ(model.locations().settings(), AppSettings());
    EXPECT_TRUE(AppModelTestAccess::projects(model).empty());
    EXPECT_TRUE(model.locations().knownProjects().empty());
    EXPECT_FALSE(model.scans().lastScanDate());
    EXPECT_FALSE(AppModelTestAccess::lastSummary(model));
    EXPECT_FALSE(model.scans().dismissedUnreadableFolders());
    EXPECT_TRUE(model.scans().scanState().isIdle());
    EXPECT_FALSE(model.alert().errorMessage());
    EXPECT_TRUE(model.browse().selectedArtifacts().empty());
    EXPECT_FALSE(model.browse().focusedProjectID());
    EXPECT_EQ(model.browse().activityFilter(), ActivityFilter::all());
    EXPECT_FALSE(model.browse().ecosystemFilter());
    EXPECT_EQ(model.browse().searchText(), "");
    EXPECT_FALSE(model.browse().showEmptyProjects());
    EXPECT_FALSE(model.cleanup().pendingCleanup());
    EXPECT_FALSE(model.cleanup().finishedCleanup());
    EXPECT_FALSE(model.cleanup().isCleaning());
    EXPECT_TRUE(model.history().history().empty());
    EXPECT_FALSE(model.history().logWriteWarning());
    EXPECT_EQ(model.history().bytesInTrash(), 0);
    EXPECT_FALSE(model.history().logReadWarning());
    EXPECT_FALSE(model.history().dismissedLogReadWarning());
    EXPECT_EQ(model.problemReport().feedbackDraft(), (FeedbackDraft{FeedbackKind::problem, "", true}));
    EXPECT_FALSE(AppModelTestAccess::scanTask(model));
    EXPECT_FALSE(AppModelTestAccess::runningScanConfig(model));

    // Nothing was there, so nothing is lost by writing the defaults.
    const SettingsStore::LoadResult written = store.load();
    // The status is what proves a write took place: the settings alone would equal the defaults
    // even if there were no file to load.
    EXPECT_EQ(written.status, SettingsFileStatus::read);
    EXPECT_EQ(written.settings, AppSettings());
    // Only the settings are written at start-up. A last scan file would claim a scan that never
    // ran.
    EXPECT_FALSE(exists(store.lastScanURL()));
}

// Stores two projects, one below the scan root and one in a sibling folder, to separate the full
// scan list from the known projects, which the scan roots limit.
TEST(AppModelStartup, LoadsSettingsLastScanAndKnownProjects)
{
    ModelFixture fixture;
    // Each value changed here differs from the plain fixture settings, so equality later shows
    // that the stored file was read.
    AppSettings settings = fixture.settingsWithRoot();
    settings.dryRun = true;
    settings.disabledCategories = {RuleCategory::rustBuildOutput};
    const std::vector<Project> projects = {
        makeProject(fixture.root() + "/web",
            {Ecosystem::node},
            {makeArtifact(fixture.root() + "/web/node_modules", "node.node_modules", 5000)}),
        makeProject(fixture.home().dev() + "/elsewhere/app", {Ecosystem::rust}),
    };
    const std::unique_ptr<AppModel> model = fixture.start(settings, projects);

    EXPECT_EQ(model->locations().settings(), settings);
    EXPECT_EQ(AppModelTestAccess::projects(*model), projects);
    // The fixture stores its projects as a scan one day old, so this date can only come from the
    // stored scan.
    EXPECT_EQ(model->scans().lastScanDate(), daysAgo(1));
    // The project in /elsewhere/app stays in the scan list but isn't known, because no scan root
    // contains it.
    EXPECT_EQ(model->locations().knownProjects(), std::vector<Project>{projects[0]});
    EXPECT_FALSE(AppModelTestAccess::lastSummary(*model)); // the stored scan holds no summary
}

// A scan root holds a path and a bookmark, and the bookmark is what lets the model find the folder
// under its new name. Path, bookmark and settings file must all follow the rename.
TEST(AppModelStartup, RefreshesRenamedScanLocationsAndSavesThem)
{
    ModelFixture fixture;
    const std::string before = fixture.home().dev() + "/projects";
    const std::string after = fixture.home().dev() + "/renamed";
    makeDirs(before);
    AppSettings settings;
    settings.scanRoots = {ScanRoot::fromPath(before)};
    // Without a bookmark nothing would tie the stored root to the renamed folder, and the rest of
    // the test would have no meaning.
    ASSERT_TRUE(settings.scanRoots[0].bookmark);
    // Saved before the rename, so the file on disk still names the old path when the model loads
    // it.
    fixture.store().save(settings);
    // A rename changes the path but keeps the folder's file ID, which is the part of a bookmark
    // that still matches afterwards.
    ASSERT_EQ(::rename(before.c_str(), after.c_str()), 0);

    AppModel model(fixture.store(), ModelFixture::services());
    watchConsistency(model);
    ASSERT_EQ(model.locations().settings().scanRoots.size(), 1u);
    EXPECT_EQ(model.locations().settings().scanRoots[0].path, after);
    // A new path isn't enough. The bookmark records a path of its own, so it is decoded to see
    // that it was renewed as well.
    const std::optional<Bookmark::Record> refreshed =
        Bookmark::decode(*model.locations().settings().scanRoots[0].bookmark);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->path, after);
    EXPECT_EQ(fixture.store().load().settings, model.locations().settings());
}

// The same rename with the checks moved to the background. Right after construction the model
// still shows the stored path; the new one comes with settingsChanged.
TEST(AppModelStartup, RefreshesRenamedScanLocationsOffTheGUIThreadWhenTheyAnswer)
{
    ModelFixture fixture;
    const std::string before = fixture.home().dev() + "/projects";
    const std::string after = fixture.home().dev() + "/renamed";
    makeDirs(before);
    AppSettings settings;
    // The second root has no bookmark and hasn't moved. It must come through the refresh unchanged
    // and in its place, second of two.
    settings.scanRoots = {ScanRoot::fromPath(before), ScanRoot{fixture.root(), std::nullopt}};
    fixture.store().save(settings);
    ASSERT_EQ(::rename(before.c_str(), after.c_str()), 0);

    AppModelServices services = ModelFixture::services();
    services.checkLocationsInBackground = true;
    AppModel model(fixture.store(), services);
    watchConsistency(model);
    // The folder already has its new name here, so equality with the stored settings means that
    // the refresh hasn't been applied yet.
    EXPECT_EQ(model.locations().settings(), settings) << "the constructor does not wait for the disk";
    // Attaching the spy after the constructor loses nothing, since the answer is delivered by the
    // event loop, and that first runs inside wait().
    QSignalSpy changed(&model.locations(), &LocationsModel::settingsChanged);
    // Gives up after 10 seconds. The assertion then ends the test before the roots are compared.
    ASSERT_TRUE(changed.wait(10000));
    const std::vector<ScanRoot> &roots = model.locations().settings().scanRoots;
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].path, after);
    EXPECT_EQ(roots[1], settings.scanRoots[1]);
    EXPECT_EQ(fixture.store().load().settings, model.locations().settings());
}

// One wrong value of these kinds discards the whole file: in the "dryRun as text" case the valid
// scan root beside it isn't used either. Constructing the model must leave the damaged file as it
// was, byte for byte.
TEST(AppModelStartup, DamagedSettingsGiveTheDefaultsAndStayOnDisk)
{
    // The cases run from text that isn't JSON to valid JSON with a wrong shape. In the last one
    // the byte 0xE9 opens a three-byte UTF-8 sequence, but a quotation mark follows, so the text
    // can't be decoded.
    const std::pair<const char *, std::string> files[] = {
        {"empty", ""},
        {"not JSON", "scanRoots = ~/dev"},
        {"truncated", R"({"scanRoots": [{"path": "/home/u/dev"}], "dryRun": tr)"},
        {"not an object", R"([{"path": "/home/u/dev"}])"},
        {"dryRun as text", R"({"scanRoots": [{"path": "/home/u/dev"}], "dryRun": "yes"})"},
        {"scanRoots not a list", R"({"scanRoots": "/home/u/dev"})"},
        {"scan location without path", R"({"scanRoots": [{"bookmark": "AAAA"}]})"},
        {"bookmark not Base64", R"({"scanRoots": [{"path": "/home/u/dev", "bookmark": "%%%"}]})"},
        {"unknown ignore kind", R"({"ignored": [{"path": "/home/u/dev/x", "kind": "repository"}]})"},
        {"categories not a list", R"({"disabledCategories": "rustBuildOutput"})"},
        {"invalid UTF-8", "{\"scanRoots\": [{\"path\": \"/home/u/caf\xE9\"}]}"},
    };
    for (const auto &[name, text] : files) {
        // Adds the case name to any failure in this pass; the expectations are the same for each
        // case and wouldn't tell which one failed.
        SCOPED_TRACE(name);
        // A new fixture for each pass, so that no settings file or set-aside copy carries over
        // from the case before.
        ModelFixture fixture;
        const SettingsStore store = fixture.store();
        writeFile(store.settingsURL(), text);

        AppModel model(store, ModelFixture::services());
        watchConsistency(model);
        EXPECT_EQ(model.locations().settings(), AppSettings());
        EXPECT_EQ(readFile(store.settingsURL()), text);
        // Loading doesn't set the file aside. That waits for the first save, so a run that changes
        // no settings leaves the folder as it found it.
        EXPECT_FALSE(exists(store.directory + "/settings.json.unreadable"));
    }
}

// Here the settings path holds something other than a regular file, first a folder and then a
// FIFO. The model must start with the defaults and leave either one in place.
TEST(AppModelStartup, UnreadableSettingsFileIsNotReplaced)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();

    // The inner folder is the evidence: if settings.json were removed and created again, it would
    // be gone.
    makeDirs(store.settingsURL() + "/inside");
    {
        AppModel model(store, ModelFixture::services());
        watchConsistency(model);
        EXPECT_EQ(model.locations().settings(), AppSettings());
        EXPECT_TRUE(exists(store.settingsURL() + "/inside"));
    }
    // mkfifo fails with EEXIST while anything is at the path, so the folder has to go first. The
    // model that used it has already been destroyed by the end of the block.
    removeTree(store.settingsURL());

    ASSERT_EQ(::mkfifo(store.settingsURL().c_str(), 0644), 0);
    // Opening a FIFO for reading normally waits until some process opens it for writing. No
    // process does so here, and a plain open would hang the test instead of failing it.
    AppModel model(store, ModelFixture::services()); // must not block on the FIFO
    watchConsistency(model);
    EXPECT_EQ(model.locations().settings(), AppSettings());

    // The keyword struct is needed, because the function stat() hides the type of the same name.
    struct stat status {
    };

    // lstat looks at the entry by its type without opening it, so the check can't block on the
    // FIFO either.
    ASSERT_EQ(::lstat(store.settingsURL().c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// These values are out of range or of the wrong kind, yet only the key concerned is corrected: 250
// percent becomes 100, the text for activity gives the default activity settings, and dryRun keeps
// its stored true.
TEST(AppModelStartup, SettingsReadWithPerKeyFallbacksAreSavedBack)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    writeFile(store.settingsURL(), R"({"dryRun": true, "minorEcosystemPercent": 250, "activity": "weekly"})");

    AppModel model(store, ModelFixture::services());
    watchConsistency(model);
    EXPECT_TRUE(model.locations().settings().dryRun);
    EXPECT_EQ(model.locations().settings().minorEcosystemPercent, 100);
    EXPECT_EQ(model.locations().settings().activity, ActivitySettings());
    // The file was read, so writing it back in its normal form loses nothing.
    EXPECT_EQ(store.load(), (SettingsStore::LoadResult{model.locations().settings(), SettingsFileStatus::read}));
}

// The first save after a damaged start has two steps: the old file goes to
// settings.json.unreadable, then the new settings are written. In the other order the new file
// would be the one set aside.
TEST(AppModelStartup, FirstSaveAfterAnUndecodableFileKeepsItAside)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const std::string damaged = R"({"scanRoots": [{"path": "/home/u/dev"}], "dryRun": "yes"})";
    writeFile(store.settingsURL(), damaged);
    const std::string aside = store.directory + "/settings.json.unreadable";

    AppModel model(store, ModelFixture::services());
    watchConsistency(model);
    // A changed copy is needed, since assigning settings equal to the current ones saves nothing
    // and the damaged file would stay where it is.
    AppSettings settings = model.locations().settings();
    settings.dryRun = true;
    model.locations().setSettings(settings);
    EXPECT_EQ(readFile(aside), damaged);
    EXPECT_EQ(store.load().settings, settings);

    // Only the file found at start-up is kept aside; later saves replace settings.json as usual.
    settings.showMenuBarExtra = false;
    model.locations().setSettings(settings);
    // Had the second save set a file aside too, this copy would now hold the settings from the
    // first save, and the user's damaged original would be lost.
    EXPECT_EQ(readFile(aside), damaged);
    EXPECT_EQ(store.load().settings, settings);
}

// Set-aside copies are never overwritten. With the plain name taken, the next copy gets the suffix
// .2 and the one after that .3, and the saves themselves still succeed.
TEST(AppModelStartup, EveryUnreadableSettingsFileIsKeptAndSavesGoOn)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const std::string aside = store.directory + "/settings.json.unreadable";
    writeFile(aside, "kept from an earlier run");
    // Writing a file below settings.json makes settings.json a folder, so what has to be set aside
    // is a whole folder with its content.
    writeFile(store.settingsURL() + "/inside", "a folder in the way");

    {
        AppModel model(store, ModelFixture::services());
        watchConsistency(model);
        AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
            settings.dryRun = true;
        });
        EXPECT_FALSE(model.alert().errorMessage());
        // The folder was moved out of the way before the write, so settings.json is an ordinary
        // file again and loads as the model's settings.
        EXPECT_EQ(store.load().settings, model.locations().settings());
    }
    EXPECT_EQ(readFile(aside), "kept from an earlier run");
    // The name without a suffix was taken by the earlier copy, so the folder became
    // settings.json.unreadable.2 and kept its inner file.
    EXPECT_EQ(readFile(aside + ".2/inside"), "a folder in the way");

    // A file damaged in a later run goes beside the earlier copies.
    writeFile(store.settingsURL(), "{not json");
    // A second model stands for the next run: what was found at start-up is judged afresh, so this
    // newly damaged file gets a copy of its own.
    AppModel model(store, ModelFixture::services());
    watchConsistency(model);
    AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
        settings.showMenuBarExtra = false;
    });
    // Both the plain name and .2 are in use, which makes .3 the first free one.
    EXPECT_EQ(readFile(aside + ".3"), "{not json");
    EXPECT_EQ(readFile(aside), "kept from an earlier run");
    EXPECT_EQ(readFile(aside + ".2/inside"), "a folder in the way");
    EXPECT_EQ(store.load().settings, model.locations().settings());
}

// If the damaged file can't be set aside, the save must fail as a whole: the edit stays in memory,
// the user gets a message, and the file isn't overwritten.
TEST(AppModelStartup, ASaveThatCannotKeepTheUnreadableFileIsReported)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const std::string damaged = "{not json";
    writeFile(store.settingsURL(), damaged);
    const std::string aside = store.directory + "/settings.json.unreadable";

    AppModel model(store, ModelFixture::services());
    watchConsistency(model);
    // Set after construction, so that only the save is affected. The immutable flag stops entries
    // from being created, renamed or removed even for root, whom ordinary permission bits wouldn't
    // stop, but setting it needs a privilege, hence the skip.
    if (!setImmutable(store.directory, true))
        GTEST_SKIP() << "chattr +i is not available here";
    QSignalSpy changed(&model.locations(), &LocationsModel::settingsChanged);
    AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
        settings.dryRun = true;
    });
    // Cleared before the first expectation, so that a failure below can't leave behind a folder
    // that resists being deleted.
    setImmutable(store.directory, false);
    // The change is announced although the save failed, because the settings in memory did change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.locations().settings().dryRun); // kept in memory
    EXPECT_EQ(model.alert().errorMessage(), "Quarnel couldn't save its settings: Operation not permitted.");
    // An immutable folder doesn't prevent writing into a file it already contains. The unchanged
    // text therefore shows that the save stopped at the set-aside step and didn't write over the
    // file.
    EXPECT_EQ(readFile(store.settingsURL()), damaged);
    EXPECT_FALSE(exists(aside));

    // Once the folder can be written, the next save keeps the file aside and then writes.
    model.alert().setErrorMessage(std::nullopt);
    // The failed attempt must not count as the first save. The file found at start-up still has to
    // be set aside, and this edit saves both changes, the earlier dryRun included.
    AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
        settings.showMenuBarExtra = false;
    });
    EXPECT_FALSE(model.alert().errorMessage());
    EXPECT_EQ(readFile(aside), damaged);
    EXPECT_EQ(store.load().settings, model.locations().settings());
}

// A last scan that can't be decoded in full is treated as no scan at all: no projects and no date.
// The settings live in another file and must load regardless.
TEST(AppModelStartup, DamagedLastScanGivesNoProjectsAndStaysOnDisk)
{
    // Ends right where the number belongs, so that a case supplies the source bytes and the
    // closing brackets: "-1}]}" completes a document whose only wrong value is the size.
    const std::string project = R"({"path": "/home/u/dev/a", "scanRoot": "/home/u/dev", "ecosystems": ["node"],
        "isGitRepository": false, "artifacts": [], "sourceBytes": )";
    // 2^50 is 1125899906842624, so the size case lies one byte above it. The other cases are cut
    // off, lack a required key or name an ecosystem that doesn't exist.
    const std::pair<const char *, std::string> files[] = {
        {"empty", ""},
        {"truncated", R"({"date": 700000000, "projects": [{"path": "/home/u/dev/a", )"},
        {"no date", R"({"projects": []})"},
        {"no projects", R"({"date": 700000000})"},
        {"negative source bytes", R"({"date": 700000000, "projects": [)" + project + "-1}]}"},
        {"sizes above 2^50", R"({"date": 700000000, "projects": [)" + project + "1125899906842625}]}"},
        {"unknown ecosystem", R"({"date": 1, "projects": [{"path": "/a", "scanRoot": "/", "ecosystems": ["cobol"],
            "isGitRepository": false, "sourceBytes": 0, "artifacts": []}]})"},
    };
    for (const auto &[name, text] : files) {
        SCOPED_TRACE(name);
        ModelFixture fixture;
        const SettingsStore store = fixture.store();
        // Valid settings with a scan root are stored first. Otherwise the known projects would be
        // empty for lack of a location, whatever became of the scan.
        store.save(fixture.settingsWithRoot());
        writeFile(store.lastScanURL(), text);

        AppModel model(store, ModelFixture::services());
        watchConsistency(model);
        EXPECT_TRUE(AppModelTestAccess::projects(model).empty());
        EXPECT_TRUE(model.locations().knownProjects().empty());
        EXPECT_FALSE(model.scans().lastScanDate());
        EXPECT_EQ(model.locations().settings(), fixture.settingsWithRoot());
        EXPECT_EQ(readFile(store.lastScanURL()), text);
    }
}

// An unknown rule costs only the artifact that names it, not the project or the whole scan: of the
// two artifacts stored here, the one for node.node_modules remains.
TEST(AppModelStartup, ArtifactsOfUnknownRulesAreDroppedFromTheLastScan)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    const std::unique_ptr<AppModel> model = fixture.start({makeProject(web,
        {Ecosystem::node},
        {makeArtifact(web + "/node_modules", "node.node_modules", 10),
            makeArtifact(web + "/retired", "node.retired-rule", 20)})});
    // Assertions rather than expectations, because the lines after them index into these vectors.
    ASSERT_EQ(model->locations().knownProjects().size(), 1u);
    ASSERT_EQ(model->locations().knownProjects()[0].artifacts.size(), 1u);
    EXPECT_EQ(model->locations().knownProjects()[0].artifacts[0].ruleID, "node.node_modules");
}

// Goes through four states of the log: absent, one bad line, three bad lines, and unreadable as a
// whole. Bad lines are skipped and counted while good ones are still listed; each state gets a new
// model, which reads the log in its constructor.
TEST(AppModelHistory, ReadsTheLogWithItsWarnings)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const CleanupLog log{store.logURL()};
    const std::string good = CleanupLog::encodeLine(logEntry("/home/u/dev/a/node_modules", std::nullopt, 7));

    {
        AppModel model(store, ModelFixture::services());
        watchConsistency(model);
        EXPECT_TRUE(model.history().history().empty());
        EXPECT_EQ(model.history().bytesInTrash(), 0);
        EXPECT_FALSE(model.history().logReadWarning()) << "a missing log is an empty one";
    }

    // One good line and one broken one, which also checks the singular wording of the warning.
    writeFile(store.logURL(), good + "\n{broken\n");
    {
        AppModel model(store, ModelFixture::services());
        watchConsistency(model);
        EXPECT_EQ(model.history().history().size(), 1u);
        EXPECT_EQ(model.history().logReadWarning(),
            "History skipped 1 line of the cleanup log it couldn't read. Items on those lines aren't listed.");
    }

    // Three ways for a line to be bad: JSON that isn't an object, text that isn't JSON, and an
    // object without the other fields. The good line between them must still be read.
    writeFile(store.logURL(), "[1]\n" + good + "\nnot json\n{\"date\": 5}\n");
    {
        AppModel model(store, ModelFixture::services());
        watchConsistency(model);
        EXPECT_EQ(model.history().history().size(), 1u);
        EXPECT_EQ(model.history().logReadWarning(),
            "History skipped 3 lines of the cleanup log it couldn't read. Items on those lines aren't listed.");
    }

    removeTree(store.logURL());
    // A folder in the log's place makes reading fail altogether, which is reported differently
    // from lines that were skipped.
    makeDirs(store.logURL());
    AppModel model(store, ModelFixture::services());
    watchConsistency(model);
    EXPECT_TRUE(model.history().history().empty());
    EXPECT_EQ(model.history().bytesInTrash(), 0);
    // Must be an assertion, since the next lines dereference the optional.
    ASSERT_TRUE(model.history().logReadWarning());
    // Only the start and end of the message are compared. The reason between the parentheses comes
    // from the failed read and isn't fixed by the test.
    EXPECT_TRUE(model.history().logReadWarning()->starts_with("The cleanup log couldn't be read ("));
    EXPECT_TRUE(model.history().logReadWarning()->ends_with("), so History may be missing items."));
}

// The log says what was moved and the disk says what is still in the Trash; bytesInTrash needs
// both. Coming back to the app checks the disk again and announces only what turned out different.
TEST(AppModelHistory, ActivationCountsOnlyItemsStillInTheTrash)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const std::string trash = fixture.home().dataHome() + "/Trash/files";
    writeFile(trash + "/node_modules/x", "x");
    writeFile(trash + "/target/x", "x");
    // 300 + 40 + 0 gives the 340 bytes expected below. Each of the first two entries has a
    // matching folder in the Trash.
    CleanupLog{store.logURL()}.append({
        logEntry(fixture.root() + "/a/node_modules", trash + "/node_modules", 300),
        logEntry(fixture.root() + "/b/target", trash + "/target", 40),
        logEntry(fixture.root() + "/c/.venv", std::nullopt, 5), // location unknown: counts 0
    });

    AppModel model(store, ModelFixture::services());
    watchConsistency(model);
    EXPECT_EQ(model.history().history().size(), 3u);
    EXPECT_EQ(model.history().bytesInTrash(), 340);

    QSignalSpy history(&model.history(), &HistoryModel::historyChanged);
    QSignalSpy bytes(&model.history(), &HistoryModel::bytesInTrashChanged);
    QSignalSpy warning(&model.history(), &HistoryModel::logReadWarningChanged);
    model.history().handleAppActivation();
    // The check is finished through the event loop, so the counts mean something only after this
    // wait.
    ASSERT_TRUE(waitForHistory(model));
    EXPECT_EQ(bytes.count(), 0) << "nothing changed";

    removeTree(trash + "/node_modules"); // put back or emptied while the app was in the background
    model.history().handleAppActivation();
    ASSERT_TRUE(waitForHistory(model));
    // With node_modules gone from the Trash, its 300 bytes drop out of 340 and 40 remain. The
    // record stays in the history, as it tells what was cleaned and not what can be put back.
    EXPECT_EQ(model.history().bytesInTrash(), 40);
    EXPECT_EQ(bytes.count(), 1);
    EXPECT_EQ(history.count(), 0) << "the records themselves are the same";
    EXPECT_EQ(warning.count(), 0);

    // A new log line is a change to the records, so this time historyChanged is due. Its path in
    // the Trash was never created.
    CleanupLog{store.logURL()}.append({logEntry(fixture.root() + "/d/target", trash + "/target2", 1)});
    model.history().reloadHistory();
    ASSERT_TRUE(waitForHistory(model));
    EXPECT_EQ(model.history().history().size(), 4u);
    EXPECT_EQ(history.count(), 1);
}

// First assigns to each property the value it already has, which must be silent, then assigns new
// values, some of them twice, where only the first of two equal ones may notify.
TEST(AppModelSignals, EqualAssignmentsDoNotNotify)
{
    ModelFixture fixture;
    AppModel model(fixture.store(), ModelFixture::services());
    watchConsistency(model);
    QSignalSpy search(&model.browse(), &BrowseModel::searchTextChanged);
    QSignalSpy focus(&model.browse(), &BrowseModel::focusedProjectIDChanged);
    QSignalSpy activity(&model.browse(), &BrowseModel::activityFilterChanged);
    QSignalSpy ecosystem(&model.browse(), &BrowseModel::ecosystemFilterChanged);
    QSignalSpy empty(&model.browse(), &BrowseModel::showEmptyProjectsChanged);
    QSignalSpy error(&model.alert(), &AlertModel::errorMessageChanged);
    QSignalSpy draft(&model.problemReport(), &ProblemReportModel::feedbackDraftChanged);
    QSignalSpy dismissed(&model.history(), &HistoryModel::dismissedLogReadWarningChanged);
    QSignalSpy selection(&model.browse(), &BrowseModel::selectedArtifactsChanged);

    model.browse().setSearchText("");
    model.browse().setFocusedProjectID(std::nullopt);
    model.browse().setActivityFilter(ActivityFilter::all());
    model.browse().setEcosystemFilter(std::nullopt);
    model.browse().setShowEmptyProjects(false);
    model.alert().setErrorMessage(std::nullopt);
    // A default draft equals the one the model starts with: a problem report with empty text and
    // the last flag set.
    model.problemReport().setFeedbackDraft(FeedbackDraft{});
    model.history().setDismissedLogReadWarning(std::nullopt);
    AppModelTestAccess::setSelectedArtifacts(model, {});
    // Pointers, because a QSignalSpy is a QObject and can't be copied into a list.
    for (const QSignalSpy *spy :
        {&search, &focus, &activity, &ecosystem, &empty, &error, &draft, &dismissed, &selection})
        EXPECT_EQ(spy->count(), 0);

    model.browse().setSearchText("web");
    model.browse().setSearchText("web");
    model.browse().setFocusedProjectID("/p");
    model.browse().setFocusedProjectID("/p");
    model.browse().setActivityFilter(ActivityFilter::status(ActivityStatus::older));
    model.browse().setActivityFilter(ActivityFilter::status(ActivityStatus::older));
    model.browse().setActivityFilter(ActivityFilter::status(ActivityStatus::inactive));
    model.browse().setEcosystemFilter(EcosystemFilter::ecosystem(Ecosystem::rust));
    model.browse().setEcosystemFilter(EcosystemFilter::ecosystem(Ecosystem::rust));
    model.browse().setEcosystemFilter(EcosystemFilter::unsupported());
    model.alert().setErrorMessage("Something");
    model.alert().setErrorMessage("Something");
    AppModelTestAccess::setSelectedArtifacts(model, {"/a"});
    AppModelTestAccess::setSelectedArtifacts(model, {"/a"});
    EXPECT_EQ(search.count(), 1);
    EXPECT_EQ(focus.count(), 1);
    // Three assignments, two signals: older, older again without a signal, then inactive. The
    // ecosystem filter goes the same way with rust, rust and unsupported.
    EXPECT_EQ(activity.count(), 2);
    EXPECT_EQ(ecosystem.count(), 2);
    EXPECT_EQ(error.count(), 1);
    EXPECT_EQ(selection.count(), 1);
}

// The opposite of the rule for the properties above: these three notify on each assignment, even
// for an equal value or for nothing replacing nothing. A listener can't take the signal as proof
// of a difference.
TEST(AppModelSignals, CleanupsAndTheRunningConfigurationNotifyAtEveryAssignment)
{
    ModelFixture fixture;
    AppModel model(fixture.store(), ModelFixture::services());
    watchConsistency(model);
    QSignalSpy pending(&model.cleanup(), &CleanupModel::pendingCleanupChanged);
    QSignalSpy finished(&model.cleanup(), &CleanupModel::finishedCleanupChanged);
    QSignalSpy running(&model.scans(), &ScansModel::runningScanConfigChanged);

    model.cleanup().setPendingCleanup(std::nullopt);
    model.cleanup().setPendingCleanup(PendingCleanup{"ID", "Clean app", {}, false, std::nullopt});
    model.cleanup().setPendingCleanup(PendingCleanup{"ID", "Clean app", {}, false, std::nullopt});
    model.cleanup().setFinishedCleanup(std::nullopt);
    AppModelTestAccess::setRunningScanConfig(model, std::nullopt);
    AppModelTestAccess::setRunningScanConfig(model, ScanConfiguration{});
    // One signal for the empty assignment and one for each of the two equal cleanups.
    EXPECT_EQ(pending.count(), 3);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(running.count(), 2);
    EXPECT_EQ(model.cleanup().pendingCleanup()->title, "Clean app");
}

// Two questions are answered by removing things from disk: whether a save ran, by deleting
// settings.json, and whether the known projects were recomputed, by deleting the location's
// folder.
TEST(AppModelSettings, OnlyRealChangesSaveAndOnlyLocationChangesRecompute)
{
    ModelFixture fixture;
    const std::string web = fixture.root() + "/web";
    const std::unique_ptr<AppModel> model = fixture.start(
        {makeProject(web, {Ecosystem::node}, {makeArtifact(web + "/node_modules", "node.node_modules")})});
    AppModel &m = *model;
    ASSERT_EQ(m.locations().knownProjects().size(), 1u);
    const SettingsStore store = fixture.store();
    QSignalSpy settings(&m.locations(), &LocationsModel::settingsChanged);
    QSignalSpy known(&m.locations(), &LocationsModel::knownProjectsChanged);

    // Equal settings: nothing saved, nobody told.
    removeTree(store.settingsURL());
    m.locations().setSettings(m.locations().settings());
    EXPECT_EQ(settings.count(), 0);
    EXPECT_FALSE(exists(store.settingsURL()));

    // With the location's folder gone a recompute would empty the known projects, which shows whether one ran.
    removeTree(fixture.root());
    AppSettings edited = m.locations().settings();
    edited.dryRun = true;
    m.locations().setSettings(edited);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(store.load().settings, edited);
    // The folder is already gone, so a recompute would have left 0 here. The 1 is the result from
    // before the deletion.
    EXPECT_EQ(m.locations().knownProjects().size(), 1u) << "dry run is no reason to recompute";

    // Refreshing only a bookmark does recompute.
    edited.scanRoots[0].bookmark = Bookmark::encode({fixture.root(), FileID{1, 2}});
    m.locations().setSettings(edited);
    EXPECT_EQ(settings.count(), 2);
    EXPECT_TRUE(m.locations().knownProjects().empty());
    EXPECT_EQ(known.count(), 1);
    EXPECT_EQ(AppModelTestAccess::projects(m).size(), 1u) << "the scan list keeps its projects";
}

// Editing in place differs from setSettings in one point: settingsChanged follows even when the
// edit left everything equal. Saving still depends on a real difference.
TEST(AppModelSettings, InPlaceEditsAlwaysNotifyButSaveOnlyChanges)
{
    ModelFixture fixture;
    AppModel model(fixture.store(), ModelFixture::services());
    watchConsistency(model);
    const SettingsStore store = fixture.store();
    QSignalSpy settings(&model.locations(), &LocationsModel::settingsChanged);

    removeTree(store.settingsURL());
    AppModelTestAccess::editSettings(model, [](AppSettings &s) {
        // No root has this path, so the edit runs but changes nothing: the signal comes and the
        // deleted settings file isn't written again.
        std::erase_if(s.scanRoots, [](const ScanRoot &root) {
            return root.path == "/nowhere";
        });
    });
    EXPECT_EQ(settings.count(), 1);
    EXPECT_FALSE(exists(store.settingsURL()));

    AppModelTestAccess::editSettings(model, [&](AppSettings &s) {
        s.scanRoots.push_back(ScanRoot{fixture.root(), std::nullopt});
    });
    EXPECT_EQ(settings.count(), 2);
    EXPECT_EQ(store.load().settings.scanRoots, (std::vector<ScanRoot>{ScanRoot{fixture.root(), std::nullopt}}));
}

// The known projects depend on the disk as well as on the scan list. An equal list is therefore no
// reason to skip the recompute, though it is a reason not to emit projectsChanged.
TEST(AppModelSettings, EqualProjectsStillRecomputeTheKnownOnes)
{
    ModelFixture fixture;
    const std::vector<Project> projects = {makeProject(fixture.root() + "/web", {Ecosystem::node})};
    const std::unique_ptr<AppModel> model = fixture.start(projects);
    ASSERT_EQ(model->locations().knownProjects().size(), 1u);
    QSignalSpy scanned(&model->locations(), &LocationsModel::projectsChanged);
    QSignalSpy known(&model->locations(), &LocationsModel::knownProjectsChanged);

    // Deleting the location makes the recompute visible: the known projects go from one to none
    // although the list assigned is the same.
    removeTree(fixture.root());
    AppModelTestAccess::setProjects(*model, projects);
    EXPECT_EQ(scanned.count(), 0);
    EXPECT_TRUE(model->locations().knownProjects().empty());
    EXPECT_EQ(known.count(), 1);
}

// With loadHistoryInBackground the model starts with an empty history and marks it as pending.
// Records and byte count arrive together later, with one signal each.
TEST(AppModelHistory, TheApplicationsFirstReadOfTheLogComesAfterTheConstructor)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const std::string trash = fixture.home().dataHome() + "/Trash/files";
    writeFile(trash + "/node_modules/x", "x");
    // Only the first entry has a folder in the Trash, so the total must be 300 and not 340.
    CleanupLog{store.logURL()}.append({
        logEntry(fixture.root() + "/a/node_modules", trash + "/node_modules", 300),
        logEntry(fixture.root() + "/b/target", trash + "/target", 40), // not in the Trash any more
    });

    AppModelServices services = ModelFixture::services();
    services.loadHistoryInBackground = true;
    AppModel model(store, services);
    watchConsistency(model);
    // Not too late: the finished read is handed over by the event loop, which hasn't run since the
    // constructor.
    QSignalSpy history(&model.history(), &HistoryModel::historyChanged);
    QSignalSpy bytes(&model.history(), &HistoryModel::bytesInTrashChanged);
    // The constructor read nothing of the log: the history's thread hands it over through the event loop.
    EXPECT_TRUE(AppModelTestAccess::isHistoryPending(model));
    EXPECT_TRUE(model.history().history().empty());
    EXPECT_EQ(model.history().bytesInTrash(), 0);

    ASSERT_TRUE(waitForHistory(model));
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(bytes.count(), 1);
    ASSERT_EQ(model.history().history().size(), 2u);
    EXPECT_EQ(model.history().bytesInTrash(), 300);
    // There is a state for each record, including the one whose item is no longer in the Trash.
    ASSERT_EQ(AppModelTestAccess::historyStates(model).size(), 2u);
}

// A location becomes usable in two steps: its check has to answer, and the answer has to accept
// it. Starting a scan before that leaves the scans idle, for the accepted folder just as for the
// refused one.
TEST(AppModelStartup, NoScanStartsOnALocationBeforeItsCheckAnswersNorOnARefusedOne)
{
    const struct {
        const char *name;
        bool refused;
    } cases[] = {{"refused", true}, {"accepted", false}};

    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        ModelFixture fixture;
        AppSettings settings;
        // The home folder itself is refused as a scan location, while the fixture's root is
        // accepted.
        const std::string location = each.refused ? fixture.home().home() : fixture.root();
        settings.scanRoots = {ScanRoot{location, std::nullopt}};
        fixture.store().save(settings);
        AppModelServices services = ModelFixture::services();
        services.checkLocationsInBackground = true;
        AppModel model(fixture.store(), services);

        // As the window does when it first shows: the check's answer is still on its way through the event loop.
        ASSERT_FALSE(model.locations().locationChecks().answer(location));
        EXPECT_TRUE(model.locations().usableScanRoots().empty());
        EXPECT_TRUE(model.locations().awaitsLocationAnswers());
        model.scans().startScan();
        EXPECT_TRUE(model.scans().scanState().isIdle());
        EXPECT_FALSE(AppModelTestAccess::runningScanConfig(model));

        // Waits for any answer, accepted or refused, so both cases pass this point and part only
        // at the scan below.
        ASSERT_TRUE(eventually([&] {
            return model.locations().locationChecks().answer(location).has_value();
        }));
        EXPECT_FALSE(model.locations().awaitsLocationAnswers());
        model.scans().startScan();
        if (each.refused) {
            EXPECT_TRUE(model.scans().scanState().isIdle());
        } else {
            // The state changes within startScan itself, so it can be read at once; the end of the
            // scan has to be waited for.
            EXPECT_TRUE(model.scans().scanState().isScanning());
            ASSERT_TRUE(eventually(
                [&] {
                    return model.scans().scanState().isIdle();
                },
                completionTimeoutMs));
            EXPECT_TRUE(model.scans().lastScanDate());
        }
        // The stored scan is written only by a scan that ran, so the file exists in exactly the
        // accepted case.
        EXPECT_EQ(FileStat::lstat(fixture.store().lastScanURL()).has_value(), !each.refused);
    }
}

// A scan that left out each of its locations has found out nothing, so its empty result must not
// replace the stored one. List, date and file stay as they were.
TEST(AppModelStartup, AScanThatLeftEveryLocationOutKeepsTheLastScanAndItsFile)
{
    ModelFixture fixture;
    const Project web = makeProject(fixture.root() + "/web",
        {Ecosystem::node},
        {makeArtifact(fixture.root() + "/web/node_modules", "node.node_modules", 5000)});
    const SettingsStore::CachedScan stored{daysAgo(3), {web}};
    fixture.store().save(fixture.settingsWithRoot());
    fixture.store().saveCachedScan(stored);
    // The raw text is kept, because writing an equal scan again could pass a comparison of decoded
    // values.
    const std::string written = readFile(fixture.store().lastScanURL());
    AppModelServices services = ModelFixture::services();
    // The location passed the model's check, and the scan's own check refuses it, as a folder that became the home
    // folder's would be.
    services.makeScan = [](ScanConfiguration configuration) {
        // Declares the first root to be the home folder, which scans refuse. front() needs at
        // least one root, and the settings saved above provide it.
        configuration.policyHome = configuration.roots.front();
        return ScanSource::scanning(std::move(configuration));
    };
    AppModel model(fixture.store(), services);
    watchConsistency(model);
    // Placed here so that the last expectation shows two things: starting a scan clears an old
    // message, and the scan that left everything out adds none.
    model.alert().setErrorMessage("An earlier problem");
    QSignalSpy projectsChanged(&model.locations(), &LocationsModel::projectsChanged);

    // No wait is needed first: these services don't check locations in the background, so the
    // constructor already has the answers.
    model.scans().startScan();
    ASSERT_TRUE(model.scans().scanState().isScanning());
    ASSERT_TRUE(eventually(
        [&] {
            return model.scans().scanState().isIdle();
        },
        completionTimeoutMs));
    EXPECT_EQ(model.locations().knownProjects(), std::vector<Project>{web});
    EXPECT_EQ(projectsChanged.count(), 0);
    // Still three days old. A date of today would present the old projects as freshly scanned.
    EXPECT_EQ(model.scans().lastScanDate(), std::optional(stored.date));
    EXPECT_FALSE(AppModelTestAccess::lastSummary(model));
    EXPECT_FALSE(AppModelTestAccess::runningScanConfig(model));
    EXPECT_EQ(readFile(fixture.store().lastScanURL()), written);
    EXPECT_EQ(model.alert().errorMessage(), std::nullopt) << "cleared at the start, and nothing to report";
}

// Prepares three interrupted moves: one to the Trash that got past its rename, one that didn't,
// and a Put Back that got past its rename. Start-up must compare the journals with the disk and
// turn this into two history records, one item in the Trash and no leftovers.
TEST(AppModelStartup, WhatACleanupOrAPutBackCutShortLeftIsSettledForTheFirstHistory)
{
    ModelFixture fixture;
    const CleanupLog log{fixture.store().logURL()};
    const std::string moved = fixture.root() + "/web/node_modules";
    const std::string stayed = fixture.root() + "/api/node_modules";
    writeFile(moved + "/left-pad/index.js", "module.exports = 1;\n");
    writeFile(stayed + "/left-pad/index.js", "module.exports = 1;\n");
    // Has to be called while the folder is still at its path, since the file ID is read from there
    // and value() throws if there is none. The Trash path stays empty, as it isn't known before
    // the move.
    const auto noted = [](const std::string &path) {
        CleanupLogEntry entry;
        entry.date = daysAgo(1);
        entry.originalPath = path;
        entry.bytes = 2048;
        entry.ruleID = "node.node_modules";
        entry.projectPath = PathUtil::parent(path);
        entry.fileID = idOf(path).value();
        entry.cleanupID = "CUT-SHORT";
        return entry;
    };
    // Lives outside the block because the settled record is compared with it at the end.
    std::string trashPath;
    {
        // The process died after the first rename, and after the second item's info file, before its rename.
        MoveJournal journal(log, MoveJournal::Kind::trash);
        ASSERT_TRUE(journal.begin(noted(moved)));
        trashPath = TrashMover::moveToTrash(moved, fixture.home().folders());
        ASSERT_TRUE(journal.begin(noted(stayed)));
        TrashMover::MoveHooks die;
        // Throwing from the hook stops the move at its most awkward point: the info file is in the
        // Trash already, the folder still in its old place.
        die.beforeRename = [] {
            throw std::runtime_error("killed");
        };
        EXPECT_THROW(
            TrashMover::moveToTrash(
                TrashMover::CheckedItem{stayed, fixture.root(), idOf(stayed).value()}, fixture.home().folders(), die),
            std::runtime_error);
    }

    // And a Put Back killed after its rename, before the removal of its info file.
    const std::string returned = fixture.root() + "/cli/node_modules";
    writeFile(returned + "/left-pad/index.js", "module.exports = 1;\n");
    CleanupLogEntry returnedLine = noted(returned);
    // Another cleanup ID and an older date keep this finished cleanup apart from the interrupted
    // one and place it second in the history.
    returnedLine.cleanupID = "EARLIER";
    returnedLine.date = daysAgo(2);
    // This move is complete and goes into the log with its Trash path. Only the way back is cut
    // short.
    returnedLine.trashPath = TrashMover::moveToTrash(returned, fixture.home().folders());
    log.append({returnedLine});
    {
        MoveJournal journal(log, MoveJournal::Kind::putBack);
        ASSERT_TRUE(journal.begin(returnedLine));
        // A bare rename does just the first half of a Put Back: the folder returns, while its info
        // file stays in the Trash.
        ASSERT_EQ(::rename(returnedLine.trashPath->c_str(), returned.c_str()), 0);
    }

    const std::unique_ptr<AppModel> model = fixture.start({});
    // Three items were noted, but api/node_modules never left its place, so it gets no record.
    ASSERT_EQ(model->history().history().size(), 2u);
    const CleanupRecord &record = model->history().history()[0];
    EXPECT_EQ(record.entry.originalPath, moved);
    // The note had no Trash path, so start-up must have found where the folder went and filled it
    // in.
    EXPECT_EQ(record.entry.trashPath, trashPath);
    EXPECT_EQ(record.entry.bytes, 2048);
    EXPECT_EQ(record.entry.cleanupID, "CUT-SHORT");
    // One item of 2048 bytes and not two: the folder put back still has its record but no longer
    // counts as being in the Trash.
    EXPECT_EQ(model->history().bytesInTrash(), 2048) << "listed in the Trash";
    // Both stray info files are gone, that of the move that stopped before its rename and that of
    // the Put Back. Only the item really in the Trash keeps one.
    EXPECT_EQ(entryNames(fixture.home().dataHome() + "/Trash/info"),
        std::vector<std::string>{PathUtil::lastComponent(trashPath) + ".trashinfo"});
    EXPECT_TRUE(exists(stayed));
    // Once settled, the journals are removed, so the next start has nothing to work through again.
    EXPECT_FALSE(exists(PathUtil::parent(fixture.store().logURL()) + "/cleanup-journal.jsonl"));
    EXPECT_FALSE(exists(PathUtil::parent(fixture.store().logURL()) + "/putback-journal.jsonl"));
    EXPECT_EQ(model->history().history()[1].entry.originalPath, returned);
    EXPECT_TRUE(exists(returned));
}
