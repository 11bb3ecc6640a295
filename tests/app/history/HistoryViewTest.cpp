/*
 * Drives a real history window over a real model, log and Trash in a temporary home, and checks
 * what the user would see, click and hear from it. HistoryFixture puts projects on disk, starts a
 * model that already knows them and runs cleanups through the same request and confirm steps as
 * the user. RealHistory scripts three such cleanups into four records, which most tests open in a
 * view. The log and the Trash are read in the background, so a test has to let events run, wait
 * for the history or poll before it compares. Calls to the desktop land in a recording workspace,
 * which a test clears just before the action it checks.
 */
#include "app/history/HistoryView.h"

#include "app/history/HistoryItemDelegate.h"
#include "app/history/HistoryTreeModel.h"
#include "app/history/LogWarningBanner.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/FocusOrder.h"
#include "app/ui/KeyboardContextMenu.h"
#include "app/ui/Spinner.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/TextSafety.h"
#include "app/ui/WindowRouter.h"
#include "core/base/ByteFormat.h"
#include "core/base/FileStat.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/cleanup/SafetyGuard.h"
#include "core/cleanup/Trasher.h"
#include "core/store/CleanupLog.h"
#include "tests/app/history/HistoryTestSupport.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/ui/KitTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Expected figures go through the same formatter as the window, so a comparison tests the number
// of bytes and not the way it is written.
QString bytesText(std::int64_t bytes)
{
    return QString::fromStdString(ByteFormat::string(bytes));
}

// A missing child is reported here with its name and returned as null. ASSERT_TRUE can't be used
// in a function that returns a value, so a test that must stop at a missing child asserts on the
// result itself.
template <typename T>
T *child(QWidget &parent, const char *name)
{
    T *found = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// A missing label gives an empty text after the failure that child() has reported, so the
// comparison in the test fails as well instead of crashing.
QString labelText(QWidget &view, const char *name)
{
    QLabel *label = child<QLabel>(view, name);
    return label ? label->text() : QString();
}

// The real Trash, once the test lets the moves go on.
class HeldTrasher final : public Trasher
{
public:
    // The future is shared, so every trasher made from copies of it waits for the same promise,
    // and one set_value() lets them all go on.
    explicit HeldTrasher(std::shared_future<void> released)
        : m_released(std::move(released))
    {
    }

    std::optional<std::string> trash(const std::string &path) override
    {
        // Blocks the thread that does the move, which has to be the cleanup's worker: the test's
        // own thread must stay free to fulfil the promise. Once that is done, later calls pass
        // without waiting.
        m_released.wait();
        return m_system.trash(path);
    }

    std::optional<std::string> trashChecked(const TrashMover::CheckedItem &item) override
    {
        // The checked move has to wait as well; otherwise a cleanup that takes this way would
        // finish before the test has seen it running.
        m_released.wait();
        return m_system.trashChecked(item);
    }

private:
    std::shared_future<void> m_released;
    SystemTrasher m_system;
};

// Real projects in the fixture's scan location, cleaned by the model into the temporary home's Trash.
class HistoryFixture
{
public:
    std::string root() const { return m_base.root(); }

    std::string trashFiles() const { return m_base.home().dataHome() + "/Trash/files"; }

    std::string logPath() const { return m_base.store().logURL(); }

    std::string dev() const { return m_base.home().dev(); }

    // A project on disk with a folder per artifact, as a scan recorded it.
    Project project(const std::string &name, const std::vector<std::pair<std::string, std::int64_t>> &artifacts) const
    {
        const std::string path = root() + "/" + name;
        // The sizes passed in are only recorded, not measured: the files written here hold a few
        // bytes, while a test may say 3000. Every figure the tests expect comes from these
        // recorded sizes.
        writeFile(path + "/package.json", "{}");
        std::vector<Artifact> found;
        for (const auto &[relative, bytes] : artifacts) {
            const std::string folder = path + "/" + relative;
            makeDirs(folder + "/.bin");
            writeFile(folder + "/left-pad/index.js", "module.exports = 1;\n");
            // Each artifact gets a package.json beside it, in the folder named as its markerDir.
            // For "web/node_modules" that is web/package.json; for "node_modules" it is the
            // project's own file, written again with the same contents.
            writeFile(PathUtil::parent(folder) + "/package.json", "{}");
            Artifact artifact = makeArtifact(folder, "node.node_modules", bytes);
            artifact.markerDir = PathUtil::parent(folder);
            // The identity is read from the folder just made, so this must come after makeDirs. A
            // folder created later at the same path would have another identity and not match this
            // artifact.
            artifact.fileID = idOf(folder).value();
            found.push_back(artifact);
        }
        return makeProject(path, {Ecosystem::node}, found);
    }

    // Starts a model that has `projects` from a cached scan a day old, so nothing has to be
    // scanned. The settings and the scan are saved first, because the model is built on that
    // store. The model keeps using this fixture's clock and workspace, so the fixture must outlive
    // it.
    std::unique_ptr<AppModel> start(const std::vector<Project> &projects)
    {
        m_base.store().save(m_base.settingsWithRoot());
        m_base.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), projects});
        AppModelServices services = ModelFixture::services();
        services.workspace = &workspace;
        // Taken over here, so a test that wants its own trasher sets makeTrasher before start().
        // Left empty, the cleanups still move to the Trash of the temporary home.
        services.makeTrasher = makeTrasher;
        // The model's clock, which also dates the cleanups' log lines.
        services.now = [this] {
            return m_now.load();
        };
        return std::make_unique<AppModel>(m_base.store(), services);
    }

    // Cleans the artifacts at `paths` as the user would, a minute after the last cleanup, and waits for the result.
    void clean(AppModel &model, const std::vector<std::string> &paths)
    {
        // Loading and storing are two steps, which is enough as clean() is the one place that
        // writes the clock; the worker only reads it.
        m_now = m_now.load().addingSeconds(60);
        // What an earlier cleanup left selected would otherwise be cleaned along with `paths`.
        model.browse().clearSelection();
        for (const std::string &path : paths)
            model.browse().setArtifactSelected(path, true);
        model.cleanup().requestCleanupOfSelection();
        ASSERT_TRUE(model.cleanup().pendingCleanup());
        // The spy is made before the confirmation, so that a cleanup that ends quickly can't
        // signal unseen.
        QSignalSpy finished(&model.cleanup(), &CleanupModel::finishedCleanupChanged);
        model.cleanup().confirmPendingCleanup();
        // A failed ASSERT leaves clean() only, not the test that called it; the checks in the test
        // then fail on the missing records.
        ASSERT_TRUE(finished.wait(completionTimeoutMs));
        ASSERT_TRUE(model.cleanup().finishedCleanup());
        // An item that was refused or failed is reported with its path and, if there is one, the
        // rule it violated, as the cleanup as a whole finishes all the same.
        for (const CleanupOutcome &outcome : model.cleanup().finishedCleanup()->report.outcomes)
            EXPECT_EQ(outcome.status.kind, CleanupOutcome::Status::Kind::trashed)
                << outcome.item.artifact.path << " "
                << (outcome.status.violation ? std::string(description(*outcome.status.violation)) : "");
        // The result is taken away again, so that the check for a finished cleanup in the next
        // call can only be met by that call's own result.
        model.cleanup().setFinishedCleanup(std::nullopt);
    }

    // Inserts at `index` a line that no reader takes for a line of the log.
    void damageLine(size_t index) const
    {
        // The index may run from 0 to the number of lines, where it appends. With four lines,
        // index 2 puts the damaged one between the second and the third.
        std::vector<std::string> lines = logLines();
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), "{\"date\": \"not a date\"");
        writeLines(lines);
    }

    // Passed by address to the model and to each view, so it has to live longer than both.
    RecordingWorkspace workspace;
    std::function<std::unique_ptr<Trasher>()> makeTrasher;

private:
    // The log split at its newlines, without them: "a\nb\n" gives a and b, with no empty line at
    // the end. A log that doesn't exist yet gives no lines.
    std::vector<std::string> logLines() const
    {
        if (!exists(logPath()))
            return {};
        const std::string contents = readFile(logPath());
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < contents.size()) {
            const size_t end = contents.find('\n', start);
            // For a last line without a newline `end` is npos, and the length, still huge after
            // the subtraction, makes substr take all that is left. The next line then moves
            // `start` to the end and stops the loop.
            lines.push_back(contents.substr(start, end - start));
            start = end == std::string::npos ? contents.size() : end + 1;
        }
        return lines;
    }

    // Ends every line with a newline, the last one too, so a line the model appends afterwards
    // starts on its own.
    void writeLines(const std::vector<std::string> &lines) const
    {
        std::string rewritten;
        for (const std::string &line : lines)
            rewritten += line + "\n";
        writeFile(logPath(), rewritten);
    }

    ModelFixture m_base;
    // Moved on a minute before each cleanup, so that the cleanups fall in different seconds; the cleanup's worker
    // reads it too.
    std::atomic<Date> m_now{testNow};
};

// The records of a log written by real cleanups: shop's two folders together, api's folder, then api's folder again
// after it was put back; a damaged line in the middle of the file.
struct RealHistory {
    // The order of these members matters. The projects need the fixture's folders, the model needs
    // the projects, and destruction runs backwards, so the model goes before the clock and
    // workspace it points to.
    HistoryFixture f;
    Project shop = f.project("shop", {{"node_modules", 3000}, {"web/node_modules", 2000}});
    Project api = f.project("api", {{"node_modules", 500}});
    std::unique_ptr<AppModel> model = f.start({shop, api});
    WindowRouter router;

    // The artifacts keep the order they are given in above: the project's own folder is 0, the one
    // under web is 1.
    std::string shopModules = shop.artifacts[0].path;
    std::string webModules = shop.artifacts[1].path;
    std::string apiModules = api.artifacts[0].path;

    RealHistory()
    {
        // Cleanups a minute apart (the fixture's clock), so that newest-first is one order.
        f.clean(*model, {shopModules, webModules});
        // A request of its own, so api's move has another cleanup ID than shop's two and stays a
        // single row instead of joining their group.
        f.clean(*model, {apiModules});
        // Put back as the desktop's Restore does, then found again by a scan and cleaned again.
        if (model->history().history().empty() || !model->history().history().front().entry.trashPath) {
            // ASSERT macros can't be used in a constructor, so the failure is added by hand and
            // the rest is left out; going on would read the front of an empty list.
            ADD_FAILURE() << "the cleanups left no history";
            return;
        }
        // The history is newest first, so the front is api's move. The path is copied, as the list
        // changes with the next cleanup.
        const std::string trashed = *model->history().history().front().entry.trashPath;
        // A rename keeps the folder's identity, so `api`, recorded before its first cleanup, still
        // describes the folder and can be handed to the model again as it is.
        EXPECT_EQ(std::rename(trashed.c_str(), apiModules.c_str()), 0);
        AppModelTestAccess::setProjects(*model, {AppModelTestAccess::projects(*model)[0], api});
        f.clean(*model, {apiModules});
        // The log has four lines by now, oldest first: two of shop and two of api. The damaged
        // line goes after shop's, so good lines stand on both sides of it.
        f.damageLine(2);
        model->history().reloadHistory();
        // The log is read in the background; without the wait, a test could look at the history
        // from before the damage.
        EXPECT_TRUE(waitForHistory(*model));
    }

    // The record of the newest move of `path`.
    const CleanupRecord &record(const std::string &path) const
    {
        // The list is newest first, so the first match is the newest move. For api, which was
        // cleaned twice, that is the second one.
        for (const CleanupRecord &r : model->history().history()) {
            if (r.entry.originalPath == path)
                return r;
        }
        ADD_FAILURE() << "no record of " << path;
        // Static, so that the reference stays valid after the return and a failed lookup doesn't
        // crash the test.
        static const CleanupRecord none("", CleanupLogEntry{});
        return none;
    }

    // Opens the window at a fixed size, so that the tests that click in it find the rows on
    // screen, and lets the first events run. The view refers to the members of this struct, so a
    // test must let go of it first.
    std::unique_ptr<HistoryView> open()
    {
        auto view = std::make_unique<HistoryView>(
            model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
        view->resize(900, 600);
        view->show();
        settle();
        return view;
    }
};

} // namespace

// Checks the figures, the rows, the cells and the filters against one known history. Four records
// make three rows: api's two moves stand alone, and shop's two moves from one cleanup share a
// group.
TEST(HistoryView, RealCleanupsShowTheirFiguresRowsAndGroups)
{
    RealHistory h;
    // Two records from shop's cleanup and one from each of api's; the damaged line gives none.
    ASSERT_EQ(h.model->history().history().size(), 4u);
    const std::unique_ptr<HistoryView> view = h.open();
    // In fatal mode the tester aborts on a model that contradicts itself, through all the filters
    // and searches below.
    QAbstractItemModelTester tester(view->treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // api's first move was cleaned again: listed, but not counted as reclaimed.
    EXPECT_EQ(labelText(*view, "reclaimedValue"), bytesText(3000 + 2000 + 500));
    // Four records less api's first move, which is marked as cleaned again. Counting it would add
    // the same 500 bytes twice, for 6000 instead of 5500.
    EXPECT_EQ(labelText(*view, "reclaimedCaption"), QStringLiteral("3 items"));
    // The same sum by another way: the two shop folders and api's second move are the three items
    // now in the Trash.
    EXPECT_EQ(labelText(*view, "stillInTrashValue"), bytesText(3000 + 2000 + 500));
    EXPECT_EQ(labelText(*view, "stillInTrashCaption"), QStringLiteral("Can be put back from Cleanup History"));

    // Newest first: api again, api's first move (its Trash name was taken by the second), the shop cleanup.
    const std::vector<HistoryRow> &rows = view->displayedRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, h.model->history().history()[0].id);
    EXPECT_EQ(rows[0].item, "node_modules");
    EXPECT_EQ(rows[0].project, "api");
    EXPECT_EQ(rows[0].record->state, State::inTrash);
    EXPECT_TRUE(rows[1].record->record->cleanedAgain);
    EXPECT_EQ(rows[1].record->state, State::notInTrash);
    EXPECT_TRUE(rows[2].isGroup());
    EXPECT_EQ(rows[2].item, "2 items");
    EXPECT_EQ(rows[2].project, "shop");
    // A group's size is the sum of its items, here 3000 + 2000.
    EXPECT_EQ(rows[2].bytes, 5000);
    // Within the group, web's folder, selected second for the cleanup, comes before shop's own.
    EXPECT_EQ(
        idsOf(rows[2].children), (std::vector<std::string>{h.record(h.webModules).id, h.record(h.shopModules).id}));
    // An item is named by its path inside the project, which tells it apart from the other
    // node_modules of the group.
    EXPECT_EQ(rows[2].children[0].item, "web/node_modules");

    // The table's cells: texts, tooltips, and the group expanded as it holds items in the Trash.
    HistoryTreeModel &model = *view->treeModel();
    const QModelIndex group = model.index(2, 0);
    EXPECT_TRUE(view->table()->isExpanded(group));
    EXPECT_EQ(model.index(2, HistoryTreeModel::statusColumn).data().toString(), QStringLiteral("In Trash"));
    EXPECT_EQ(model.index(1, HistoryTreeModel::statusColumn).data().toString(), QStringLiteral("Not in Trash"));
    EXPECT_EQ(model.index(2, HistoryTreeModel::projectColumn).data(Qt::ToolTipRole).toString(),
        plainToolTip(QStringLiteral("shop")));
    EXPECT_EQ(model.index(0, HistoryTreeModel::itemColumn).data(Qt::ToolTipRole).toString(),
        plainToolTip(QString::fromStdString(h.apiModules)));
    // The date stands on the group's row only; its items leave the cell empty.
    EXPECT_EQ(model.index(0, HistoryTreeModel::cleanedColumn, group).data().toString(), QString());
    EXPECT_EQ(model.index(2, HistoryTreeModel::itemColumn).data(HistoryTreeModel::trashCountRole).toInt(), 2);

    // Filters and search over the same rows.
    view->setFilter(HistoryFilter::notInTrash);
    // Applies the new filter at once, so the rows can be compared without waiting for events.
    view->refreshNow();
    EXPECT_EQ(idsOf(view->displayedRows()),
        (std::vector<std::string>{rows.empty() ? "" : h.model->history().history()[1].id}));
    view->setFilter(HistoryFilter::all);
    view->setSearchText(QStringLiteral("web"));
    view->refreshNow();
    // Only one of the group's two items matches "web", and a single match is listed as a row of
    // its own, under the record's id and not the group's.
    EXPECT_EQ(idsOf(view->displayedRows()), (std::vector<std::string>{h.record(h.webModules).id}));
    view->setSearchText(QStringLiteral("SHOP"));
    view->refreshNow();
    // The search ignores case and looks at the project too. Both items of shop match, so the group
    // is back, with "cleanup:" and the cleanup's ID as its id.
    EXPECT_EQ(idsOf(view->displayedRows()), (std::vector<std::string>{"cleanup:" + h.record(h.shopModules).cleanupID}));
}

// The view has to notice changes made by other programs. It watches the folder Trash/files, and
// the test changes it with plain renames, so nothing but the watcher can bring the new figures:
// 5500 bytes, then 3500 without web's folder, then 500 without shop's own.
TEST(HistoryView, AnItemRestoredFromTheTrashShowsNotInTrashBySelf)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    const std::string trashed = *h.record(h.webModules).entry.trashPath;
    // Checked first, as the polling below would otherwise run into its time limit without saying
    // why.
    ASSERT_TRUE(view->watchedFolders().contains(QString::fromStdString(h.f.trashFiles())));

    // The desktop's Restore moves the item out of Trash/files; no model signal, no activation.
    ASSERT_EQ(std::rename(trashed.c_str(), h.webModules.c_str()), 0);
    ASSERT_TRUE(eventually([&] {
        return labelText(*view, "stillInTrashValue") == bytesText(3000 + 500);
    }));
    const HistoryRow &group = view->displayedRows().at(2);
    // The row is still the third one, and web's folder is its first item.
    EXPECT_EQ(group.children[0].record->state, State::notInTrash);
    EXPECT_EQ(view->treeModel()->index(2, HistoryTreeModel::statusColumn).data().toString(),
        QStringLiteral("1 in Trash · 1 not in Trash"));

    // Something else at a Trash path is a different item: not in the Trash either.
    const std::string shopTrashed = *h.record(h.shopModules).entry.trashPath;
    ASSERT_EQ(std::rename(shopTrashed.c_str(), (h.f.dev() + "/kept-aside").c_str()), 0);
    // The old folder was set aside and not deleted, so its identity is still in use and the new
    // folder must get another one. The path exists again, yet it doesn't match what the log
    // recorded.
    makeDirs(shopTrashed);
    ASSERT_TRUE(eventually([&] {
        return labelText(*view, "stillInTrashValue") == bytesText(500);
    }));
    // With both items gone, the group ranks as not in the Trash and its text is the plain one
    // again, not the one with two counts.
    EXPECT_EQ(view->displayedRows().at(2).stateRank, 2);
    EXPECT_EQ(
        view->treeModel()->index(2, HistoryTreeModel::statusColumn).data().toString(), QStringLiteral("Not in Trash"));
}

// A rebuild of the rows must use the states the model already holds. Looking at the disk for every
// key typed in the search would be slow, and the rows could then disagree with the model's
// figures.
TEST(HistoryView, RebuildsForTheViewStateShowTheModelsStatesWithoutLookingAtTheDisk)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    const std::string web = h.record(h.webModules).id;
    // Searches the top rows and the items of groups, since web's folder may be listed either way.
    // No value means it isn't shown at all.
    const auto stateOfWeb = [&] {
        for (const HistoryRow &row : view->displayedRows()) {
            if (row.id == web)
                return std::optional<State>(row.record->state);
            for (const HistoryRow &child : row.children) {
                if (child.id == web)
                    return std::optional<State>(child.record->state);
            }
        }
        return std::optional<State>();
    };
    ASSERT_EQ(stateOfWeb(), State::inTrash);

    // Put back while no event is handled: search, sort, selection and expansion rebuild the rows from the model's
    // states, so the item still shows as the model last found it.
    const std::string trashed = *h.record(h.webModules).entry.trashPath;
    ASSERT_EQ(std::rename(trashed.c_str(), h.webModules.c_str()), 0);
    // All the items are named node_modules, so this search rebuilds the rows without hiding any.
    view->setSearchText(QStringLiteral("node"));
    view->refreshNow();
    view->clickHeader(HistoryTreeModel::sizeColumn);
    view->refreshNow();
    view->setSelection({web});
    view->refreshNow();
    // Up to here the test has handled no events, so the watcher's news of the rename can't have
    // arrived. A changed state would mean that a rebuild had looked at the disk itself.
    EXPECT_EQ(stateOfWeb(), State::inTrash);
    // The model's states run parallel to its history, so the record's position finds its state.
    // Web's folder is at 2 here, after api's two moves.
    const auto position =
        std::ranges::find(h.model->history().history(), web, &CleanupRecord::id) - h.model->history().history().begin();
    EXPECT_EQ(AppModelTestAccess::historyStates(*h.model).at(static_cast<std::size_t>(position)), State::inTrash)
        << "the model has not looked yet";

    // The model's look at the Trash, asked for by the folder's watcher, brings the new state.
    ASSERT_TRUE(eventually([&] {
        return stateOfWeb() == State::notInTrash;
    }));
    // Lets the model finish reading before the fixture's folders are taken away.
    EXPECT_TRUE(waitForHistory(*h.model));
}

// Follows the banner for the damaged line through its life: shown, reported, dismissed, kept
// hidden over a reload and shown again for a new text. The banner for write warnings differs, as
// dismissing it clears the warning in the model.
TEST(HistoryView, ReadWarningBannerShowsForTheDamagedLineUntilDismissed)
{
    RealHistory h;
    ASSERT_TRUE(h.model->history().logReadWarning());
    const std::unique_ptr<HistoryView> view = h.open();
    auto *read = child<LogWarningBanner>(*view, "logReadBanner");
    auto *write = child<LogWarningBanner>(*view, "logWriteBanner");
    // Both banners exist from the start and are only shown or hidden, so the same pointers serve
    // the whole test.
    ASSERT_TRUE(read && write);
    EXPECT_TRUE(read->isVisible());
    EXPECT_FALSE(write->isVisible());
    EXPECT_EQ(read->message(), QString::fromStdString(*h.model->history().logReadWarning()));

    // Report… waits for the Report a Problem window.
    auto *report = read->findChild<QPushButton *>(QStringLiteral("bannerReport"));
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->isEnabled());
    h.router.registerScene(WindowID::feedback, {QStringLiteral("Report a Problem"), QSize(), false, [] {
                                                    return new QWidget;
                                                }});
    // Registering the window is enough to enable the button of a banner that is already showing.
    EXPECT_TRUE(report->isEnabled());
    // The click puts the warning into the draft of the report and opens the window, so the user
    // doesn't have to copy the text.
    report->click();
    EXPECT_NE(
        h.model->problemReport().feedbackDraft().message.find(*h.model->history().logReadWarning()), std::string::npos);
    EXPECT_TRUE(h.router.window(WindowID::feedback));
    h.router.closeAll();

    // Dismissed: hidden while the warning keeps its text, also across reloads; back once the text changes.
    auto *dismiss = read->findChild<SymbolButton *>(QStringLiteral("bannerDismiss"));
    ASSERT_TRUE(dismiss);
    dismiss->click();
    settle();
    EXPECT_FALSE(read->isVisible());
    h.model->history().reloadHistory();
    EXPECT_TRUE(waitForHistory(*h.model));
    settle();
    EXPECT_FALSE(read->isVisible());
    // A second damaged line changes the warning's text, and the dismissal held only for the old
    // text.
    h.f.damageLine(0);
    h.model->history().reloadHistory();
    EXPECT_TRUE(waitForHistory(*h.model));
    settle();
    EXPECT_TRUE(read->isVisible());

    // Both warnings: the write warning above; dismissing it clears it in the model.
    h.model->history().setLogWriteWarning(std::string("Quarnel moved 1 item to the Trash but couldn't log it."));
    settle();
    EXPECT_TRUE(write->isVisible());
    // A smaller y is further up in the window.
    EXPECT_LT(write->y(), read->y());
    auto *dismissWrite = write->findChild<SymbolButton *>(QStringLiteral("bannerDismiss"));
    ASSERT_TRUE(dismissWrite);
    dismissWrite->click();
    settle();
    // Nothing is left in the model, unlike the read warning, which the view merely stops showing.
    EXPECT_FALSE(h.model->history().logWriteWarning());
    EXPECT_FALSE(write->isVisible());
}

// The button and the text beside it count only those selected items that are still in the Trash,
// although the selection itself may hold others.
TEST(HistoryView, ShowInTrashSelectsOnlyItemsStillThere)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    auto *button = child<QPushButton>(*view, "showInTrash");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(child<QLabel>(*view, "selectionText")->isVisible());

    // Two items in the Trash and one that is not.
    const CleanupRecord &again = h.model->history().history()[0];
    // api's first move: its folder was put back and cleaned again, so this record has nothing in
    // the Trash.
    const CleanupRecord &first = h.model->history().history()[1];
    const CleanupRecord &web = h.record(h.webModules);
    view->setSelection({again.id, first.id, web.id});
    settle();
    EXPECT_TRUE(button->isEnabled());
    // Two of the three selected rows count: api's 500 bytes and web's 2000.
    EXPECT_EQ(labelText(*view, "selectionText"), QStringLiteral("2 selected · ") + bytesText(500 + 2000));
    h.f.workspace.calls.clear();
    button->click();
    // One call carries both paths, so the file manager is asked once and not once per item.
    ASSERT_EQ(h.f.workspace.calls.size(), 1u);
    EXPECT_EQ(h.f.workspace.calls[0].kind, RecordingWorkspace::Call::Kind::showInTrash);
    EXPECT_EQ(h.f.workspace.calls[0].paths,
        (QStringList{QString::fromStdString(*again.entry.trashPath), QString::fromStdString(*web.entry.trashPath)}));

    // The table shows the same selection.
    EXPECT_EQ(view->table()->selectionModel()->selectedRows().size(), 3);

    // Only items gone from the Trash: nothing to show.
    view->setSelection({first.id});
    settle();
    // The row stays selected, but no item of it counts, so the button and the text go as if
    // nothing were selected.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(child<QLabel>(*view, "selectionText")->isVisible());
}

// Which entries a menu has depends on the rows: Put Back and Show in Trash need at least one item
// in the Trash, and Show Original Location needs exactly one record.
TEST(HistoryView, ContextMenuOffersWhatTheClickedRowsAllow)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    // Builds the menu without opening it and returns its texts. With no parent, the menu belongs
    // to the caller and is deleted here; no menu at all gives an empty list.
    const auto entries = [&](const std::set<std::string> &ids) {
        QStringList texts;
        std::unique_ptr<QMenu> menu(view->makeContextMenu(ids, nullptr));
        if (menu) {
            for (QAction *action : menu->actions())
                texts << action->text();
        }
        return texts;
    };
    const CleanupRecord &first = h.model->history().history()[1];
    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;

    const QStringList inTrash = {QStringLiteral("Put Back"), QStringLiteral("Show in Trash")};
    EXPECT_EQ(
        entries({h.model->history().history()[0].id}), inTrash + QStringList{QStringLiteral("Show Original Location")});
    // Not in the Trash, so nothing can be put back or shown there; its original place can still be
    // shown.
    EXPECT_EQ(entries({first.id}), QStringList{QStringLiteral("Show Original Location")});
    EXPECT_EQ(entries({group}), inTrash);
    // One of the two is in the Trash, which is enough for its entries, but two records have no
    // single original location.
    EXPECT_EQ(entries({first.id, h.record(h.webModules).id}), inTrash);
    EXPECT_TRUE(entries({}).isEmpty());

    // The rows a right-click acts on: the whole selection when the clicked row is in it.
    view->setSelection({first.id, group});
    settle();
    const QModelIndex firstIndex = view->treeModel()->indexOf(first.id);
    EXPECT_EQ(view->contextMenuIDs(firstIndex), (std::set<std::string>{first.id, group}));
    // This row is outside the selection, so the click acts on it alone and the selected rows are
    // left out.
    const QModelIndex other = view->treeModel()->indexOf(h.model->history().history()[0].id);
    EXPECT_EQ(view->contextMenuIDs(other), (std::set<std::string>{h.model->history().history()[0].id}));
    EXPECT_TRUE(view->contextMenuIDs(QModelIndex()).empty());

    // Show Original Location reveals the folder's place (it is gone: its parent).
    std::unique_ptr<QMenu> menu(view->makeContextMenu({first.id}, nullptr));
    ASSERT_TRUE(menu);
    h.f.workspace.calls.clear();
    // Show Original Location is the last entry of a menu for a single record.
    menu->actions().back()->trigger();
    EXPECT_EQ(h.f.workspace.calls,
        (std::vector<RecordingWorkspace::Call>{RecordingWorkspace::selected(PathUtil::parent(h.apiModules))}));
}

// A rebuild replaces the rows under a table the user is working in. The view therefore changes or
// moves rows in place, since a model reset would make the table forget what is selected, expanded
// and current.
TEST(HistoryView, RebuildsKeepSelectionExpansionAndScroll)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    HistoryTreeModel &model = *view->treeModel();
    // Every change below (data, moved rows, reset) must keep the model consistent for its views.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;
    const CleanupRecord &again = h.model->history().history()[0];
    view->setSelection({again.id});
    settle();
    view->table()->collapse(model.indexOf(group));
    settle();
    // The view remembers the collapse under the group's id. Groups with items in the Trash open by
    // default, so without the stored false the next rebuild would open it again.
    EXPECT_EQ(view->viewState().expansion.at(group), false);

    // A rebuild with the same rows changes data only.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Counted beside the resets, to show that the rebuild really happened and did so by changing
    // data.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    h.model->history().reloadHistory();
    view->activateWindow();
    // Sent by hand, so the view gets it even where the platform doesn't activate the window.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(view.get(), &activate);
    settle();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(changes.count(), 0);
    EXPECT_FALSE(view->table()->isExpanded(model.indexOf(group)));
    EXPECT_EQ(view->table()->selectionModel()->selectedRows().size(), 1);

    // A new sort moves the rows; selection follows them.
    view->clickHeader(HistoryTreeModel::sizeColumn);
    settle();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(view->table()->selectionModel()->selectedRows().size(), 1);
    // The index is looked up again after the sort: the same record must be selected, whatever row
    // it is on now.
    EXPECT_EQ(model.row(view->table()->selectionModel()->selectedRows().front())->id, again.id);
    EXPECT_EQ(view->displayedRows().front().bytes, 500); // ascending: api's folders first
    EXPECT_EQ(view->table()->header()->sortIndicatorSection(), HistoryTreeModel::sizeColumn);

    // A filter that hides the selected row keeps it selected; it is back when the filter goes.
    view->setFilter(HistoryFilter::notInTrash);
    settle();
    // The record is in the Trash, so this filter hides it. The selection is kept in the view's
    // state by id, which doesn't need the row to be there.
    EXPECT_TRUE(view->viewState().selection.contains(again.id));
    view->setFilter(HistoryFilter::all);
    settle();
    EXPECT_EQ(view->table()->selectionModel()->selectedRows().size(), 1);
    // The filter hid the group as well, since both its items are in the Trash; it comes back
    // collapsed, as the user left it.
    EXPECT_FALSE(view->table()->isExpanded(model.indexOf(group)));
}

// The empty state has a text for each reason that the list is empty. The test goes from no history
// to a filter without matches, then to a search without matches, which takes precedence over the
// filter.
TEST(HistoryView, EmptyStatesForNoHistoryFiltersAndSearches)
{
    HistoryFixture f;
    const std::unique_ptr<AppModel> model = f.start({});
    WindowRouter router;
    HistoryView view(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    view.show();
    settle();
    auto *empty = child<ContentUnavailableView>(view, "historyEmptyState");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    // With no records at all, the figures read zero and the list says that there were no cleanups.
    EXPECT_EQ(empty->title(), QStringLiteral("No Cleanups Yet"));
    EXPECT_EQ(labelText(view, "reclaimedValue"), bytesText(0));
    EXPECT_EQ(labelText(view, "reclaimedCaption"), QStringLiteral("0 items"));
    EXPECT_EQ(labelText(view, "stillInTrashCaption"), QStringLiteral("Nothing left in the Trash"));
    EXPECT_FALSE(child<QPushButton>(view, "showInTrash")->isEnabled());

    // One record, still in the Trash (a folder at its Trash path, no identity recorded).
    CleanupLogEntry entry;
    entry.date = testNow;
    entry.originalPath = f.root() + "/one/node_modules";
    entry.trashPath = f.dev() + "/trashed-one";
    // The folder must exist before the history is read. With no identity in the log, its being
    // there is what makes the item count as in the Trash.
    makeDirs(*entry.trashPath);
    entry.bytes = 1234;
    entry.ruleID = "node.node_modules";
    // Written straight to the log, past the model, so the model knows nothing of it until the
    // reload.
    CleanupLog{f.logPath()}.append({entry});
    model->history().reloadHistory();
    EXPECT_TRUE(waitForHistory(*model));
    settle();
    EXPECT_EQ(labelText(view, "reclaimedCaption"), QStringLiteral("1 item"));
    EXPECT_FALSE(empty->isVisible());

    view.setFilter(HistoryFilter::notInTrash);
    settle();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("Nothing Gone from the Trash"));
    EXPECT_EQ(empty->description(), QString());
    view.setSearchText(QStringLiteral("  zzz "));
    settle();
    // The spaces around the search are trimmed before it is quoted. The filter is still on, yet
    // the text speaks of the search.
    EXPECT_EQ(empty->title(), QStringLiteral("No Results for “zzz”"));
    EXPECT_EQ(empty->description(), QStringLiteral("Check the spelling or try a new search."));
    view.setFilter(HistoryFilter::all);
    settle();
    EXPECT_EQ(empty->title(), QStringLiteral("No Results for “zzz”"));
    view.setSearchText(QString());
    settle();
    EXPECT_FALSE(empty->isVisible());
}

// Escape has two meanings in the search field: with text it clears the field, and without text it
// closes the window. From the table it closes at once.
TEST(HistoryView, EscapeClearsTheSearchFirstThenCloses)
{
    HistoryFixture f;
    const std::unique_ptr<AppModel> model = f.start({});
    WindowRouter router;
    // A plain pointer, because the window deletes itself when it closes; a smart pointer would
    // delete it a second time. The QPointer below turns null then and shows that it happened.
    auto *view = new HistoryView(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    QPointer<HistoryView> alive(view);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
    settle();
    auto *search = child<QLineEdit>(*view, "historySearch");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Item or project"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("web"));
    // Each key reaches the view's state at once, before any events are run.
    EXPECT_EQ(view->viewState().searchText, "web");
    QTest::keyClick(search, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(alive);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(view->viewState().searchText, "");
    QTest::keyClick(search, Qt::Key_Escape);
    // Qt deletes such a window later, from the event loop, so it is gone only once the events have
    // run.
    settle();
    EXPECT_FALSE(alive);

    // Escape from the table closes it too.
    auto *again = new HistoryView(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    QPointer<HistoryView> second(again);
    again->setAttribute(Qt::WA_DeleteOnClose);
    again->show();
    settle();
    QTest::keyClick(again->table(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(second);
}

// Holds a cleanup half way, so that the spinner can be seen. The order is fixed: the trasher is
// set before the model starts, the spinner is checked while the move waits, and the promise then
// lets it finish.
TEST(HistoryView, CleaningShowsTheSpinnerAndNewItemsArriveInTheTrash)
{
    HistoryFixture f;
    const Project web = f.project("web", {{"node_modules", 700}});
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Each trasher gets its own copy of the shared future, so it doesn't matter how many of them
    // the cleanup asks for.
    f.makeTrasher = [released] {
        return std::make_unique<HeldTrasher>(released);
    };
    const std::unique_ptr<AppModel> model = f.start({web});
    WindowRouter router;
    HistoryView view(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    view.show();
    settle();
    auto *spinner = child<Spinner>(view, "cleaningSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(view.watchedFolders().isEmpty()); // no Trash yet

    // The steps of clean() are repeated here, because clean() waits for the end, which can't come
    // before the promise is kept.
    model->browse().setArtifactSelected(web.artifacts[0].path, true);
    model->cleanup().requestCleanupOfSelection();
    QSignalSpy finished(&model->cleanup(), &CleanupModel::finishedCleanupChanged);
    model->cleanup().confirmPendingCleanup();
    // The worker is blocked, but this thread's events still run, so the spinner gets its chance to
    // show.
    settle();
    EXPECT_TRUE(model->cleanup().isCleaning());
    EXPECT_TRUE(spinner->isVisible());
    release.set_value();
    ASSERT_TRUE(finished.wait(completionTimeoutMs));
    settle();
    EXPECT_FALSE(spinner->isVisible());
    // The test asked for no reload: the finished cleanup brought the row into the open window by
    // itself.
    ASSERT_EQ(view.displayedRows().size(), 1u);
    EXPECT_EQ(view.displayedRows()[0].record->state, State::inTrash);
    EXPECT_EQ(view.displayedRows()[0].project, "web");
    // The Trash the cleanup made is watched from now on.
    EXPECT_TRUE(view.watchedFolders().contains(QString::fromStdString(f.trashFiles())));
}

// The group's buttons are painted by the delegate, so the test asks the delegate for their
// rectangles and clicks there. A hit on a button must not select the row, while one beside it
// must.
TEST(HistoryView, TheGroupButtonAndTheHeaderAnswerTheMouse)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    QTreeView *table = view->table();
    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;
    const QModelIndex item = view->treeModel()->indexOf(group).siblingAtColumn(HistoryTreeModel::itemColumn);
    // In the coordinates of the viewport, which is also where the clicks must be sent.
    const QRect cell = table->visualRect(item);
    ASSERT_FALSE(cell.isEmpty());

    // The group's own "Show in Trash" selects both of its items, whatever the selection.
    h.f.workspace.calls.clear();
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {}, HistoryItemDelegate::groupButtonRect(cell, table->font()).center());
    ASSERT_EQ(h.f.workspace.calls.size(), 1u);
    EXPECT_EQ(h.f.workspace.calls[0].paths,
        (QStringList{QString::fromStdString(*h.record(h.webModules).entry.trashPath),
            QString::fromStdString(*h.record(h.shopModules).entry.trashPath)}));
    // The click was used up by the button, so the row below it wasn't selected.
    EXPECT_TRUE(view->viewState().selection.empty());

    // A click on the row beside the button selects it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 10, cell.center().y()));
    settle();
    EXPECT_EQ(view->viewState().selection, std::set<std::string>{group});
    // Only the group is selected, but the text counts the two items in it.
    EXPECT_EQ(labelText(*view, "selectionText"), QStringLiteral("2 selected · ") + bytesText(5000));

    // Clicking the Project header sorts by it, ascending; again, descending.
    QHeaderView *header = table->header();
    // Ten pixels into the section, clear of the edge, where a press would start to change the
    // column's width.
    const QPoint project(header->sectionViewportPosition(HistoryTreeModel::projectColumn) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, project);
    settle();
    // False stands for ascending here, so api comes before shop; the second click turns the order.
    EXPECT_EQ(view->viewState().sortOrder.front(), (HistorySortDescriptor{HistorySortField::project, false}));
    EXPECT_EQ(view->displayedRows().front().project, "api");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, project);
    settle();
    EXPECT_EQ(view->displayedRows().front().project, "shop");
}

// A selection is kept by id, so ids whose records are gone must be dropped. A filter only hides
// rows and leaves the selection alone; a record missing from the log itself does not come back.
TEST(HistoryView, SelectionsOfRecordsThatLeaveTheHistoryAreDropped)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    const CleanupRecord again = h.model->history().history()[0];
    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;
    view->setSelection({again.id, group});
    settle();

    // The log loses its newest line: that record goes from the selection, the group stays.
    std::string contents = readFile(h.f.logPath());
    // The search starts before the final newline, so it finds the end of the line before the last.
    // In "a\nb\n" it finds index 1, and erasing from 2 leaves "a\n". New lines are appended, so
    // the last one is the newest, api's second move.
    contents.erase(contents.rfind('\n', contents.size() - 2) + 1);
    writeFile(h.f.logPath(), contents);
    h.model->history().reloadHistory();
    EXPECT_TRUE(waitForHistory(*h.model));
    settle();
    EXPECT_EQ(view->viewState().selection, std::set<std::string>{group});
}

// The log is a plain file that anyone can edit. A line in it may point anywhere and hold any text,
// so the view must neither open or run the path nor render the text as markup.
TEST(HistoryView, ACraftedLogLineIsOnlyEverSelectedAndShownAsPlainText)
{
    HistoryFixture f;
    const std::unique_ptr<AppModel> model = f.start({});
    // A line pointing at a script outside the Trash, under a name that looks like markup.
    const std::string script = f.dev() + "/<b>run</b>.sh";
    // The slash in "</b>" splits the path: a folder "<b>run<" with a file "b>.sh" in it.
    writeFile(script, "#!/bin/sh\necho hi\n");
    CleanupLogEntry entry;
    entry.date = testNow;
    entry.originalPath = f.root() + "/<img src=x>";
    entry.trashPath = script;
    // With the identity of the script itself, the line matches what is on disk, so the item counts
    // as in the Trash and all of its commands are offered.
    entry.fileID = idOf(script);
    entry.bytes = 10;
    entry.ruleID = "node.node_modules";
    CleanupLog{f.logPath()}.append({entry});
    model->history().reloadHistory();
    EXPECT_TRUE(waitForHistory(*model));

    WindowRouter router;
    HistoryView view(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    view.show();
    settle();
    ASSERT_EQ(view.displayedRows().size(), 1u);
    const QModelIndex item = view.treeModel()->index(0, HistoryTreeModel::itemColumn);
    EXPECT_EQ(item.data().toString(), QStringLiteral("<img src=x>"));
    // Qt renders a tooltip that looks like markup as rich text, so the path is escaped there,
    // while the cell shows it as it is.
    EXPECT_EQ(item.data(Qt::ToolTipRole).toString(), plainToolTip(QString::fromStdString(entry.originalPath)));
    EXPECT_FALSE(item.data(Qt::ToolTipRole).toString().contains(QStringLiteral("<img")));

    view.setSelection({view.displayedRows()[0].id});
    settle();
    f.workspace.calls.clear();
    child<QPushButton>(view, "showInTrash")->click();
    std::unique_ptr<QMenu> menu(view.makeContextMenu({view.displayedRows()[0].id}, nullptr));
    ASSERT_TRUE(menu);
    // Triggers the whole menu, Put Back included, to see what each entry does with such a path.
    for (QAction *action : menu->actions())
        action->trigger();
    // Both kinds of call only point the file manager at a path; any other kind fails the test and
    // prints its argument.
    for (const RecordingWorkspace::Call &call : f.workspace.calls) {
        EXPECT_TRUE(call.kind == RecordingWorkspace::Call::Kind::selectInFileManager
            || call.kind == RecordingWorkspace::Call::Kind::showInTrash)
            << call.argument.toStdString();
    }
    EXPECT_EQ(f.workspace.calls.size(), 3u); // the footer, the menu's Show in Trash and Show Original Location

    // The menu's Put Back finds no entry of the Trash for the line and leaves everything where it is.
    ASSERT_TRUE(eventually([&] {
        return !model->history().isPuttingBack();
    }));
    ASSERT_EQ(model->history().putBackOutcomes().size(), 1u);
    // Put Back looks for a matching entry of the Trash and doesn't rely on the path in the log
    // alone.
    EXPECT_EQ(model->history().putBackOutcomes()[0].status, PutBack::Outcome::Status::notInTrash);
    EXPECT_EQ(readFile(script), "#!/bin/sh\necho hi\n");
    EXPECT_TRUE(FileStat::isMissing(entry.originalPath));
    settle();
    auto *alert = view.findChild<QMessageBox *>(QStringLiteral("putBackAlert"));
    ASSERT_TRUE(alert);
    // A message box guesses its text format by default, so it has to be told that this one is
    // plain.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("<img src=x>: It no longer matches an entry of the Trash")))
        << alert->text().toStdString();
    alert->close();
}

namespace
{

// The space before the path and the newline after it make the match whole: a longer path that
// merely begins or ends the same way isn't taken for it.
bool trashCliLists(const std::string &path)
{
    const CommandResult listed = run({"trash-list"});
    return listed.output.find(" " + path + "\n") != std::string::npos;
}

} // namespace

// Checks Put Back against trash-cli, a separate program that reads the same Trash. One item is put
// back by the view and the other by trash-restore, and both trees must be as they were before the
// cleanup.
TEST(HistoryView, PutBackReturnsTheSelectedItemsAsTheyWereCleaned)
{
    if (!haveProgram("trash-list"))
        GTEST_SKIP() << "trash-cli is not installed (scripts/setup installs it)";
    HistoryFixture f;
    const Project shop = f.project("shop", {{"node_modules", 3000}, {"web/node_modules", 2000}});
    const std::string shopModules = shop.artifacts[0].path;
    const std::string webModules = shop.artifacts[1].path;
    writeFile(webModules + "/left-pad/package.json", "{\"name\": \"left-pad\"}\n");
    // A relative link, as npm makes them. From .bin it leads to left-pad/index.js in the same
    // node_modules, and it must come back as a link and not as a copy of the file.
    makeSymlink("../left-pad/index.js", webModules + "/.bin/left-pad");
    // Both descriptions are taken after the last change to the folders and before the cleanup.
    const std::string shopBefore = describeTree(shopModules);
    const std::string webBefore = describeTree(webModules);
    const std::unique_ptr<AppModel> model = f.start({shop});
    f.clean(*model, {shopModules, webModules});
    ASSERT_TRUE(trashCliLists(webModules));
    WindowRouter router;
    HistoryView view(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    view.resize(900, 600);
    view.show();
    settle();

    // Returns a copy, so that what a caller holds isn't touched when the history is read again.
    const auto recordOf = [&](const std::string &path) {
        for (const CleanupRecord &record : model->history().history()) {
            if (record.entry.originalPath == path)
                return record;
        }
        ADD_FAILURE() << "no record of " << path;
        return CleanupRecord("", CleanupLogEntry{});
    };
    auto *putBack = child<QPushButton>(view, "putBack");
    ASSERT_TRUE(putBack);
    EXPECT_FALSE(putBack->isEnabled());

    // The footer's Put Back: the selected item goes back, byte for byte, and trash-cli no longer lists it.
    view.setSelection({recordOf(webModules).id});
    settle();
    ASSERT_TRUE(putBack->isEnabled());
    putBack->click();
    ASSERT_TRUE(eventually([&] {
        return !model->history().isPuttingBack();
    }));
    // The zero is the error number: nothing went wrong.
    EXPECT_EQ(model->history().putBackOutcomes(),
        (std::vector<PutBack::Outcome>{{PutBack::Outcome::Status::restored, webModules, 0}}));
    EXPECT_EQ(describeTree(webModules), webBefore);
    EXPECT_FALSE(trashCliLists(webModules));
    // The other item of the same cleanup wasn't selected, so it must still be in the Trash.
    EXPECT_TRUE(trashCliLists(shopModules));
    settle();
    EXPECT_FALSE(view.findChild<QMessageBox *>(QStringLiteral("putBackAlert"))) << "nothing failed";
    EXPECT_EQ(recordOf(webModules).state(), State::notInTrash);
    ASSERT_TRUE(eventually([&] {
        return labelText(view, "stillInTrashValue") == bytesText(3000);
    }));
    // The selection still holds the record, but with nothing in the Trash behind it the button is
    // off.
    EXPECT_FALSE(putBack->isEnabled()) << "the selected item is no longer in the Trash";

    // trash-cli restores the other: it shows Not in Trash, and neither the menu nor the group offers Put Back.
    const CommandResult restored = run({"sh", "-c", "echo 0 | trash-restore \"$1\"", "sh", shopModules});
    // The echoed 0 picks the first entry that trash-restore offers. The path went in as $1, the
    // second "sh" being $0, so the shell didn't have to parse it.
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    ASSERT_EQ(describeTree(shopModules), shopBefore);
    // The restore came from outside, so the view learns of it through its watcher, in its own
    // time.
    ASSERT_TRUE(eventually([&] {
        return labelText(view, "stillInTrashValue") == bytesText(0);
    }));
    const std::string group = "cleanup:" + recordOf(shopModules).cleanupID;
    const QModelIndex groupIndex = view.treeModel()->indexOf(group);
    EXPECT_EQ(view.treeModel()->index(groupIndex.row(), HistoryTreeModel::statusColumn).data().toString(),
        QStringLiteral("Not in Trash"));
    // No item is left to put back, which the role reports as 0 for the whole group.
    EXPECT_EQ(
        groupIndex.siblingAtColumn(HistoryTreeModel::itemColumn).data(HistoryTreeModel::trashCountRole).toInt(), 0);
    std::unique_ptr<QMenu> menu(view.makeContextMenu({recordOf(shopModules).id}, nullptr));
    ASSERT_TRUE(menu);
    for (QAction *action : menu->actions())
        EXPECT_NE(action->text(), QStringLiteral("Put Back"));
}

// The title of a group shares its cell with two buttons. The test narrows the window to its least
// width and checks that the title isn't cut and that the buttons stay inside the table.
TEST(HistoryView, AGroupRowKeepsItsTitleAndButtonsWholeDownToTheWindowsLeastWidth)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    QTreeView *table = view->table();
    // Narrower than the least width of a 1280 × 800 screen at a scale of 1.5 (853 logical pixels).
    EXPECT_LE(view->minimumWidth(), 850);
    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;
    const QModelIndex item = view->treeModel()->indexOf(group).siblingAtColumn(HistoryTreeModel::itemColumn);
    ASSERT_EQ(item.data().toString(), QStringLiteral("2 items"));
    // A project column dragged wide first: at the least width it gives way all the same.
    table->header()->resizeSection(HistoryTreeModel::projectColumn, 300);
    for (const int width : {900, view->minimumWidth()}) {
        SCOPED_TRACE(width);
        view->resize(width, 500);
        settle();
        // Read again for each width, as the column has changed with the window.
        const QRect cell = table->visualRect(item);
        const QRect putBack = HistoryItemDelegate::groupPutBackRect(cell, table->font());
        const QRect show = HistoryItemDelegate::groupButtonRect(cell, table->font());
        EXPECT_TRUE(cell.contains(putBack) && cell.contains(show));
        // Leaves 8 pixels on either side of the title: one that is 50 pixels wide needs the first
        // button to start at least 66 pixels from the left of the cell.
        EXPECT_LE(table->fontMetrics().horizontalAdvance(item.data().toString()) + 8, putBack.left() - 8 - cell.left())
            << "the title is cut beside its buttons";
        EXPECT_LE(cell.right(), table->viewport()->width()) << "the buttons are past the table's edge";
    }
}

// Puts back a group of which one item can't return. The other must be restored all the same, and
// the alert must name the one that stayed, with the reason.
TEST(HistoryView, TheGroupRowPutsBackItsItemsAndTellsWhatStayed)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    QTreeView *table = view->table();
    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;
    const QModelIndex item = view->treeModel()->indexOf(group).siblingAtColumn(HistoryTreeModel::itemColumn);
    const QRect cell = table->visualRect(item);
    ASSERT_FALSE(cell.isEmpty());
    const QRect putBack = HistoryItemDelegate::groupPutBackRect(cell, table->font());
    const QRect show = HistoryItemDelegate::groupButtonRect(cell, table->font());
    EXPECT_LT(putBack.right(), show.left());
    EXPECT_TRUE(cell.contains(putBack));
    // Something took the place of shop's own folder since: it stays in the Trash, and the alert says why.
    makeDirs(h.shopModules);

    h.f.workspace.calls.clear();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, putBack.center());
    EXPECT_TRUE(h.f.workspace.calls.empty()) << "Put Back is not Show in Trash";
    // The click only starts the work, so the state can be seen before any events are run.
    EXPECT_TRUE(h.model->history().isPuttingBack());
    ASSERT_TRUE(eventually([&] {
        return !h.model->history().isPuttingBack();
    }));
    // One outcome per item, in the order of the group's rows: web's folder first, then shop's own.
    EXPECT_EQ(h.model->history().putBackOutcomes(),
        (std::vector<PutBack::Outcome>{{PutBack::Outcome::Status::restored, h.webModules, 0},
            {PutBack::Outcome::Status::pathTaken, h.shopModules, 0}}));
    EXPECT_EQ(readFile(h.webModules + "/left-pad/index.js"), "module.exports = 1;\n");
    settle();
    auto *alert = view->findChild<QMessageBox *>(QStringLiteral("putBackAlert"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    // One item stayed, so the heading is in the singular, and the path is shortened with a tilde.
    EXPECT_EQ(alert->text(),
        QStringLiteral("1 item wasn't put back.\n\n")
            + QString::fromStdString(PathUtil::abbreviatingWithTilde(h.shopModules))
            + QStringLiteral(": Something else is at its original place, so it stays in the Trash."));
    alert->close();
}

TEST(HistoryView, PutBackAlertListsOnlyWhatStayed)
{
    using Status = PutBack::Outcome::Status;
    // No alert is made when there is nothing to tell, be it without outcomes or with restored ones
    // alone.
    EXPECT_FALSE(HistoryView::makePutBackAlert({}, nullptr));
    EXPECT_FALSE(HistoryView::makePutBackAlert({{Status::restored, "/a/node_modules", 0}}, nullptr));
    // Three outcomes, one of them restored, so the heading says two. EXDEV is the system's error
    // for a rename between file systems, which becomes the sentence about another drive.
    std::unique_ptr<QMessageBox> alert(HistoryView::makePutBackAlert({{Status::restored, "/a/node_modules", 0},
                                                                         {Status::folderMissing, "/b/<b>x</b>", 0},
                                                                         {Status::failed, "/c/target", EXDEV}},
        nullptr));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->text(),
        QStringLiteral("2 items weren't put back.\n\n/b/<b>x</b>: The folder it came from is gone, so it stays in the "
                       "Trash.\n/c/target: The folder it came from is on another drive than the Trash now, so it "
                       "stays in the Trash."));
}

// Rows hidden by a search stay selected, which could surprise a user who then clicks a single row.
// A plain click therefore drops the hidden ones too, while Ctrl+click keeps them.
TEST(HistoryView, APlainClickSelectsItsRowAloneAlsoOverRowsTheSearchHid)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    QTreeView *table = view->table();
    const CleanupRecord &again = h.model->history().history()[0]; // api's node_modules, in the Trash
    const CleanupRecord &web = h.record(h.webModules); // shop's, in the Trash
    view->setSelection({again.id, web.id});
    settle();

    // The search hides shop's rows; a click on api's row selects it alone.
    view->setSearchText(QStringLiteral("api"));
    settle();
    const QModelIndex apiRow = view->treeModel()->indexOf(again.id);
    ASSERT_TRUE(apiRow.isValid());
    // The size column has no buttons of its own, so the click can only select.
    const QRect cell = table->visualRect(apiRow.siblingAtColumn(HistoryTreeModel::sizeColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    view->setSearchText(QString());
    settle();
    // The search is cleared by now, so web's row is listed again, but no longer selected.
    EXPECT_EQ(view->viewState().selection, std::set<std::string>{again.id});
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    h.f.workspace.calls.clear();
    child<QPushButton>(*view, "showInTrash")->click();
    ASSERT_EQ(h.f.workspace.calls.size(), 1u);
    EXPECT_EQ(h.f.workspace.calls[0].paths, QStringList{QString::fromStdString(*again.entry.trashPath)});

    // Ctrl+click extends: what the search hides stays selected then.
    view->setSelection({web.id});
    settle();
    view->setSearchText(QStringLiteral("api"));
    settle();
    QTest::mouseClick(table->viewport(),
        Qt::LeftButton,
        Qt::ControlModifier,
        table->visualRect(view->treeModel()->indexOf(again.id).siblingAtColumn(HistoryTreeModel::sizeColumn)).center());
    settle();
    // Web's folder was hidden during the click and is still selected beside api's.
    EXPECT_EQ(view->viewState().selection, (std::set<std::string>{again.id, web.id}));
}

// Painted buttons can't take the focus or be read aloud. For the current group, real buttons lie
// exactly over the painted ones; the test checks their place, names, order by Tab and action.
TEST(HistoryView, TheCurrentGroupsButtonsAreRealNamedButtonsTabReaches)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    installVisualFocusOrder();
    view->activateWindow();
    // Keyboard focus exists only in an active window, and the checks on the focus widget below
    // rely on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTreeView *table = view->table();
    auto *button = child<QPushButton>(*view, "groupShowInTrash");
    auto *putBack = child<QPushButton>(*view, "groupPutBack");
    ASSERT_TRUE(button && putBack);
    EXPECT_FALSE(button->isVisible()) << "no group row is current yet";
    EXPECT_FALSE(putBack->isVisible());

    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;
    const QModelIndex groupRow = view->treeModel()->indexOf(group);
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(groupRow);
    settle();
    ASSERT_TRUE(button->isVisible());
    const QRect cell = table->visualRect(groupRow.siblingAtColumn(HistoryTreeModel::itemColumn));
    const QRect drawn = HistoryItemDelegate::groupButtonRect(cell, table->font());
    // The delegate's rectangle is in the viewport's coordinates and the button is a child of the
    // view, so the corner is mapped from one to the other.
    EXPECT_EQ(button->geometry(), QRect(table->viewport()->mapTo(view.get(), drawn.topLeft()), drawn.size()));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Show in Trash"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
        QStringLiteral("Show the 2 items from this cleanup still in the Trash in your file manager, for its Restore"));
    ASSERT_TRUE(putBack->isVisible());
    const QRect drawnPutBack = HistoryItemDelegate::groupPutBackRect(cell, table->font());
    EXPECT_EQ(
        putBack->geometry(), QRect(table->viewport()->mapTo(view.get(), drawnPutBack.topLeft()), drawnPutBack.size()));
    QAccessibleInterface *putBackAccessible = QAccessible::queryAccessibleInterface(putBack);
    ASSERT_TRUE(putBackAccessible);
    EXPECT_EQ(putBackAccessible->text(QAccessible::Name), QStringLiteral("Put Back"));
    EXPECT_EQ(putBackAccessible->text(QAccessible::Description),
        QStringLiteral("Put back the 2 items from this cleanup still in the Trash"));

    // Tab goes from the table to Put Back, then to Show in Trash, as they are drawn; Space on the latter shows the
    // group's two items.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Put Back is drawn to the left of Show in Trash, so Tab must reach it first.
    ASSERT_EQ(QApplication::focusWidget(), putBack);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    h.f.workspace.calls.clear();
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_EQ(h.f.workspace.calls.size(), 1u);
    EXPECT_EQ(h.f.workspace.calls[0].paths.size(), 2);

    // A row that is no group (api's item) hides it again; the focus goes back to the table.
    table->setCurrentIndex(view->treeModel()->indexOf(h.model->history().history()[0].id));
    settle();
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(putBack->isVisible());
    // A hidden button can't keep the focus, and the table is where the user was moving.
    EXPECT_EQ(QApplication::focusWidget(), table);

    // Space on the group's Put Back puts its items back.
    table->setCurrentIndex(groupRow);
    settle();
    ASSERT_TRUE(putBack->isVisible());
    // Set directly here, as the way by Tab was checked above.
    putBack->setFocus(Qt::TabFocusReason);
    QTest::keyClick(putBack, Qt::Key_Space);
    EXPECT_TRUE(h.model->history().isPuttingBack());
    ASSERT_TRUE(eventually([&] {
        return !h.model->history().isPuttingBack();
    }));
    EXPECT_EQ(readFile(h.webModules + "/left-pad/index.js"), "module.exports = 1;\n");
}

// The empty state must be found by a screen reader as a part of the window, and its title must fit
// on one line for every filter.
TEST(HistoryView, TheEmptyStateIsInTheAccessibilityTreeAndItsTitleKeepsToOneLine)
{
    HistoryFixture f;
    const std::unique_ptr<AppModel> model = f.start({});
    WindowRouter router;
    HistoryView view(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    view.resize(820, 520);
    view.show();
    settle();
    auto *empty = child<ContentUnavailableView>(view, "historyEmptyState");
    ASSERT_TRUE(empty && empty->isVisible());

    // Reached from the window's interface through children: an item view's interface lists only its items.
    const std::function<bool(QAccessibleInterface *, const QString &)> holds = [&](QAccessibleInterface *node,
                                                                                   const QString &text) {
        if (!node)
            return false;
        if (node->text(QAccessible::Name) == text)
            return true;
        // Goes through the children depth first and stops at the first match; a null child counts
        // as not holding the text.
        for (int i = 0; i < node->childCount(); ++i) {
            if (holds(node->child(i), text))
                return true;
        }
        return false;
    };
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
    EXPECT_TRUE(holds(root, QStringLiteral("No Cleanups Yet")));
    EXPECT_TRUE(holds(root, empty->description()));

    // One record in the Trash, then gone from it: each filter's own empty state shows in turn.
    CleanupLogEntry entry;
    entry.date = testNow;
    entry.originalPath = f.root() + "/one/node_modules";
    entry.trashPath = f.dev() + "/trashed-one";
    makeDirs(*entry.trashPath);
    entry.bytes = 1;
    entry.ruleID = "node.node_modules";
    CleanupLog{f.logPath()}.append({entry});
    model->history().reloadHistory();
    settle();
    // The order matters: first the item is in the Trash, so "not in Trash" is empty, then its
    // folder is deleted, so "in Trash" is empty.
    for (const HistoryFilter filter : {HistoryFilter::notInTrash, HistoryFilter::inTrash}) {
        if (filter == HistoryFilter::inTrash) {
            std::filesystem::remove_all(*entry.trashPath);
            model->history().reloadHistory();
        }
        view.setFilter(filter);
        settle();
        ASSERT_TRUE(empty->isVisible());
        auto *title = child<QLabel>(*empty, "contentUnavailableTitle");
        // A label exactly as tall as one line of its font hasn't wrapped.
        EXPECT_EQ(title->height(), title->fontMetrics().height()) << title->text().toStdString() << " wraps";
        EXPECT_TRUE(holds(root, title->text()));
    }
}

// The date column must hold the longest date without cutting it. Which month that is depends on
// the font and the language, so all twelve are measured.
TEST(HistoryView, AtItsDefaultWidthEveryDateIsWhole)
{
    HistoryFixture f;
    // One cleanup a month, each in the afternoon of a late day, so that every month's name is shown.
    std::vector<CleanupLogEntry> entries;
    for (int month = 0; month < 12; ++month) {
        CleanupLogEntry entry;
        // The first number is 2026-01-01 00:00 UTC, and 30.44 days is the mean length of a month.
        // Month 0 falls on 27 January, at 13:03 UTC, and month 11 on 28 December, so each month
        // appears once, with a day of two digits.
        entry.date = Date::fromSecondsSince1970(1'767'225'600 + month * 30.44 * 86'400 + 26 * 86'400 + 47'000);
        entry.originalPath = f.root() + "/p" + std::to_string(month) + "/node_modules";
        entry.bytes = 4096;
        entry.ruleID = "node.node_modules";
        // Different for each entry, so that no two are joined in a group and all twelve dates get
        // a row.
        entry.cleanupID = "C" + std::to_string(month);
        entries.push_back(entry);
    }
    // Written before the model starts, so its first reading of the log finds the entries and no
    // reload is needed.
    CleanupLog{f.logPath()}.append(entries);
    const std::unique_ptr<AppModel> model = f.start({});
    WindowRouter router;
    HistoryView view(
        model->history(), model->cleanup(), model->problemReport(), model->desktop(), router, &f.workspace);
    view.resize(820, 520);
    view.show();
    settle();
    const HistoryTreeModel &tree = *view.treeModel();
    QTreeView *table = view.table();
    const int width = table->header()->sectionSize(HistoryTreeModel::cleanedColumn);
    // Measured in bold, so the column is wide enough for a date drawn that way too.
    QFont bold = AppFont::body();
    bold.setBold(true);
    ASSERT_EQ(tree.rowCount(), 12);
    for (int row = 0; row < tree.rowCount(); ++row) {
        const QString date = tree.data(tree.index(row, HistoryTreeModel::cleanedColumn)).toString();
        // The indentation of the tree and 8 pixels of margin take their share of the column before
        // the text does.
        EXPECT_LE(table->indentation() + QFontMetrics(bold).horizontalAdvance(date) + 8, width) << date.toStdString();
    }
}

// Arrow keys land on the first cell of a row, which shows a date or, for an item in a group,
// nothing. Its accessible name must therefore tell the whole row, while the other cells keep to
// their own values.
TEST(HistoryView, EveryRowSaysWhatItIsWhereTheKeyboardLands)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    const std::string group = "cleanup:" + h.record(h.shopModules).cleanupID;
    // The items of a group are rows for the keyboard only while the group is open.
    view->table()->setExpanded(view->treeModel()->indexOf(group), true);
    settle();
    QAccessibleTableInterface *cells = QAccessible::queryAccessibleInterface(view->table())->tableInterface();
    ASSERT_TRUE(cells);

    // Row by row as the keyboard meets them (the group's items among them): the first cell names the row.
    QStringList names;
    int shown = 0;
    // indexBelow() walks the rows as they are shown, into the open group and out again, and
    // `shown` counts along, as the accessible table numbers its rows the same way.
    for (QModelIndex row = view->treeModel()->index(0, 0); row.isValid();
         row = view->table()->indexBelow(row), ++shown) {
        const QString name = cells->cellAt(shown, HistoryTreeModel::cleanedColumn)->text(QAccessible::Name);
        for (int column = HistoryTreeModel::itemColumn; column < HistoryTreeModel::columnCount_; ++column) {
            const QString text = row.siblingAtColumn(column).data().toString();
            EXPECT_TRUE(name.contains(text)) << name.toStdString() << " lacks " << text.toStdString();
            // The other cells keep their own values.
            EXPECT_EQ(cells->cellAt(shown, column)->text(QAccessible::Name), text);
        }
        names << name;
    }
    ASSERT_EQ(shown, 5) << "two single cleanups, the group and its two items";
    // The set drops duplicates, so equal sizes mean that no two rows are read alike, not even
    // api's two moves of the same folder.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size())
        << names.join(QStringLiteral(" | ")).toStdString();

    // An item of the group: nothing drawn in its first cell, its item, project, size and state read there.
    const QModelIndex web = view->treeModel()->indexOf(h.record(h.webModules).id);
    ASSERT_TRUE(web.parent().isValid());
    EXPECT_TRUE(web.data().toString().isEmpty());
    EXPECT_EQ(web.data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("web/node_modules, shop, %1, In Trash").arg(bytesText(2000)));
}

// The header can't be reached by keyboard, so sorting is offered in the context menu too. The test
// opens that menu with Shift+F10, then works through the entries of the sort menu.
TEST(HistoryView, TheKeyboardSortsThroughTheContextMenu)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    installKeyboardContextMenu();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTreeView *table = view->table();
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(view->treeModel()->index(0, 0));

    // Shift+F10 on the current row: its menu, with the sort after its own items.
    QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = view->findChild<QMenu *>(QStringLiteral("historyContextMenu"));
    ASSERT_TRUE(menu) << "Shift+F10 opened no menu";
    EXPECT_TRUE(menu->isVisible());
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Put Back")) << "the newest cleanup is in the Trash";
    // The sort is the last entry and holds a menu of its own.
    QMenu *sort = menu->actions().back()->menu();
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->title(), QStringLiteral("Sort By"));
    menu->close();
    delete menu;

    // The texts of the sort menu, with a star before the checked ones and without separators. The
    // menu is returned along with them, since its actions are deleted with it.
    const auto entries = [&] {
        std::unique_ptr<QMenu> sortMenu(view->makeSortMenu(nullptr));
        QStringList texts;
        for (QAction *action : sortMenu->actions()) {
            if (!action->isSeparator())
                texts << (action->isChecked() ? QStringLiteral("*") : QString()) + action->text();
        }
        return std::make_pair(std::move(sortMenu), texts);
    };
    // Builds a new menu for each choice, as the user would open it, so its check marks show the
    // state left by the choice before.
    const auto choose = [&](const QString &text) {
        auto [sortMenu, texts] = entries();
        for (QAction *action : sortMenu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        settle();
    };
    // The order at the start is by date, newest first; field and direction are two separate
    // choices, so two entries are checked.
    EXPECT_EQ(entries().second,
        (QStringList{QStringLiteral("*Cleaned"),
            QStringLiteral("Item"),
            QStringLiteral("Project"),
            QStringLiteral("Size"),
            QStringLiteral("Status"),
            QStringLiteral("Ascending"),
            QStringLiteral("*Descending")}));
    const auto sizes = [&] {
        std::vector<std::int64_t> bytes;
        for (const HistoryRow &row : view->displayedRows())
            bytes.push_back(row.bytes);
        return bytes;
    };
    choose(QStringLiteral("Size"));
    // 500, 500 and 5000: a group counts with the sum of its items.
    EXPECT_TRUE(std::ranges::is_sorted(sizes()));
    EXPECT_EQ(table->header()->sortIndicatorSection(), HistoryTreeModel::sizeColumn);
    EXPECT_EQ(table->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    choose(QStringLiteral("Size")); // chosen again: no turn
    EXPECT_TRUE(std::ranges::is_sorted(sizes()));
    choose(QStringLiteral("Descending"));
    EXPECT_TRUE(std::ranges::is_sorted(sizes(), std::greater<>()));
    EXPECT_EQ(table->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Turning the direction has kept the field.
    EXPECT_TRUE(entries().second.contains(QStringLiteral("*Size")));
}

// Put Back turns its own button off once the item has left the Trash, and Qt moves the focus away
// from a disabled widget, to the next in line. The view must send it to the table instead, where
// the user can go on.
TEST(HistoryView, PutBackFromItsButtonLeavesTheFocusOnTheRows)
{
    RealHistory h;
    const std::unique_ptr<HistoryView> view = h.open();
    installVisualFocusOrder();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const CleanupRecord &api = h.model->history().history()[0];
    // Only an item in the Trash enables the button that the test is about to press.
    ASSERT_EQ(AppModelTestAccess::historyStates(*h.model)[0], State::inTrash);
    view->setSelection({api.id});
    settle();
    auto *putBack = child<QPushButton>(*view, "putBack");
    ASSERT_TRUE(putBack->isEnabled());
    putBack->setFocus(Qt::TabFocusReason);
    QTest::keyClick(putBack, Qt::Key_Space);
    ASSERT_TRUE(eventually([&] {
        return !h.model->history().isPuttingBack();
    }));
    settle();
    // The work has ended, but the button goes off only after the model has looked at the Trash
    // again, so events are run between the checks.
    ASSERT_TRUE(eventually([&] {
        settle();
        return !putBack->isEnabled();
    }));
    EXPECT_EQ(QApplication::focusWidget(), view->table()) << "not the search field, not nothing";
}
