// The Cleanup History window with a long cleanup log. First the rebuild of its rows alone, as the window does it on
// every change (rows from the records and the states the model found, their texts kept in its row cache, the filter,
// the grouping by cleanup, the sort and the table model's update), and the look at the Trash that the model's history
// thread takes for them (one lstat per record). Then a real `HistoryView` on the offscreen platform over a real model,
// with every event the GUI thread handles timed (QApplication::notify): the longest single block of the GUI thread,
// median of the runs, for an application activation (the log unchanged, and 25 lines appended by a cleanup), a
// selection, a keystroke in the search field, an item put back from the Trash, and a burst of 400 items moved into the
// Trash by another thread over two seconds with the window open (with the rebuilds of the window during it and the
// ticks a 16 ms timer missed). Half of the records are in a temporary Trash. Beside each longest block, in brackets,
// the CPU time the GUI thread spent in it, which other work on the machine does not stretch. --only times just the
// named window actions (activation, appended, selection, keystroke, putback, burst; comma-separated) and skips the
// rows-alone figures, for a profile of one of them. Not a test.
//   history-bench [--records N] [--runs N] [--only ACTION,...]

#include "app/history/HistoryRows.h"
#include "app/history/HistoryTreeModel.h"
#include "app/history/HistoryView.h"
#include "app/model/AppModel.h"
#include "app/model/AppModelServices.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/ui/WindowRouter.h"
#include "bench/TimedActions.h"
#include "core/base/FileStat.h"
#include "core/store/CleanupLog.h"
#include "core/store/CleanupRecord.h"
#include "tests/app/model/AppModelTestAccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <vector>

using namespace quarnel;

namespace
{

using bench::onlyActions;
using bench::perfControl;
using bench::wanted;

using Clock = std::chrono::steady_clock;

const char *names[] = {"node_modules", "target", ".venv", "build", "DerivedData"};

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The CPU time this thread has used.
Clock::duration threadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

/// Times every event the GUI thread delivers at the outermost level and keeps the longest.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const Clock::time_point start = Clock::now();
        const Clock::duration cpu = threadCpu();
        const bool handled = QApplication::notify(receiver, event);
        note(Clock::now() - start, threadCpu() - cpu);
        --m_depth;
        return handled;
    }

    /// Keeps a block when it is the longest so far, with the CPU time the thread spent in it.
    void note(Clock::duration wall, Clock::duration cpu)
    {
        if (wall > longest) {
            longest = wall;
            longestCpu = cpu;
        }
    }

    Clock::duration longest{};
    Clock::duration longestCpu{};

private:
    int m_depth = 0;
};

TimedApplication *application = nullptr;

/// The longest block of the GUI thread in an action: its wall time and the CPU time the thread spent in it.
struct Block {
    double wall = 0;
    double cpu = 0;
};

/// Runs `call` on the GUI thread as one block, then the event loop until `done` holds (at most `limit`), and returns
/// the longest block of the GUI thread in all that. `action` names it for --only and a profile (empty: setup).
template <typename Call, typename Done>
Block longestBlock(Call &&call,
    Done &&done,
    const std::string &action = {},
    std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const bool profiled = !action.empty() && wanted(action);
    application->longest = {};
    application->longestCpu = {};
    const Clock::time_point start = Clock::now();
    const Clock::duration cpu = threadCpu();
    if (profiled)
        perfControl("enable\n");
    call();
    application->note(Clock::now() - start, threadCpu() - cpu);
    const Clock::time_point until = Clock::now() + limit;
    while (!done() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What the loop still has queued for this change.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (profiled)
        perfControl("disable\n", action.c_str());
    return Block{milliseconds(application->longest), milliseconds(application->longestCpu)};
}

// The block of median wall time, with its own CPU time.
Block median(std::vector<Block> blocks)
{
    if (blocks.empty())
        return {};
    std::ranges::sort(blocks, {}, &Block::wall);
    return blocks[blocks.size() / 2];
}

CleanupLogEntry entryAt(int i, const std::string &trashFiles)
{
    const std::string project =
        "/home/developer/dev/client-" + std::to_string(i / 25 % 300) + "/service-" + std::to_string(i % 25);
    CleanupLogEntry entry;
    entry.date = Date::fromSecondsSince1970(1700000000 + (i / 25) * 3600.0 + (i % 25) * 2.0);
    entry.originalPath = project + "/" + names[i % 5];
    entry.trashPath = trashFiles + "/" + names[i % 5] + "." + std::to_string(i);
    entry.bytes = 1048576ll * (i % 900 + 1);
    entry.ruleID = "node.node_modules";
    entry.projectPath = project;
    entry.cleanupID = "run-" + std::to_string(i / 25);
    if (i % 2 == 0) {
        ::mkdir(entry.trashPath->c_str(), 0700);
        if (const auto status = FileStat::lstat(*entry.trashPath))
            entry.fileID = status->fileID;
    }
    return entry;
}

// Cleanup runs of 25 items; every other Trash path made in `trashFiles`.
std::vector<CleanupLogEntry> makeLog(int count, const std::string &trashFiles)
{
    std::vector<CleanupLogEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.push_back(entryAt(i, trashFiles));
    return entries;
}

double rebuildMilliseconds(const std::shared_ptr<const std::vector<CleanupRecord>> &history,
    const std::vector<CleanupRecord::State> &states,
    HistoryViewState &state,
    HistoryRowCache &cache,
    HistoryTreeModel &model)
{
    const auto start = Clock::now();
    // As the window builds them: the item rows through its cache, which keeps their texts from one build to the next.
    std::vector<HistoryRow> itemRows = cache.itemRows(history, states);
    model.setRows(state.displayedRows(std::move(itemRows), cache), Date::now(), history);
    return milliseconds(Clock::now() - start);
}

// What the model's history thread spends per look at the Trash: one lstat per record.
double lstatMilliseconds(const std::vector<CleanupRecord> &history)
{
    const auto start = Clock::now();
    int found = 0;
    for (const CleanupRecord &record : history)
        found += record.state() == CleanupRecord::State::inTrash;
    if (found < 0)
        std::abort();
    return milliseconds(Clock::now() - start);
}

struct WindowFigures {
    Block activation;
    Block activationAppended;
    Block selection;
    Block keystroke;
    Block trashChange;
    Block burst;
    double burstRebuilds = 0;
    double burstTimerTicks = 0;
};

WindowFigures measureWindow(int records, int runs, const std::string &folder)
{
    const std::string trashFiles = folder + "/data/Trash/files";
    std::filesystem::create_directories(trashFiles);
    SettingsStore store{folder + "/data/Quarnel"};
    std::filesystem::create_directories(store.directory);
    CleanupLog log{store.logURL()};
    log.append(makeLog(records, trashFiles));

    AppModelServices services;
    services.saveLastScanInBackground = false;
    AppModel model(store, services);
    WindowRouter router;
    HistoryView view(model.history(), model.cleanup(), model.problemReport(), model.desktop(), router, nullptr);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
    const auto settled = [&] {
        return !AppModelTestAccess::isHistoryPending(model);
    };
    longestBlock([] {}, settled);

    // Each rebuild of the window reaches its table model as one top-level change, one move or one reset.
    HistoryTreeModel *rows = view.treeModel();
    int rebuildCount = 0;
    QObject::connect(rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex &topLeft) {
        rebuildCount += topLeft.parent().isValid() ? 0 : 1;
    });
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, [&] {
        ++rebuildCount;
    });
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] {
        ++rebuildCount;
    });

    WindowFigures figures;
    std::vector<Block> activation, appended, selection, keystroke, trash, burst;
    std::vector<double> burstRebuilds, burstTicks;
    int next = records;
    for (int run = 0; run < runs; ++run) {
        if (wanted("activation"))
            activation.push_back(longestBlock(
                [&] {
                    model.history().handleAppActivation();
                },
                settled,
                "activation"));

        std::vector<CleanupLogEntry> cleanup;
        for (int i = 0; i < 25; ++i)
            cleanup.push_back(entryAt(next++, trashFiles));
        log.append(cleanup);
        const Block afterAppend = longestBlock(
            [&] {
                model.history().handleAppActivation();
            },
            settled,
            "appended");
        if (wanted("appended"))
            appended.push_back(afterAppend);

        const std::string id = model.history().history()[static_cast<std::size_t>(run * 7 % records)].id;
        if (wanted("selection"))
            selection.push_back(longestBlock(
                [&] {
                    view.setSelection({id});
                },
                [] {
                    return true;
                },
                "selection"));

        auto *search = view.findChild<QLineEdit *>(QStringLiteral("historySearch"));
        if (wanted("keystroke")) {
            keystroke.push_back(longestBlock(
                [&] {
                    QTest::keyClick(search, run % 2 == 0 ? Qt::Key_S : Qt::Key_Backspace);
                },
                [] {
                    return true;
                },
                "keystroke"));
            if (run % 2 == 0)
                QTest::keyClick(search, Qt::Key_Backspace);
            QCoreApplication::processEvents();
        }

        // One item put back by the desktop: the watcher, the model's look at the Trash, the window's rebuild.
        if (!wanted("putback") && !wanted("burst"))
            continue;
        const CleanupRecord *inTrash = nullptr;
        for (std::size_t i = 0; i < model.history().history().size() && !inTrash; ++i) {
            if (AppModelTestAccess::historyStates(model)[i] == CleanupRecord::State::inTrash)
                inTrash = &model.history().history()[i];
        }
        const std::string trashed = *inTrash->entry.trashPath;
        const std::int64_t bytesBefore = model.history().bytesInTrash();
        const Block putBack = longestBlock(
            [&] {
                std::filesystem::rename(trashed, folder + "/put-back");
            },
            [&] {
                return model.history().bytesInTrash() != bytesBefore && !AppModelTestAccess::isHistoryPending(model);
            },
            "putback");
        if (wanted("putback"))
            trash.push_back(putBack);
        std::filesystem::rename(folder + "/put-back", trashed);
        longestBlock(
            [&] {
                model.history().refreshTrashStates();
            },
            settled);

        // 400 items moved into the Trash by someone else over two seconds, the window open; a 16 ms timer runs.
        if (!wanted("burst"))
            continue;
        const int before = rebuildCount;
        int ticks = 0;
        QTimer timer;
        timer.setInterval(16);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
        });
        std::atomic<bool> finished = false;
        const std::string source = folder + "/burst-" + std::to_string(run);
        std::filesystem::create_directories(source);
        for (int i = 0; i < 400; ++i)
            std::filesystem::create_directory(source + "/item-" + std::to_string(i));
        QElapsedTimer elapsed;
        std::thread mover;
        burst.push_back(longestBlock(
            [&] {
                timer.start();
                elapsed.start();
                mover = std::thread([&] {
                    for (int i = 0; i < 400; ++i) {
                        std::filesystem::rename(source + "/item-" + std::to_string(i),
                            trashFiles + "/burst-" + std::to_string(run) + "-" + std::to_string(i));
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    finished = true;
                });
            },
            [&] {
                return finished.load() && elapsed.elapsed() > 2600 && !AppModelTestAccess::isHistoryPending(model);
            },
            "burst",
            std::chrono::milliseconds(20000)));
        mover.join();
        timer.stop();
        burstRebuilds.push_back(rebuildCount - before);
        // The ticks that fell due but did not fire: the timer's misses while the window worked.
        const double due = static_cast<double>(elapsed.elapsed()) / 16.0;
        burstTicks.push_back(std::max(0.0, due - ticks));
    }
    figures.activation = median(activation);
    figures.activationAppended = median(appended);
    figures.selection = median(selection);
    figures.keystroke = median(keystroke);
    figures.trashChange = median(trash);
    figures.burst = median(burst);
    figures.burstRebuilds = median(burstRebuilds);
    figures.burstTimerTicks = median(burstTicks);
    return figures;
}

std::string makeFolder()
{
    const char *temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/quarnel-history-bench.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("history-bench: mkdtemp");
        std::exit(1);
    }
    return pattern;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<int> sizes;
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc)
            sizes.push_back(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            bench::onlyTime(argv[++i]);
        }
    }
    if (sizes.empty())
        sizes = {5000, 20000};
    if (runs < 1 || std::ranges::any_of(sizes, [](int size) {
            return size < 100;
        })) {
        std::fprintf(stderr, "usage: history-bench [--records N]... [--runs N] [--only ACTION,...]\n");
        return 2;
    }

    // The Trash and the store live in a temporary folder: the model reads both from the environment.
    const std::string root = makeFolder();
    qputenv("HOME", QByteArray::fromStdString(root));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "/data"));
    TimedApplication app(argc, argv);
    application = &app;

    for (const int records : sizes) {
        const std::string folder = root + "/" + std::to_string(records);
        std::filesystem::create_directories(folder + "/rows");
        const auto history =
            std::make_shared<const std::vector<CleanupRecord>>(CleanupLog::records(makeLog(records, folder + "/rows")));
        std::vector<CleanupRecord::State> states;
        for (const CleanupRecord &record : *history)
            states.push_back(record.state());

        const auto measure = [&](HistorySortOrder order) {
            HistoryViewState state;
            state.sortOrder = std::move(order);
            HistoryTreeModel model;
            HistoryRowCache cache;
            rebuildMilliseconds(history, states, state, cache, model); // the first build fills the model and cache
            std::vector<double> times;
            for (int run = 0; run < runs; ++run)
                times.push_back(rebuildMilliseconds(history, states, state, cache, model));
            return median(times);
        };
        const bool rowsAlone = onlyActions.empty();
        const double byDate = rowsAlone ? measure(defaultHistorySortOrder()) : 0;
        const double byItem =
            rowsAlone ? measure({{HistorySortField::item, false}, {HistorySortField::date, true}}) : 0;
        std::vector<double> statTimes;
        for (int run = 0; rowsAlone && run < runs; ++run)
            statTimes.push_back(lstatMilliseconds(*history));

        // The window's own figures: a fresh HOME for each size, so its Trash holds only its records.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder + "/data"));
        const WindowFigures window = measureWindow(records, runs, folder);

        const double budget = records <= 5000 ? 16 : 50;
        std::printf("%d records, medians of %d (budget %.0f ms per block):\n", records, runs, budget);
        std::printf("  rows rebuilt alone: newest first %.1f ms, by item %.1f ms; the model's look at the Trash "
                    "(history thread): %.1f ms\n",
            byDate,
            byItem,
            median(statTimes));
        std::printf(
            "  longest GUI-thread block (in brackets its CPU time): activation %.1f ms (%.1f), activation after "
            "25 lines appended %.1f ms (%.1f), selection %.1f ms (%.1f), keystroke %.1f ms (%.1f), item put "
            "back %.1f ms (%.1f), burst of 400 into the Trash %.1f ms (%.1f; %.0f rebuilds, %.0f of the "
            "16 ms timer's ticks missed)\n",
            window.activation.wall,
            window.activation.cpu,
            window.activationAppended.wall,
            window.activationAppended.cpu,
            window.selection.wall,
            window.selection.cpu,
            window.keystroke.wall,
            window.keystroke.cpu,
            window.trashChange.wall,
            window.trashChange.cpu,
            window.burst.wall,
            window.burst.cpu,
            window.burstRebuilds,
            window.burstTimerTicks);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(root);
    return 0;
}
