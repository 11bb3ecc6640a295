/*
 * Checks what the feedback and desktop parts of an AppModel produce: problem lines from cleanup
 * outcomes, a draft and a snapshot for a report, the computer's model name, and the requests sent
 * to the desktop. Most tests write settings, logs or folders to a fixture's store first, build a
 * model on it with startWith, then compare results as whole values. Desktop tests pass a
 * RecordingWorkspace, whose flags choose how the desktop answers and whose call list is compared
 * in order. That list keeps growing, so tests clear it between steps. A null workspace stands for
 * a session without a desktop.
 */
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/HistoryModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/ScansModel.h"
#include "app/model/Version.h"
#include "core/base/FileStat.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/model/RecordingWorkspace.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using Call = RecordingWorkspace::Call;

// Builds one outcome by hand, so no cleanup has to run. The defaults describe an outcome that was
// confirmed and logged without trouble; a case passes the last two arguments just to add a
// problem.
CleanupOutcome outcome(const std::string &path,
    const std::string &ruleID,
    CleanupOutcome::Status status,
    bool unconfirmed = false,
    std::optional<std::string> logError = std::nullopt)
{
    CleanupOutcome o;
    o.item.artifact = makeArtifact(path, ruleID);
    o.status = std::move(status);
    o.unconfirmed = unconfirmed;
    o.logError = std::move(logError);
    return o;
}

// A model on the fixture's store whose desktop is `workspace`.
std::unique_ptr<AppModel> startWith(const ModelFixture &fixture, Workspace *workspace, AppSettings settings = {})
{
    // The settings go to disk before the model exists, because the model is handed the store and
    // not the settings. Saving them afterwards would leave it with what it had already read.
    fixture.store().save(settings);
    AppModelServices services = ModelFixture::services();
    // The model gets a plain pointer and the caller keeps ownership. The tests declare the
    // workspace before the model, so it is destroyed after it.
    services.workspace = workspace;
    return std::make_unique<AppModel>(fixture.store(), services);
}

} // namespace

TEST(AppModelFeedback, ProblemLinesOfOutcomes)
{
    TestHome home;
    const std::string web = home.dev() + "/web/node_modules";
    // The expected form of an item in a message: the home folder shortened to "~", then the rule's
    // ID in parentheses.
    const std::string webShown = "~/dev/web/node_modules (node.node_modules)";

    // One outcome can give no line, one or two. A failure gives its reason, an unconfirmed move
    // and a log error give a line each, in that order, and a confirmed trashing, a skip or a dry
    // run gives none.
    const struct {
        CleanupOutcome outcome;
        std::vector<std::string> lines;
    } cases[] = {
        {outcome(web, "node.node_modules", CleanupOutcome::Status::failed("Locked by its immutable attribute.")),
            {webShown + ": Locked by its immutable attribute."}},
        {outcome(web, "node.node_modules", CleanupOutcome::Status::trashed(std::nullopt), true, "Disk full"),
            {webShown + ": moved, but what reached the Trash couldn't be confirmed",
                webShown + ": not recorded in the cleanup log: Disk full"}},
        {outcome(web, "node.node_modules", CleanupOutcome::Status::trashed(std::nullopt), true),
            {webShown + ": moved, but what reached the Trash couldn't be confirmed"}},
        {outcome(web, "node.node_modules", CleanupOutcome::Status::trashed("/t/node_modules"), false, "Disk full"),
            {webShown + ": not recorded in the cleanup log: Disk full"}},
        {outcome(web, "node.node_modules", CleanupOutcome::Status::trashed("/t/node_modules")), {}},
        {outcome(web, "node.node_modules", CleanupOutcome::Status::skipped(SafetyViolation::missing)), {}},
        {outcome(web, "node.node_modules", CleanupOutcome::Status::wouldTrash()), {}},
        // A rule the catalog no longer has is still named; a path outside home stays as it is.
        {outcome("/srv/app/build", "retired.rule", CleanupOutcome::Status::failed("Permission denied")),
            {"/srv/app/build (retired.rule): Permission denied"}},
    };

    // The same outcomes are gathered into one report, and their expected lines into one list, so
    // that the check after the loop covers both the joining and the order.
    CleanupReport report;
    std::vector<std::string> all;
    for (const auto &c : cases) {
        EXPECT_EQ(AppModelTestAccess::outcomeProblemLines(c.outcome), c.lines) << c.outcome.item.artifact.path;
        report.outcomes.push_back(c.outcome);
        all.insert(all.end(), c.lines.begin(), c.lines.end());
    }
    EXPECT_EQ(ProblemReportModel::reportProblemLines(report), all);
    EXPECT_TRUE(ProblemReportModel::reportProblemLines(CleanupReport{}).empty());
}

TEST(AppModelFeedback, DraftFromErrors)
{
    ModelFixture fixture;
    const std::unique_ptr<AppModel> model = startWith(fixture, nullptr);

    // One error takes the singular heading; two or none take the plural. With no errors the
    // heading's line break meets the two before the closing prompt, which is why three stand in a
    // row.
    const struct {
        std::vector<std::string> errors;
        std::string message;
    } cases[] = {
        {{"The scan failed."}, "Quarnel showed this error:\nThe scan failed.\n\nWhat I was doing: "},
        {{"One.", "Two."}, "Quarnel showed these errors:\nOne.\nTwo.\n\nWhat I was doing: "},
        {{}, "Quarnel showed these errors:\n\n\nWhat I was doing: "},
    };

    for (const auto &c : cases) {
        // A different draft is put in place before each case, so kind, text and flag must all be
        // replaced: question becomes problem, "typed" gives way to the message, and false turns to
        // true.
        model->problemReport().setFeedbackDraft(FeedbackDraft{FeedbackKind::question, "typed", false});
        model->problemReport().draftFeedbackFromErrors(c.errors);
        EXPECT_EQ(model->problemReport().feedbackDraft(), (FeedbackDraft{FeedbackKind::problem, c.message, true}));
    }

    // The same draft again tells nobody.
    QSignalSpy changed(&model->problemReport(), &ProblemReportModel::feedbackDraftChanged);
    // This relies on the loop's last case being the empty list: the draft already equals what this
    // call makes. Reordering the cases would make the signal count 1 here.
    model->problemReport().draftFeedbackFromErrors({});
    EXPECT_EQ(changed.count(), 0);
    model->problemReport().draftFeedbackFromErrors({"Other."});
    EXPECT_EQ(changed.count(), 1);
}

TEST(AppModelFeedback, SnapshotOfSettingsWarningsAndRecentHistory)
{
    ModelFixture fixture;
    const std::string root = fixture.root();
    AppSettings settings = fixture.settingsWithRoot();
    settings.scanRoots.push_back(ScanRoot{fixture.home().home(), std::nullopt}); // refused, still counted
    settings.ignored = {{root + "/old", IgnoreEntry::Kind::project},
        {root + "/web/.venv", IgnoreEntry::Kind::folder},
        {root + "/vendor", IgnoreEntry::Kind::folder}};
    // Listed out of alphabetical order on purpose: the snapshot is expected to name them sorted,
    // whatever order they were given in.
    settings.disabledCategories = {RuleCategory::rubyGems, RuleCategory::nodeBuildCaches, RuleCategory::cocoaPods};
    settings.dryRun = true;

    // 25 history records, newest last in the file, after one line nobody can read.
    const std::string trash = fixture.home().dev() + "/trash";
    writeFile(trash + "/kept", "");
    const std::string log = fixture.store().logURL();
    // Written before the append below, which has to keep this line and add after it; the line is
    // what makes the history report a read warning.
    writeFile(log, "not a log line\n");
    std::vector<CleanupLogEntry> entries;
    for (int i = 0; i < 25; ++i) {
        CleanupLogEntry entry;
        // Date, bytes and rule all carry the index, so a record can be recognised from any one of
        // them: i = 24 gives 24 seconds, 124 bytes and "rule24".
        entry.date = testNow.addingSeconds(i);
        entry.originalPath = root + "/p" + std::to_string(i) + "/node_modules";
        entry.trashPath = trash + "/gone" + std::to_string(i);
        entry.bytes = 100 + i;
        entry.ruleID = "rule" + std::to_string(i);
        entries.push_back(entry);
    }
    // The three newest records are set up to differ. Number 24 points at a file that exists and
    // has the recorded ID, 23 has no Trash path, and 22 keeps a path where nothing was created.
    // They must be changed before the append writes them out.
    entries[24].trashPath = trash + "/kept";
    entries[24].fileID = FileStat::lstat(trash + "/kept")->fileID;
    entries[23].trashPath.reset();
    CleanupLog{log}.append(entries);

    const std::unique_ptr<AppModel> model = startWith(fixture, nullptr, settings);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4"));
    // The version belongs to the whole process, so it would leak into later tests. The guard also
    // clears it when an ASSERT leaves the test early.
    const auto resetVersion = qScopeGuard([] {
        QCoreApplication::setApplicationVersion(QString());
    });

    const ScanSummary summary{12,
        30,
        4,
        {{root + "/a", EPERM},
            {root + "/b", EACCES},
            {root + "/c", EILSEQ},
            {fixture.home().dev() + "/elsewhere", EPERM}, // outside every location
            {root + "/vendor/x", EPERM}}, // ignored
        2.5,
        {}};
    // The summary is set directly, as no scan runs here. It holds paths that exist only as text;
    // the snapshot's counts come from the listed paths and error codes.
    AppModelTestAccess::setLastSummary(*model, summary);
    model->scans().setDismissedUnreadableFolders(summary.unreadableFolders); // dismissed folders count all the same
    model->alert().setErrorMessage("Scanning stopped.");

    FeedbackReport::Snapshot snapshot = model->problemReport().feedbackSnapshot();
    EXPECT_EQ(snapshot.appVersion, "1.4");
    EXPECT_EQ(snapshot.build, buildNumber);
    EXPECT_EQ(snapshot.osVersion, QSysInfo::prettyProductName().toStdString());
    EXPECT_EQ(snapshot.hardwareModel, AppModelTestAccess::currentHardwareModel());
    EXPECT_EQ(snapshot.locale, "en_US");
    EXPECT_EQ(snapshot.scanRootCount, 2);
    EXPECT_EQ(snapshot.ignoredCount, 3);
    // The set was filled as rubyGems, nodeBuildCaches, cocoaPods; the names come back in
    // alphabetical order.
    EXPECT_EQ(snapshot.disabledCategories, (std::vector<std::string>{"cocoaPods", "nodeBuildCaches", "rubyGems"}));
    EXPECT_TRUE(snapshot.dryRun);
    EXPECT_EQ(snapshot.lastScan, summary);
    // An ASSERT, because the warning is dereferenced below and an empty optional must end the test
    // first.
    ASSERT_TRUE(model->history().logReadWarning());
    // Of the five folders in the summary, "elsewhere" lies outside the locations and "vendor/x" is
    // ignored, which leaves a, b and c: 3. Of these just a has EPERM, so 1 counts as blocked by
    // the system; EACCES and EILSEQ are unreadable but not blocked.
    const std::string unreadableLine = "3 unreadable folder(s), 1 blocked by the system (EPERM)";
    EXPECT_EQ(snapshot.warnings,
        (std::vector<std::string>{"Scanning stopped.", *model->history().logReadWarning(), unreadableLine}));

    // Of 25 records the snapshot keeps ten, so the size is asserted before the loop indexes them.
    ASSERT_EQ(snapshot.recentLog.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        // The file has the newest record last, the snapshot has it first: index 0 is record 24 and
        // index 9 is record 15.
        const int n = 24 - static_cast<int>(i);
        EXPECT_EQ(snapshot.recentLog[i].date, testNow.addingSeconds(n)) << i;
        EXPECT_EQ(snapshot.recentLog[i].ruleID, "rule" + std::to_string(n)) << i;
        EXPECT_EQ(snapshot.recentLog[i].bytes, 100 + n) << i;
    }
    EXPECT_EQ(snapshot.recentLog[0].state, "in Trash");
    EXPECT_EQ(snapshot.recentLog[1].state, "location unknown");
    EXPECT_EQ(snapshot.recentLog[2].state, "not in Trash");

    // All three messages, in their order; no version gives "?".
    model->history().setLogWriteWarning("1 item moved to the Trash couldn't be recorded.");
    QCoreApplication::setApplicationVersion(QString());
    // A snapshot is a value taken at the moment of the call, so the new warning and the cleared
    // version show up only in a fresh one. The write warning goes between the alert's message and
    // the read warning.
    snapshot = model->problemReport().feedbackSnapshot();
    EXPECT_EQ(snapshot.appVersion, "?");
    EXPECT_EQ(snapshot.warnings,
        (std::vector<std::string>{"Scanning stopped.",
            "1 item moved to the Trash couldn't be recorded.",
            *model->history().logReadWarning(),
            unreadableLine}));

    // Nothing to warn about, no scan this run, no history.
    ModelFixture quiet;
    // A second fixture has its own store, so nothing written above reaches this model. Its default
    // settings have no locations, hence the count of 0.
    const std::unique_ptr<AppModel> fresh = startWith(quiet, nullptr);
    snapshot = fresh->problemReport().feedbackSnapshot();
    EXPECT_TRUE(snapshot.warnings.empty());
    EXPECT_TRUE(snapshot.recentLog.empty());
    EXPECT_FALSE(snapshot.lastScan);
    EXPECT_TRUE(snapshot.disabledCategories.empty());
    EXPECT_EQ(snapshot.scanRootCount, 0);
}

TEST(AppModelFeedback, HardwareModelFromFirmwareFiles)
{
    TempDir dir;
    const std::string missing = dir / "missing";
    writeFile(dir / "dmi", "ThinkPad X1 Carbon Gen 11\n");
    // The explicit length keeps the closing NUL: 30 characters of text plus one. A plain literal
    // would stop before it, and the test would not show that the NUL is cut off.
    writeFile(dir / "tree", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    writeFile(dir / "blank", " \t\n");
    // The text ends at its first NUL, so this file counts as empty although "junk" follows.
    writeFile(dir / "zero-first", std::string("\0junk", 5));
    // The byte E9 is "é" in Latin-1 but not valid UTF-8 before a space. The expected name has the
    // replacement character U+FFFD there, written as the bytes EF BF BD.
    writeFile(dir / "latin1", "Caf\xe9 Box\n");
    makeDirs(dir / "folder");
    // Opening a FIFO for reading normally waits until somebody opens it for writing, and nobody
    // does here. Reading it carelessly would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    // The files are tried in order and the first that gives a usable name wins. A missing, blank
    // or non-regular file passes the turn to the next one; when none is left the result is
    // "unknown computer".
    const struct {
        std::vector<std::string> files;
        std::string model;
    } cases[] = {
        {{dir / "dmi", dir / "tree"}, "ThinkPad X1 Carbon Gen 11"},
        {{missing, dir / "tree"}, "Raspberry Pi 4 Model B Rev 1.4"},
        {{dir / "blank", dir / "tree"}, "Raspberry Pi 4 Model B Rev 1.4"},
        {{dir / "zero-first"}, "unknown computer"},
        {{dir / "latin1"}, "Caf\xEF\xBF\xBD Box"},
        {{dir / "folder", dir / "fifo", missing}, "unknown computer"}, // a FIFO must not block
        {{}, "unknown computer"},
    };

    for (const auto &c : cases) {
        std::string names;
        for (const std::string &file : c.files)
            names += " " + file;
        EXPECT_EQ(AppModelTestAccess::hardwareModelFromFiles(c.files), c.model) << names;
    }
    // The real machine's name differs from place to place, so it can only be checked for not being
    // empty; the fallback text satisfies that as well.
    EXPECT_FALSE(AppModelTestAccess::currentHardwareModel().empty());
}

TEST(AppModelFeedback, MailOpensOnlyWithAMailApplication)
{
    ModelFixture fixture;
    RecordingWorkspace workspace;
    const std::unique_ptr<AppModel> model = startWith(fixture, &workspace);
    // The message contains "&" and "?", which have a meaning of their own in a mailto address. The
    // URL built from this same report is what the desktop is expected to receive.
    FeedbackReport report{FeedbackDraft{FeedbackKind::problem, "Scan & clean?", true},
        model->problemReport().feedbackSnapshot(),
        fixture.home().home()};
    const std::optional<QUrl> url = report.mailtoURL();
    ASSERT_TRUE(url);
    // What `done` was told, and how often.
    std::vector<bool> told;
    const auto record = [&](bool asked) {
        told.push_back(asked);
    };

    // With no application for the address, the model asks and stops there: the callback hears
    // false and no request to open follows.
    workspace.hasApplication = false;
    model->desktop().openFeedbackMail(report, record);
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::askedForApplication(*url)});

    told.clear();
    workspace.calls.clear();
    workspace.hasApplication = true;
    model->desktop().openFeedbackMail(report, record);
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(workspace.calls,
        (std::vector<Call>{RecordingWorkspace::askedForApplication(*url), RecordingWorkspace::opened(*url)}));

    // The desktop refusing the request is a failure too.
    told.clear();
    workspace.calls.clear();
    // An application is still found, so both calls are made; the false comes from the second one
    // failing.
    workspace.openSucceeds = false;
    model->desktop().openFeedbackMail(report, record);
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_EQ(workspace.calls.size(), 2u);

    // Without a desktop nothing can open it.
    told.clear();
    ModelFixture bare;
    // The model is a temporary that dies at the end of this statement, so the callback has to be
    // run within the call itself for the next check to hold.
    startWith(bare, nullptr)->desktop().openFeedbackMail(report, record);
    EXPECT_EQ(told, std::vector<bool>{false});
}

TEST(AppModelFeedback, MailWaitsForTheDesktopsAnswer)
{
    ModelFixture fixture;
    RecordingWorkspace workspace;
    // The workspace now keeps its answers as callables in heldAnswers until the test runs them,
    // which stands for a desktop that replies later.
    workspace.holdAnswers = true;
    std::unique_ptr<AppModel> model = startWith(fixture, &workspace);
    const FeedbackReport report{FeedbackDraft{}, model->problemReport().feedbackSnapshot(), fixture.home().home()};
    const QUrl url = report.mailtoURL().value();
    std::vector<bool> told;
    const auto record = [&](bool asked) {
        told.push_back(asked);
    };

    model->desktop().openFeedbackMail(report, record);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::askedForApplication(url)});
    ASSERT_EQ(workspace.heldAnswers.size(), 1u);
    // Running the held answer is what makes the model go on to open the URL; up to here it had
    // just asked.
    workspace.heldAnswers.front()();
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_EQ(workspace.calls.back(), RecordingWorkspace::opened(url));

    // An answer that comes after the model is gone opens nothing and tells nobody.
    told.clear();
    workspace.calls.clear();
    model->desktop().openFeedbackMail(report, record);
    // The model goes while its question is still open. The answer run next must notice that and
    // not touch the destroyed model or the callback.
    model.reset();
    workspace.heldAnswers.back()();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::askedForApplication(url)});
}

TEST(AppModelFeedback, TerminalOpensOnlyExistingFolders)
{
    ModelFixture fixture;
    RecordingWorkspace workspace;
    const std::unique_ptr<AppModel> model = startWith(fixture, &workspace);
    const std::string project = fixture.root() + "/web";
    writeFile(project + "/run.sh", "#!/bin/sh\n");
    // Made executable, so that handing the file itself to a terminal could run it. The expected
    // folder for this path is its parent.
    chmod((project + "/run.sh").c_str(), 0755);

    // An existing folder is passed on as written, trailing slash included. Otherwise the path is
    // shortened until a folder is found: "web/gone/deeper" loses two components and gives "web",
    // and a path with no existing part ends at "/".
    const struct {
        std::string path;
        std::string folder;
    } cases[] = {
        {project, project},
        {project + "/", project + "/"},
        {project + "/gone/deeper", project}, // the nearest folder that is left
        {project + "/run.sh", project}, // never the file itself
        {"/quarnel-test-nowhere/x", "/"},
    };

    for (const auto &c : cases) {
        workspace.calls.clear();
        model->desktop().openInTerminal(c.path);
        EXPECT_EQ(workspace.calls,
            (std::vector<Call>{RecordingWorkspace::askedForTerminal(), RecordingWorkspace::terminalIn(c.folder)}))
            << c.path;
    }

    workspace.calls.clear();
    // A relative path is turned down before the desktop is asked about a terminal, so not even
    // that question is recorded.
    model->desktop().openInTerminal("dev/code"); // not absolute
    EXPECT_TRUE(workspace.calls.empty());

    workspace.terminalAvailable = false;
    model->desktop().openInTerminal(project);
    EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::askedForTerminal()});
}

TEST(AppModelFeedback, RevealSelectsThePathOrItsNearestExistingAncestor)
{
    ModelFixture fixture;
    RecordingWorkspace workspace;
    const std::unique_ptr<AppModel> model = startWith(fixture, &workspace);
    const std::string project = fixture.root() + "/web";
    writeFile(project + "/package.json", "{}");
    // The link's target does not exist. A check that follows links would call it missing and
    // select the project folder instead.
    makeSymlink(project + "/nothing-here", project + "/dangling");

    const struct {
        std::string path;
        std::string selected;
    } cases[] = {
        {project + "/package.json", project + "/package.json"},
        {project + "/node_modules/.bin", project}, // the two last components are gone
        {project + "/dangling", project + "/dangling"}, // a link is selected, not followed
        {"/quarnel-test-nowhere/a/b", "/"},
    };

    for (const auto &c : cases) {
        workspace.calls.clear();
        // Unlike the terminal, a reveal asks nothing beforehand: exactly one call is expected for
        // each path.
        model->desktop().revealInFinder(c.path);
        EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::selected(c.selected)}) << c.path;
    }

    workspace.calls.clear();
    model->desktop().revealInFinder("web/package.json"); // not absolute
    EXPECT_TRUE(workspace.calls.empty());
}

TEST(AppModelFeedback, DataFolderAndCleanupLog)
{
    ModelFixture fixture;
    RecordingWorkspace workspace;
    const std::unique_ptr<AppModel> model = startWith(fixture, &workspace);
    const std::string folder = fixture.store().directory;

    // Before any cleanup there is no log: the folder opens instead.
    model->desktop().revealCleanupLog();
    EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::openedFolder(folder)});

    CleanupLogEntry entry;
    entry.originalPath = fixture.root() + "/web/node_modules";
    entry.ruleID = "node.node_modules";
    // Written behind the running model's back; the next reveal finds it, so the file is looked for
    // at the time of the call.
    CleanupLog{fixture.store().logURL()}.append({entry});
    workspace.calls.clear();
    model->desktop().revealCleanupLog();
    EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::selected(fixture.store().logURL())});

    // A data folder that is gone is made again, then opened.
    removeTree(folder);
    workspace.calls.clear();
    model->desktop().openDataFolder();
    EXPECT_TRUE(FileStat::lstat(folder).has_value());
    EXPECT_EQ(workspace.calls, std::vector<Call>{RecordingWorkspace::openedFolder(folder)});

    // One that cannot be made, because a file took its name: its parent opens, never the file.
    removeTree(folder);
    // The folder's name is now held by a regular file, so creating the folder fails. Both actions
    // below must fall back to the parent, which gives the same call twice.
    writeFile(folder, "#!/bin/sh\n");
    workspace.calls.clear();
    model->desktop().openDataFolder();
    model->desktop().revealCleanupLog();
    EXPECT_EQ(workspace.calls,
        (std::vector<Call>{RecordingWorkspace::openedFolder(PathUtil::parent(folder)),
            RecordingWorkspace::openedFolder(PathUtil::parent(folder))}));
}

TEST(AppModelFeedback, ActionsWithoutADesktopDoNothing)
{
    ModelFixture fixture;
    const std::unique_ptr<AppModel> model = startWith(fixture, nullptr);
    // Nothing records these calls; the check is that they return normally with a null workspace.
    model->desktop().openInTerminal(fixture.root());
    model->desktop().revealInFinder(fixture.root());
    model->desktop().revealCleanupLog();
    // Removed so that the last check can hold only if openDataFolder made the folder again.
    removeTree(fixture.store().directory);
    model->desktop().openDataFolder();
    // The folder is still made: only the opening needs a desktop.
    EXPECT_TRUE(FileStat::lstat(fixture.store().directory).has_value());
}
