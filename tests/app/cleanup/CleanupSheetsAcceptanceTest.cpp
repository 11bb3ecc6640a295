// The whole road through the sheets on real folders: a real scan of a temporary home, the confirmation sheet over
// the model's pending cleanup, Confirm, the model's real cleanup into the freedesktop.org Trash, the result sheet.

#include "app/cleanup/CleanupConfirmSheet.h"
#include "app/cleanup/CleanupResultSheet.h"
#include "app/ui/ElidedLabel.h"
#include "core/base/ByteFormat.h"
#include "tests/app/cleanup/SheetTestSupport.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Uses lstat, which describes the link itself; stat would follow it and describe the folder behind
// it. A path that doesn't exist gives false, because the call fails.
bool isSymlink(const std::string &path)
{
    struct stat status {
    };

    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Asks du for one total (-s) in single bytes (-B1). This is the space allocated on disk, so it can
// differ from the sizes passed to writeFileOfSize. stoll reads the leading number and stops at the
// tab before the path. Call it while the folder is still in place: if du prints no number, stoll
// throws.
std::int64_t duBytes(const std::string &path)
{
    const CommandResult result = run({"du", "-sB1", path});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return std::stoll(result.output);
}

// Blank lines aren't counted, and a file that can't be opened gives 0, so a missing log reads like
// an empty one.
std::size_t lineCount(const std::string &path)
{
    std::ifstream file(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);)
        lines += line.empty() ? 0 : 1;
    return lines;
}

bool contains(const std::vector<std::string> &texts, const std::string &text)
{
    return std::ranges::find(texts, text) != texts.end();
}

std::string joined(const std::vector<std::string> &texts)
{
    std::string all;
    for (const std::string &text : texts)
        all += text + "\n";
    return all;
}

std::string lastComponent(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

// Sets up four small projects under a temporary home, each with a manifest and one folder to
// clean. A test calls scan() first, then requests a cleanup, and confirm() runs it through the
// sheet; each step relies on the state the step before left in the model.
class CleanupSheetsAcceptance : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string root = m_fixture.root();
        web = root + "/web";
        writeFile(web + "/package.json", "{\"name\": \"web\"}");
        writeFile(web + "/node_modules/.package-lock.json", "{}");
        writeFileOfSize(web + "/node_modules/left-pad/index.js", 40000);
        writeFileOfSize(web + "/node_modules/react/index.js", 120000);
        engine = root + "/engine";
        writeFile(engine + "/Cargo.toml", "[package]\nname = \"engine\"\n");
        writeFile(engine + "/src/main.rs", "fn main() {}\n");
        writeFile(engine + "/target/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
        writeFileOfSize(engine + "/target/debug/engine", 300000);
        tool = root + "/tool";
        writeFile(tool + "/pyproject.toml", "[project]\nname = \"tool\"\n");
        writeFile(tool + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
        writeFileOfSize(tool + "/.venv/lib/site.py", 60000);
        // A repository with a file committed inside its node_modules (a vendored patch).
        api = root + "/api";
        writeFile(api + "/package.json", "{\"name\": \"api\"}");
        writeFile(api + "/node_modules/.package-lock.json", "{}");
        writeFileOfSize(api + "/node_modules/patched/index.js", 30000);
        git(api, {"init", "-q"});
        // Added by name so that only package.json and the patch are tracked, while
        // .package-lock.json stays untracked. One committed file is enough for the whole folder to
        // be tagged in the confirmation sheet.
        git(api, {"add", "package.json", "node_modules/patched/index.js"});
        git(api, {"commit", "-q", "-m", "vendored patch"});

        AppSettings settings = m_fixture.settingsWithRoot();
        // Saved before the model is created over the same store, so that the scan root is already
        // there when the model starts.
        m_fixture.store().save(settings);
        AppModelServices services; // the real clocks: the folders above were active just now
        // Requests to show items in the Trash land in this recorder, where a test can read their
        // kind and paths.
        services.workspace = &workspace;
        m_model = std::make_unique<AppModel>(m_fixture.store(), services);
    }

    AppModel &model() { return *m_model; }

    std::string trash(const std::string &relative) const { return m_fixture.home().dataHome() + "/Trash/" + relative; }

    std::string logPath() const { return m_fixture.store().directory + "/cleanup-log.jsonl"; }

    void scan()
    {
        // Attached before the scan starts so that no state change is missed. Each wait covers one
        // change and the loop then asks the model again, so the 30 seconds limit a single step,
        // not the whole scan. A failed ASSERT leaves only this helper, and the test that called it
        // goes on.
        QSignalSpy states(&model().scans(), &ScansModel::scanStateChanged);
        model().scans().startScan();
        ASSERT_TRUE(model().scans().scanState().isScanning());
        while (!model().scans().scanState().isIdle())
            ASSERT_TRUE(states.wait(30000));
    }

    void selectEverything()
    {
        // Toggling a selected project would turn it off, so the selection has to be empty before
        // the loop.
        model().browse().clearSelection();
        for (const Project &project : model().locations().knownProjects())
            model().browse().toggleProjectSelection(project);
    }

    // Confirms the pending cleanup through the sheet (its button, or Return) and returns the finished cleanup.
    FinishedCleanup confirm(bool withReturn)
    {
        // The caller must have a cleanup pending, as it is dereferenced on the next line. The
        // checks here are EXPECT because ASSERT works only in functions that return void.
        EXPECT_TRUE(model().cleanup().pendingCleanup());
        CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *model().cleanup().pendingCleanup());
        sheet.show();
        settle();
        // Attached before the click or key press that starts the cleanup. The cleanup is already
        // running when that returns and finishes while wait() runs the event loop.
        QSignalSpy finished(&model().cleanup(), &CleanupModel::finishedCleanupChanged);
        if (withReturn)
            QTest::keyClick(&sheet, Qt::Key_Return);
        else
            child<QPushButton>(&sheet, "confirmButton")->click();
        EXPECT_TRUE(model().cleanup().isCleaning());
        EXPECT_TRUE(finished.wait(60000));
        EXPECT_TRUE(model().cleanup().finishedCleanup());
        // Falls back to an empty cleanup if none finished, so the caller's checks fail instead of
        // an empty optional being read.
        return model().cleanup().finishedCleanup().value_or(FinishedCleanup{});
    }

    // The model is built over this fixture's store and holds a pointer to workspace, so both are
    // declared before m_model: members are destroyed in reverse order, which takes the model down
    // first.
    ModelFixture m_fixture;
    RecordingWorkspace workspace;
    WindowRouter router;
    std::unique_ptr<AppModel> m_model;
    std::string web;
    std::string engine;
    std::string tool;
    std::string api;
};

TEST_F(CleanupSheetsAcceptance, ConfirmMovesEverythingToTheTrashAndTheResultTellsWhatMoved)
{
    scan();
    ASSERT_EQ(model().locations().knownProjects().size(), 4u);
    selectEverything();
    model().cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model().cleanup().pendingCleanup());
    // A copy, because the plan's items are still needed once the model has gone on to clean them.
    const PendingCleanup pending = *model().cleanup().pendingCleanup();
    ASSERT_EQ(pending.plan.items.size(), 4u);

    {
        CleanupConfirmSheet sheet(model().locations(), model().cleanup(), pending);
        EXPECT_EQ(str(child<ElidedLabel>(&sheet, "title")->text()), "Clean 4 selected item(s)");
        auto *list = child<CleanupItemList>(&sheet, "itemList");
        ASSERT_EQ(list->count(), 4);
        int tagged = 0;
        for (int i = 0; i < list->count(); ++i) {
            const CleanupItemList::Row row = list->row(i);
            EXPECT_TRUE(str(row.path).starts_with("~/dev/code/")) << str(row.path);
            if (row.tracked) {
                ++tagged;
                EXPECT_EQ(str(row.path), "~/dev/code/api/node_modules");
            }
        }
        EXPECT_EQ(tagged, 1);
        EXPECT_EQ(shownText(child<SymbolLabel>(&sheet, "trackedFilesWarning")),
            "1 item(s) contain files committed to Git. They'll show up as deleted in git status until regenerated.");
        // All four were touched just now; the first three are named in scan order.
        const std::string active = shownText(child<SymbolLabel>(&sheet, "activeProjectsWarning"));
        // Only the ending is compared, so the test doesn't depend on which projects are named: 4
        // active less 3 named leaves 1 more.
        EXPECT_TRUE(active.ends_with(", and 1 more were active within the last 7 days. You'll need to reinstall or "
                                     "rebuild before working on them again."))
            << active;
        EXPECT_EQ(shownText(child<QLabel>(&sheet, "total")),
            "Total: " + ByteFormat::string(pending.plan.totalBytes()) + " in 4 item(s)");
    }

    // Measured now because the folders are gone after the cleanup. The reclaimed total must match
    // du to the byte.
    std::int64_t duTotal = 0;
    for (const CleanupItem &item : pending.plan.items)
        duTotal += duBytes(item.artifact.path);

    const FinishedCleanup finished = confirm(false);
    ASSERT_EQ(finished.report.outcomes.size(), 4u);
    EXPECT_EQ(finished.report.reclaimedBytes(), duTotal);
    std::vector<std::string> trashPaths;
    for (const CleanupOutcome &outcome : finished.report.outcomes) {
        ASSERT_EQ(outcome.status.kind, CleanupOutcome::Status::Kind::trashed) << outcome.item.artifact.path;
        ASSERT_TRUE(outcome.status.trashPath);
        const std::string &inTrash = *outcome.status.trashPath;
        trashPaths.push_back(inTrash);
        EXPECT_FALSE(exists(outcome.item.artifact.path));
        EXPECT_TRUE(exists(inTrash));
        // The name comes from the Trash path, not from the original: web and api both move a
        // node_modules, and two entries in files/ can't share a name. The Trash specification
        // pairs each entry with a .trashinfo file of the same name in info/.
        EXPECT_EQ(inTrash, trash("files/" + lastComponent(inTrash)));
        EXPECT_TRUE(exists(trash("info/" + lastComponent(inTrash) + ".trashinfo")));
    }
    EXPECT_EQ(lineCount(logPath()), 4u);

    CleanupResultSheet result(
        model().locations(), model().history(), model().problemReport(), router, workspace, finished);
    result.show();
    settle();
    EXPECT_EQ(shownText(child<QLabel>(&result, "title")), "Cleanup Complete");
    EXPECT_EQ(shownText(child<QLabel>(&result, "movedBytes")), ByteFormat::string(duTotal));
    EXPECT_EQ(shownText(child<QLabel>(&result, "summary")), "4 item(s) moved.");
    EXPECT_TRUE(child<QWidget>(&result, "emptyTrashCallout"));
    EXPECT_FALSE(child<QLabel>(&result, "problemsHeading"));
    EXPECT_FALSE(child<QPushButton>(&result, "reportButton"));

    // Show in Trash selects exactly the moved items, and the sheet stays.
    auto *showInTrash = child<QPushButton>(&result, "showInTrashButton");
    ASSERT_TRUE(showInTrash && showInTrash->isEnabled());
    showInTrash->click();
    ASSERT_EQ(workspace.calls.size(), 1u);
    EXPECT_EQ(workspace.calls[0].kind, RecordingWorkspace::Call::Kind::showInTrash);
    std::vector<std::string> selected;
    for (const QString &path : workspace.calls[0].paths)
        selected.push_back(str(path));
    // Both lists are sorted so that the order of the paths doesn't matter.
    std::ranges::sort(selected);
    std::ranges::sort(trashPaths);
    EXPECT_EQ(selected, trashPaths);
    EXPECT_TRUE(result.isVisible());

    // Emptied from the Trash elsewhere: once the history is read again, nothing is left to show.
    for (const std::string &path : trashPaths)
        removeTree(path);
    model().history().handleAppActivation();
    ASSERT_TRUE(waitForHistory(model()));
    settle();
    EXPECT_FALSE(showInTrash->isEnabled());
    // click() does nothing on a disabled button, so the count stays at the one call made earlier.
    showInTrash->click();
    EXPECT_EQ(workspace.calls.size(), 1u);
}

TEST_F(CleanupSheetsAcceptance, ASymlinkAndALockedFolderAreSkippedAndStayWhereTheyWere)
{
    scan();
    selectEverything();
    model().cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model().cleanup().pendingCleanup());

    // Between scan and confirm: web's node_modules becomes a link to a folder elsewhere, engine's target is locked.
    const std::string modules = web + "/node_modules";
    const std::string elsewhere = m_fixture.home().dev() + "/elsewhere";
    // The real folder moves away and a link takes its old path. The checks below need that link
    // still in place and react/index.js still in the folder it points to, so neither may have been
    // moved.
    ASSERT_EQ(::rename(modules.c_str(), elsewhere.c_str()), 0);
    makeSymlink(elsewhere, modules);
    const std::string target = engine + "/target";
    // False means the lock didn't take, and engine's target can then be moved like any other
    // folder.
    const bool locked = setImmutable(target, true);

    const FinishedCleanup finished = confirm(true);
    // Unlocked straight after the cleanup, before a check can end the test, because an immutable
    // folder couldn't be deleted with the temporary home.
    if (locked)
        setImmutable(target, false);

    CleanupResultSheet result(
        model().locations(), model().history(), model().problemReport(), router, workspace, finished);
    result.show();
    settle();
    const std::vector<std::string> problems = rowTexts(child<CleanupItemList>(&result, "problemList"));
    EXPECT_TRUE(contains(problems, "~/dev/code/web/node_modules | Skipped for safety: Is a symbolic link | "))
        << joined(problems);
    EXPECT_TRUE(isSymlink(modules));
    EXPECT_TRUE(exists(elsewhere + "/react/index.js"));
    // Without the lock the link is the only item skipped. Its checks have already run, so ending
    // here drops only those that need the locked folder.
    if (!locked) {
        EXPECT_EQ(shownText(child<QLabel>(&result, "problemsHeading")), "Skipped 1 item(s)");
        GTEST_SKIP() << "this file system cannot make a folder immutable (chattr +i)";
    }
    EXPECT_TRUE(contains(problems,
        "~/dev/code/engine/target | Failed: Locked by its immutable attribute. Unlock it with sudo chattr -i, then try "
        "again. | "))
        << joined(problems);
    EXPECT_EQ(shownText(child<QLabel>(&result, "problemsHeading")), "Skipped 2 item(s)");
    EXPECT_TRUE(exists(target + "/debug/engine"));
    // Of the four items, tool's and api's are left to move. The log gets one line for each of them
    // and none for the skipped or the failed item.
    EXPECT_EQ(shownText(child<QLabel>(&result, "summary")), "2 item(s) moved.");
    EXPECT_EQ(lineCount(logPath()), 2u);
    // The failure, not the skip, can be reported.
    EXPECT_TRUE(child<QPushButton>(&result, "reportButton"));
}

TEST_F(CleanupSheetsAcceptance, ADryRunMovesNothingAndSaysSo)
{
    scan();
    // Switched on before the cleanup is requested, so that both the sheet's wording and the run
    // itself follow it.
    AppModelTestAccess::editSettings(model(), [](AppSettings &settings) {
        settings.dryRun = true;
    });
    const std::optional<Project> project = model().locations().knownProjectAtPath(engine);
    ASSERT_TRUE(project);
    model().cleanup().requestCleanupOfProject(*project);
    ASSERT_TRUE(model().cleanup().pendingCleanup());
    EXPECT_EQ(model().cleanup().pendingCleanup()->title, "Clean engine");
    {
        CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *model().cleanup().pendingCleanup());
        EXPECT_EQ(str(child<QPushButton>(&sheet, "confirmButton")->text()), "Simulate");
        EXPECT_EQ(shownText(child<SymbolLabel>(&sheet, "modeNotice")),
            "Dry run is on. Every safety check runs, but nothing is moved.");
    }
    // Nothing will move, but the simulated total must equal the space really in use, so du gives
    // the expected value here too.
    const std::int64_t du = duBytes(engine + "/target");

    const FinishedCleanup finished = confirm(false);
    EXPECT_TRUE(finished.report.dryRun);
    EXPECT_TRUE(exists(engine + "/target/debug/engine"));
    // Passes when the log is missing as well as when it exists without entries.
    EXPECT_FALSE(exists(logPath()) && lineCount(logPath()) > 0);
    EXPECT_TRUE(entryNames(trash("files")).empty());

    CleanupResultSheet result(
        model().locations(), model().history(), model().problemReport(), router, workspace, finished);
    result.show();
    settle();
    EXPECT_EQ(shownText(child<QLabel>(&result, "title")), "Simulation Complete");
    EXPECT_EQ(shownText(child<QLabel>(&result, "movedCaption")), "Would move to Trash");
    EXPECT_EQ(shownText(child<QLabel>(&result, "movedBytes")), ByteFormat::string(du));
    EXPECT_EQ(shownText(child<QLabel>(&result, "summary")),
        "1 item(s) passed all safety checks. Turn off dry run in Settings to clean for real.");
    // The project block: the whole project before, less what would move.
    const std::string before = ByteFormat::string(project->totalBytes());
    const std::string after = ByteFormat::string(project->totalBytes() - du);
    EXPECT_EQ(shownText(child<QLabel>(&result, "projectSizes")), before + " → " + after);
    EXPECT_FALSE(child<QWidget>(&result, "emptyTrashCallout"));
    EXPECT_FALSE(child<QPushButton>(&result, "historyButton"));
    EXPECT_FALSE(child<QPushButton>(&result, "showInTrashButton"));
    // The height stays at 280, the value for a dry run without problems, even though the project
    // block is shown.
    EXPECT_EQ(result.size(), QSize(560, 280));
}

} // namespace
