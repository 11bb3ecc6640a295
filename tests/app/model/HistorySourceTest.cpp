/*
 * Checks how the history is read from the cleanup log and the Trash, first through HistorySource
 * alone and then through AppModel and its HistoryModel. passNow hands its snapshot straight back,
 * while request returns a number and the snapshot arrives later through the callback, carrying in
 * answers the request it has caught up with. The flag given to both decides whether the log is
 * read again or only the Trash is looked at. The tests change real files between passes and
 * compare the result with a fresh read.
 */
#include "app/model/HistorySource.h"

#include "app/model/AppModel.h"
#include "app/model/HistoryModel.h"
#include "tests/app/model/AppModelTestSupport.h"

#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using State = CleanupRecord::State;

// Without a trash path the record is expected in the state locationUnknown. All entries share one
// date and one cleanup ID, so tests tell them apart by path and size.
CleanupLogEntry moved(const std::string &original, std::optional<std::string> trashPath, std::int64_t bytes)
{
    CleanupLogEntry entry;
    entry.date = testNow;
    entry.originalPath = original;
    entry.trashPath = std::move(trashPath);
    entry.bytes = bytes;
    entry.ruleID = "node.node_modules";
    entry.cleanupID = "C";
    return entry;
}

// Collects what the source delivers on its thread.
struct Deliveries {
    // Guards snapshots, which the source's thread fills while the test's thread reads.
    std::mutex mutex;
    std::vector<HistorySnapshot> snapshots;

    // The callback keeps a pointer to this object, so it has to outlive the source. The tests
    // declare it before the source, which is therefore destroyed first.
    HistorySource::Deliver deliver()
    {
        return [this](HistorySnapshot snapshot) {
            const std::lock_guard lock(mutex);
            snapshots.push_back(std::move(snapshot));
        };
    }

    // Waits (bounded) until a snapshot answers request `number`.
    bool waitFor(std::uint64_t number)
    {
        // A thousand turns of 10 ms give up after about ten seconds instead of hanging the test
        // run.
        for (int turn = 0; turn < 1000; ++turn) {
            {
                const std::lock_guard lock(mutex);
                // Compares with >=, because one pass can answer several requests and the exact
                // number may never be delivered.
                if (!snapshots.empty() && snapshots.back().answers >= number)
                    return true;
            }
            // Sleeps outside the locked block, so the callback can add a snapshot in the meantime.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return snapshots.size();
    }

    // Needs at least one snapshot, so call it only after waitFor has returned true.
    HistorySnapshot last()
    {
        const std::lock_guard lock(mutex);
        return snapshots.back();
    }
};

} // namespace

TEST(HistorySource, StatesFollowTheTrashAndUnchangedValuesKeepTheirPointers)
{
    TestHome home;
    const std::string trash = home.dataHome() + "/Trash/files";
    const std::string logPath = home / "log.jsonl";
    writeFile(trash + "/a/x", "x");
    writeFile(trash + "/b/x", "x");
    CleanupLog{logPath}.append(
        {moved("/d/a", trash + "/a", 30), moved("/d/b", trash + "/b", 4), moved("/d/c", std::nullopt, 500)});

    Deliveries deliveries;
    HistorySource source(logPath, deliveries.deliver());
    const HistorySnapshot first = source.passNow(false);
    ASSERT_EQ(first.records->size(), 3u);
    EXPECT_EQ(*first.records, CleanupLog::records(CleanupLog{logPath}.read().entries));
    // Records are listed newest first, the reverse of the order appended: c has no known location,
    // then come b and a.
    EXPECT_EQ(*first.states, (std::vector<State>{State::locationUnknown, State::inTrash, State::inTrash}));
    // 30 + 4. The 500 bytes of c are left out, as its place is unknown.
    EXPECT_EQ(first.bytesInTrash, 34);

    // Nothing changed: the same lists, shared.
    const HistorySnapshot again = source.passNow(true);
    // Compares the pointers, not the lists behind them. A reload that finds nothing new must hand
    // out the same objects, so that a receiver can recognise an unchanged value without comparing
    // contents.
    EXPECT_EQ(again.records, first.records);
    EXPECT_EQ(again.states, first.states);
    // The pass number still grows, so the order of two snapshots shows even when they share their
    // lists.
    EXPECT_GT(again.pass, first.pass);

    // Put back: a look at the Trash alone finds it, without a new list of records.
    removeTree(trash + "/a");
    const std::uint64_t request = source.request(false);
    ASSERT_TRUE(deliveries.waitFor(request));
    const HistorySnapshot looked = deliveries.last();
    EXPECT_EQ(looked.records, first.records);
    EXPECT_EQ(*looked.states, (std::vector<State>{State::locationUnknown, State::inTrash, State::notInTrash}));
    // 34 less the 30 bytes of a.
    EXPECT_EQ(looked.bytesInTrash, 4);

    // A look at the Trash does not read the log; a reload does, and only then are the new lines listed.
    CleanupLog{logPath}.append({moved("/d/e", trash + "/b", 7)});
    EXPECT_EQ(source.passNow(false).records->size(), 3u);
    const HistorySnapshot reread = source.passNow(true);
    ASSERT_EQ(reread.records->size(), 4u);
    EXPECT_EQ(*reread.records, CleanupLog::records(CleanupLog{logPath}.read().entries));
    // The order is now e, c, b, a, so index 2 is b. The file at its old Trash path belongs to e,
    // and b must read as not in the Trash although something exists there.
    EXPECT_TRUE((*reread.records)[2].nameTaken) << "the new line took the Trash name of an older one";
    EXPECT_EQ(*reread.states,
        (std::vector<State>{State::inTrash, State::locationUnknown, State::notInTrash, State::notInTrash}));
    // Only e counts. Adding the 4 bytes of b as well would count one Trash item twice.
    EXPECT_EQ(reread.bytesInTrash, 7);
}

TEST(HistorySource, EveryChangeOfTheLogReadsAsAFreshReadOfIt)
{
    TestHome home;
    const std::string trash = home.dataHome() + "/Trash/files";
    const std::string logPath = home / "log.jsonl";
    const CleanupLog log{logPath};
    // Lines of one length, so that a rewrite can put a line boundary, or the middle of a line, at the old end.
    const auto line = [&](int n, std::int64_t bytes = 1000) {
        // Adding 100 keeps the number at three digits for every n used here, and byte counts of
        // 1000 and 2000 have equal length too.
        const std::string name = "item" + std::to_string(100 + n);
        // Every third item gets a real folder in the Trash, so the lists contain both states.
        // Building the text of a line thus also creates files.
        if (n % 3 == 0)
            writeFile(trash + "/" + name + "/x", "x");
        return CleanupLog::encodeLine(moved("/d/" + name, trash + "/" + name, bytes)) + "\n";
    };
    const auto lines = [&](int from, int to) {
        std::string text;
        for (int n = from; n < to; ++n)
            text += line(n);
        return text;
    };
    // What cat, an editor's save or a sync tool does: the same file, truncated and written again.
    const auto rewriteInPlace = [&](const std::string &text) {
        // The file keeps its identity across the rewrite, so that alone cannot tell the source
        // that the old content is gone. The ASSERT macros return from the function they stand in,
        // so this lambda must return void.
        const FileID before = idOf(logPath).value();
        writeFile(logPath, text);
        ASSERT_EQ(idOf(logPath), before);
    };

    // The steps run in order on one source, each starting from the file the previous one left.
    // Reordering them changes what they test.
    const struct {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"two lines appended",
            [&] {
                // item103 was created for n = 3, so the second entry takes a Trash name that an
                // older line already holds.
                log.append({moved("/d/new1", std::nullopt, 5), moved("/d/new2", trash + "/item103", 6)});
            }},
        {"rewritten in place with the first lines gone and more at the end",
            [&] {
                // 42 lines become 47, so the file grows although its beginning has changed. Growth
                // alone must not be taken for an append.
                rewriteInPlace(lines(3, 40) + lines(60, 70));
            }},
        {"rewritten in place, a byte count changed near the end and lines added",
            [&] {
                // The old length is matched exactly by the new text up to there; only the byte
                // count of item139 differs within it, and five lines follow.
                rewriteInPlace(lines(3, 39) + line(39, 2000) + lines(60, 75));
            }},
        {"a damaged line and a good one appended",
            [&] {
                // Written with stdio, because the log's own append would not produce a damaged
                // line.
                FILE *file = std::fopen(logPath.c_str(), "a");
                ASSERT_TRUE(file);
                std::fputs(("{broken\n" + line(80)).c_str(), file);
                std::fclose(file);
            }},
        {"rewritten in place without the damaged line and two lines longer",
            [&] {
                // Drops a line from the middle and still ends up longer, so the count of
                // unreadable lines has to go back down as well.
                rewriteInPlace(lines(3, 39) + line(39, 2000) + lines(60, 75) + line(80) + lines(90, 93));
            }},
        {"cut to a few lines",
            [&] {
                rewriteInPlace(lines(0, 5));
            }},
        {"replaced by another file through a rename",
            [&] {
                // The new file starts with the same five lines but has another identity.
                writeFile(home / "other.jsonl", lines(0, 5) + lines(50, 60));
                ASSERT_EQ(std::rename((home / "other.jsonl").c_str(), logPath.c_str()), 0);
            }},
        {"one more line appended",
            [&] {
                log.append({moved("/d/last", trash + "/item150", 9)});
            }},
    };

    writeFile(logPath, lines(0, 40));
    // The callback does nothing, since passNow returns the snapshot itself.
    HistorySource source(logPath, [](HistorySnapshot) {});
    source.passNow(true);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const HistorySnapshot read = source.passNow(true);
        // A new source has no earlier pass to build on, so it gives the reference for the one that
        // has followed all the changes.
        const HistorySnapshot fresh = HistorySource(logPath, [](HistorySnapshot) {}).passNow(true);
        EXPECT_EQ(*read.records, *fresh.records);
        EXPECT_EQ(*read.states, *fresh.states);
        EXPECT_EQ(read.bytesInTrash, fresh.bytesInTrash);
        EXPECT_EQ(read.unreadableLines, fresh.unreadableLines);
        EXPECT_EQ(read.readError, fresh.readError);
    }
}

TEST(HistorySource, ABurstOfRequestsSharesFewPasses)
{
    TestHome home;
    const std::string logPath = home / "log.jsonl";
    CleanupLog{logPath}.append({moved("/d/a", std::nullopt, 1)});
    Deliveries deliveries;
    HistorySource source(logPath, deliveries.deliver());

    const auto started = std::chrono::steady_clock::now();
    std::uint64_t last = 0;
    for (int i = 0; i < 60; ++i) {
        // Every seventh request also asks for the log, so both sorts are mixed within the burst.
        last = source.request(i % 7 == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(deliveries.waitFor(last));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // At most one pass starts per interval: the first at once, then one per 250 ms of the burst.
    const double interval = std::chrono::duration<double>(HistorySource::minimumInterval).count();
    // The final 1 allows for a pass at the edge of an interval. A burst of 0.5 s with a 0.25 s
    // interval may deliver 1 + 2 + 1 = 4 snapshots.
    EXPECT_LE(static_cast<double>(deliveries.count()), 1 + elapsed / interval + 1);
    EXPECT_LT(deliveries.count(), 60u);
    // Merging must not lose the end of the burst: the last snapshot has to answer the last
    // request.
    EXPECT_EQ(deliveries.last().answers, last);
}

TEST(AppModelHistory, ActivationReadsWhatChangedInTheLogOffTheGUIThread)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const CleanupLog log{store.logURL()};
    const std::string trash = fixture.home().dataHome() + "/Trash/files";
    writeFile(trash + "/one/x", "x");
    log.append({moved(fixture.root() + "/a/node_modules", trash + "/one", 10),
        moved(fixture.root() + "/b/node_modules", std::nullopt, 20)});
    AppModel model(store, ModelFixture::services());
    // The records are there as soon as the model is constructed, so the log has to be written
    // before it.
    ASSERT_EQ(model.history().history().size(), 2u);
    ASSERT_EQ(AppModelTestAccess::historyStates(model).size(), 2u);

    struct Case {
        const char *what;
        std::function<void()> change;
        std::optional<std::string> warning;
    };

    const std::string good = CleanupLog::encodeLine(moved(fixture.root() + "/c/target", trash + "/one", 5));
    // The cases build on each other. The shorter file has to clear the warning of the damaged
    // line, and the removed log has to give an empty history without a warning.
    const std::vector<Case> cases = {
        {"lines appended",
            [&] {
                log.append({moved(fixture.root() + "/c/target", trash + "/two", 5)});
            },
            std::nullopt},
        {"a damaged line appended",
            [&] {
                FILE *file = std::fopen(log.fileURL.c_str(), "a");
                std::fputs("{damaged\n", file);
                std::fclose(file);
            },
            "History skipped 1 line of the cleanup log it couldn't read. Items on those lines aren't listed."},
        {"replaced by a shorter file",
            [&] {
                writeFile(log.fileURL, good + "\n");
            },
            std::nullopt},
        {"a line appended that takes a Trash name",
            [&] {
                log.append({moved("/x/y", trash + "/one", 1)});
            },
            std::nullopt},
        {"removed",
            [&] {
                removeTree(log.fileURL);
            },
            std::nullopt},
    };
    for (const Case &c : cases) {
        c.change();
        const std::vector<CleanupRecord> before = model.history().history();
        QSignalSpy history(&model.history(), &HistoryModel::historyChanged);
        model.history().handleAppActivation();
        // Nothing may change during the call itself; the new records appear only once
        // waitForHistory lets events run.
        EXPECT_EQ(model.history().history(), before) << c.what << ": the read is handed over through the event loop";
        ASSERT_TRUE(waitForHistory(model)) << c.what;
        const std::vector<CleanupRecord> expected = CleanupLog::records(log.read().entries);
        EXPECT_EQ(model.history().history(), expected) << c.what;
        // A damaged line adds no record, so the list stays equal and no signal is expected, even
        // though the warning changes.
        EXPECT_EQ(history.count(), expected == before ? 0 : 1) << c.what;
        EXPECT_EQ(model.history().logReadWarning(), c.warning) << c.what;
        ASSERT_EQ(AppModelTestAccess::historyStates(model).size(), expected.size()) << c.what;
        std::int64_t inTrash = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // States and records are separate lists matched by index, so they must have the same
            // length and order.
            EXPECT_EQ(AppModelTestAccess::historyStates(model)[i], expected[i].state()) << c.what << ", record " << i;
            if (expected[i].state() == State::inTrash)
                inTrash += expected[i].entry.bytes;
        }
        EXPECT_EQ(model.history().bytesInTrash(), inTrash) << c.what;
    }
}

TEST(AppModelHistory, ALookAtTheTrashChangesStatesAndBytesButNotTheRecords)
{
    ModelFixture fixture;
    const SettingsStore store = fixture.store();
    const std::string trash = fixture.home().dataHome() + "/Trash/files";
    writeFile(trash + "/one/x", "x");
    writeFile(trash + "/two/x", "x");
    CleanupLog{store.logURL()}.append({moved(fixture.root() + "/a/node_modules", trash + "/one", 10),
        moved(fixture.root() + "/b/node_modules", trash + "/two", 20)});
    AppModel model(store, ModelFixture::services());
    EXPECT_EQ(AppModelTestAccess::historyStates(model), (std::vector<State>{State::inTrash, State::inTrash}));
    EXPECT_EQ(model.history().bytesInTrash(), 30);

    // Created after the model, so signals from its construction are not counted.
    QSignalSpy history(&model.history(), &HistoryModel::historyChanged);
    QSignalSpy states(&model.history(), &HistoryModel::historyStatesChanged);
    QSignalSpy bytes(&model.history(), &HistoryModel::bytesInTrashChanged);
    removeTree(trash + "/two");
    // The log is not read for it: a line appended now stays unlisted.
    CleanupLog{store.logURL()}.append({moved(fixture.root() + "/c/node_modules", trash + "/one", 5)});
    // Ten calls in a row are expected to end in a single change of states and of bytes.
    for (int i = 0; i < 10; ++i)
        model.history().refreshTrashStates();
    EXPECT_EQ(states.count(), 0) << "handed over later, never on the caller's turn";
    ASSERT_TRUE(waitForHistory(model));
    EXPECT_EQ(model.history().history().size(), 2u);
    // Newest first, so the removed folder "two" is the first entry. Its 20 bytes leave the total
    // of 30, and 10 remain.
    EXPECT_EQ(AppModelTestAccess::historyStates(model), (std::vector<State>{State::notInTrash, State::inTrash}));
    EXPECT_EQ(model.history().bytesInTrash(), 10);
    EXPECT_EQ(history.count(), 0);
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(bytes.count(), 1);
}
