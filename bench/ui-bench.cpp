// Times the main window on large scans: builds the model from a last-scan.json of N projects in a temporary home,
// opens a real MainView on the offscreen platform and measures, as medians over several runs, one full refresh after
// a batch of scan results, one keystroke in the filter field, a column sort and a check click, each until the window
// has repainted, and a progress tick of the scan the same way. With a cleanup log of as many lines as projects (half
// of the items still in the Trash), an application activation: the longest single block of the GUI thread from the
// call until the model handed over its new look at the log and the Trash and the window redrew. Also reports the
// resident memory the window adds to that of the model alone, and the start-up as the application makes it: the time
// until the window has shown (the last scan read in the background), then the longest single block of the GUI thread
// until the last scan has been handed over and the window has refreshed. Prints the figures; not a test.
// Beside the batch's window share are printed the CPU time the GUI thread spent in it, which other work on the machine
// does not stretch, and its longest single block (each view refreshes in an event of its own), by wall and by CPU time.
// Keystrokes, sorts and checks also give the GUI thread's CPU time in them and their longest single block, by wall
// and by CPU time, and the first sort by name on its own.
// --only times just the named actions (batch, progress, keystroke, sort, check, activation, startup; comma-separated),
// for a profile of one of them.
//   ui-bench [--runs N] [--only ACTION,...] [COUNT...]      (default: 5000 20000)

#include "app/main/MainView.h"
#include "app/main/ProjectTableView.h"
#include "app/model/AppModel.h"
#include "app/model/AppModelServices.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScanSource.h"
#include "app/model/ScansModel.h"
#include "app/model/Workspace.h"
#include "bench/TimedActions.h"
#include "core/base/PathUtil.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestAccess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace quarnel;

namespace
{

using bench::onlyActions;
using bench::perfControl;
using bench::wanted;

// A scan whose events the benchmark hands over one at a time.
class FedScan
{
public:
    void send(ScanEvent event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
    }

    // Waits until the consumer took every event and waits for the next one.
    void waitUntilTaken()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] {
            return (m_waiting && m_events.empty()) || m_cancelled;
        });
    }

    std::optional<ScanEvent> next()
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] {
            return !m_events.empty() || m_cancelled;
        });
        m_waiting = false;
        if (m_cancelled)
            return std::nullopt;
        ScanEvent event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }

    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ScanEvent> m_events;
    bool m_waiting = false;
    bool m_cancelled = false;
};

class FedSource final : public ScanSource
{
public:
    explicit FedSource(std::shared_ptr<FedScan> scan)
        : m_scan(std::move(scan))
    {
    }

    ~FedSource() override { m_scan->cancel(); }

    std::optional<ScanEvent> next() override { return m_scan->next(); }

    std::optional<std::string> error() const override { return std::nullopt; }

    void cancel() override { m_scan->cancel(); }

private:
    std::shared_ptr<FedScan> m_scan;
};

constexpr const char *ruleIDs[] = {"node.node_modules", "rust.target", "python.dotvenv", "gradle.build"};
constexpr const char *artifactNames[] = {"node_modules", "target", ".venv", "build"};
constexpr Ecosystem ecosystems[] = {Ecosystem::node, Ecosystem::rust, Ecosystem::python, Ecosystem::jvm};

std::vector<Project> makeProjects(const std::string &root, int count, Date now)
{
    std::vector<Project> projects;
    projects.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Project project;
        project.scanRoot = root;
        project.path = root + "/client-" + std::to_string(i / 40) + "/service-" + std::to_string(i);
        const int kind = i % 4;
        project.ecosystems = {ecosystems[kind]};
        if (i % 7 == 0)
            project.ecosystems.insert(Ecosystem::node);
        project.isGitRepository = true;
        project.lastGitActivity = now.addingSeconds(-86400.0 * (i % 90));
        project.lastModified = project.lastGitActivity;
        project.sourceBytes = 4096 * (i % 300 + 1);
        for (int a = 0; a <= i % 3; ++a) {
            const int rule = (kind + a) % 4;
            Artifact artifact;
            artifact.path = project.path + "/" + artifactNames[rule];
            artifact.ruleID = ruleIDs[rule];
            artifact.markerDir = project.path;
            artifact.fileID = FileID{2049, static_cast<std::uint64_t>(i * 4 + a + 1)};
            artifact.size = ArtifactSize{1048576ll * (i % 500 + 1), i % 11 == 0 ? 4096 : 0, 1000};
            project.artifacts.push_back(std::move(artifact));
        }
        std::ranges::sort(project.artifacts, {}, &Artifact::path);
        projects.push_back(std::move(project));
    }
    return projects;
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The CPU time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Lets the window finish what the change scheduled: the coalesced refreshes, then the repaint. `flushed`, when given,
// receives how long the direct flush of the refreshes still pending took, and `flushedCpu` the GUI thread's CPU time
// in it.
void settle(MainView &view, double *flushed = nullptr, double *flushedCpu = nullptr)
{
    QCoreApplication::processEvents();
    QElapsedTimer flush;
    flush.start();
    const double cpu = threadCpuMs();
    view.flushRefresh();
    if (flushed)
        *flushed = static_cast<double>(flush.nsecsElapsed()) / 1e6;
    if (flushedCpu)
        *flushedCpu = threadCpuMs() - cpu;
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

template <typename Action>
double timeMs(MainView &view, Action action, double *flushed = nullptr, double *flushedCpu = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    action();
    settle(view, flushed, flushedCpu);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The inspector's project view needs a desktop; nothing here opens anything.
class QuietWorkspace : public Workspace
{
public:
    void hasApplicationToOpen(const QUrl &, std::function<void(bool)> answer) override { answer(false); }

    bool openURL(const QUrl &) override { return false; }

    bool hasTerminal() override { return false; }

    void openInTerminal(const QString &) override { }

    void selectInFileManager(const QStringList &) override { }

    void showInTrash(const QStringList &) override { }
};

// The longest block of the GUI thread from `action` until `done` holds: the action, then each turn of the loop.
template <typename Action, typename Done>
double longestBlockMs(MainView &view, Action action, Done done)
{
    QElapsedTimer timer;
    timer.start();
    action();
    double longest = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QElapsedTimer limit;
    limit.start();
    while (limit.elapsed() < 10000) {
        const bool finished = done();
        timer.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        view.flushRefresh();
        longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (finished)
            break;
    }
    return longest;
}

// A log of `count` lines in cleanups of 25; every other item is made in the Trash.
void writeLog(const SettingsStore &store, const std::string &trashFiles, int count)
{
    std::filesystem::create_directories(trashFiles);
    std::vector<CleanupLogEntry> entries;
    for (int i = 0; i < count; ++i) {
        CleanupLogEntry entry;
        entry.date = Date::fromSecondsSince1970(1700000000 + i * 2.0);
        entry.originalPath = "/home/developer/dev/client-" + std::to_string(i / 25) + "/node_modules";
        entry.trashPath = trashFiles + "/node_modules." + std::to_string(i);
        entry.bytes = 1048576ll * (i % 900 + 1);
        entry.ruleID = "node.node_modules";
        entry.cleanupID = "run-" + std::to_string(i / 25);
        if (i % 2 == 0)
            std::filesystem::create_directory(*entry.trashPath);
        entries.push_back(std::move(entry));
    }
    CleanupLog{store.logURL()}.append(entries);
}

// Times every event the GUI thread delivers while `timing` is set and keeps the longest.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing)
            return QApplication::notify(receiver, event);
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        longestCpu = std::max(longestCpu, threadCpuMs() - cpu);
        return handled;
    }

    bool timing = false;
    double longest = 0;
    /// The most CPU time of the GUI thread in one event: the longest block as other work on the machine leaves it.
    double longestCpu = 0;
};

TimedApplication *application = nullptr;

/// One user action timed until the window has repainted: the whole of it, and its longest single block of the GUI
/// thread (the action's own call, one event, or the direct flush of the refreshes), by wall and by CPU time.
struct ActionTime {
    double total = 0;
    /// The GUI thread's CPU time in `total`.
    double totalCpu = 0;
    double longest = 0;
    double longestCpu = 0;
};

// Runs the event loop for `ms` milliseconds, as between a user's actions.
void idle(int ms)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Each figure's own median.
ActionTime medianTime(const std::vector<ActionTime> &times)
{
    const auto of = [&](double ActionTime::*field) {
        std::vector<double> values;
        for (const ActionTime &time : times)
            values.push_back(time.*field);
        return median(values);
    };
    return ActionTime{
        of(&ActionTime::total), of(&ActionTime::totalCpu), of(&ActionTime::longest), of(&ActionTime::longestCpu)};
}

template <typename Action>
ActionTime timeAction(MainView &view, const char *name, Action action)
{
    ActionTime time;
    perfControl("enable\n");
    application->longest = 0;
    application->longestCpu = 0;
    application->timing = true;
    QElapsedTimer call;
    call.start();
    const double callCpu = threadCpuMs();
    double flushed = 0;
    double flushedCpu = 0;
    time.total = timeMs(
        view,
        [&] {
            action();
            time.longest = static_cast<double>(call.nsecsElapsed()) / 1e6;
            time.longestCpu = threadCpuMs() - callCpu;
        },
        &flushed,
        &flushedCpu);
    application->timing = false;
    time.totalCpu = threadCpuMs() - callCpu;
    perfControl("disable\n", name);
    time.longest = std::max({time.longest, application->longest, flushed});
    time.longestCpu = std::max({time.longestCpu, application->longestCpu, flushedCpu});
    return time;
}

struct Startup {
    /// From the model's construction until the window has shown and painted.
    double shown = 0;
    /// The longest block after that, until the last scan is handed over and the window has refreshed.
    double handOver = 0;
    /// From the model's construction until the last scan is in place.
    double loaded = 0;
};

// The start as the application makes it, on the last-scan.json in `store`.
Startup startUp(const SettingsStore &store, const AppModelServices &services, std::size_t expected)
{
    AppModelServices background = services;
    background.loadLastScanInBackground = true;
    Startup startup;
    QElapsedTimer sinceStart;
    sinceStart.start();
    AppModel model(store, background);
    QuietWorkspace workspace;
    MainView::Services viewServices;
    viewServices.inspector = MainView::InspectorFactories::standard(workspace);
    MainView view(model, std::move(viewServices));
    view.resize(1710, 956);
    view.show();
    settle(view);
    startup.shown = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
    application->longest = 0;
    application->timing = true;
    while (model.scans().isLoadingLastScan())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    startup.loaded = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
    settle(view);
    application->timing = false;
    startup.handOver = application->longest;
    if (AppModelTestAccess::projects(model).size() != expected) {
        std::fprintf(stderr,
            "ui-bench: the start-up loaded %zu projects, not %zu\n",
            AppModelTestAccess::projects(model).size(),
            expected);
        std::exit(1);
    }
    model.scans().cancelScan(); // the automatic scan, if the last one was due
    return startup;
}

struct Figures {
    Startup startup;
    double progress;
    double activation;
    double batch;
    /// The window's share of `batch`: its refresh and repaint after the model applied the results.
    double batchWindow;
    /// The GUI thread's CPU time in `batchWindow`.
    double batchWindowCpu;
    /// The longest single block of the GUI thread in `batchWindow` (one event, or the direct flush of the refreshes).
    double batchLongest;
    /// The same by the GUI thread's CPU time.
    double batchLongestCpu;
    ActionTime keystroke;
    ActionTime sort;
    /// The first of `sort`, by name, which makes the names' collation order.
    ActionTime firstNameSort;
    ActionTime check;
    double modelMiB;
    double windowMiB;
};

Figures run(int count, int runs)
{
    const std::string home = std::filesystem::temp_directory_path().string() + "/quarnel-ui-bench-"
        + std::to_string(getpid()) + "-" + std::to_string(count);
    const std::string root = home + "/dev/projects";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(home + "/state");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);

    const Date now = Date::now();
    SettingsStore store{home + "/state"};
    AppSettings settings;
    settings.scanRoots = {ScanRoot{root, std::nullopt}};
    store.save(settings);
    store.saveCachedScan(SettingsStore::CachedScan{now.addingSeconds(-60), makeProjects(root, count, now)});
    writeLog(store, home + "/.local/share/Trash/files", count);

    std::shared_ptr<FedScan> scan;
    auto steady = std::chrono::steady_clock::now();
    AppModelServices services;
    services.steadyNow = [&steady] {
        return steady;
    };
    services.makeScan = [&scan](ScanConfiguration) -> std::unique_ptr<ScanSource> {
        scan = std::make_shared<FedScan>();
        return std::make_unique<FedSource>(scan);
    };

    Figures figures{};
    const double before = residentMiB();
    {
        AppModel model(store, services);
        const double withModel = residentMiB();
        // The window as the application builds it, with its inspector column open.
        QuietWorkspace workspace;
        MainView::Services viewServices;
        viewServices.inspector = MainView::InspectorFactories::standard(workspace);
        MainView view(model, std::move(viewServices));
        view.resize(1710, 956);
        view.show();
        settle(view);
        const double withView = residentMiB();
        figures.modelMiB = withModel - before;
        figures.windowMiB = withView - withModel;
        ProjectTableView *table = view.table();

        // A batch of results: a scan runs, and one sized project arrives and is applied.
        model.scans().startScan();
        settle(view);
        std::vector<Project> discovered = AppModelTestAccess::projects(model);
        scan->send(ScanEvent{ScanEvent::Discovered{discovered}});
        scan->waitUntilTaken();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        settle(view);
        std::vector<double> batch;
        std::vector<double> batchWindow;
        std::vector<double> batchWindowCpu;
        std::vector<double> batchLongest;
        std::vector<double> batchLongestCpu;
        for (int i = 0; wanted("batch") && i < runs; ++i) {
            Project sized = discovered[static_cast<std::size_t>(i * 13 % count)];
            sized.artifacts.front().size->reclaimableBytes += 4096 * (i + 1);
            steady += std::chrono::seconds(1);
            scan->send(ScanEvent{ScanEvent::Sized{sized}});
            scan->waitUntilTaken();
            QElapsedTimer apply;
            apply.start();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            const double applied = static_cast<double>(apply.nsecsElapsed()) / 1e6;
            const double cpu = threadCpuMs();
            perfControl("enable\n");
            application->longest = 0;
            application->longestCpu = 0;
            application->timing = true;
            double flushed = 0;
            double flushedCpu = 0;
            const double window = timeMs(
                view, [] {}, &flushed, &flushedCpu);
            application->timing = false;
            perfControl("disable\n", "batch");
            batchWindowCpu.push_back(threadCpuMs() - cpu);
            batchLongest.push_back(std::max(application->longest, flushed));
            batchLongestCpu.push_back(std::max(application->longestCpu, flushedCpu));
            batch.push_back(applied + window);
            batchWindow.push_back(window);
        }
        // Progress ticks: the model applies each (the interval has passed), and the window follows.
        std::vector<double> progress;
        for (int i = 0; wanted("progress") && i < runs; ++i) {
            steady += std::chrono::seconds(1);
            scan->send(ScanEvent{ScanProgress{ScanProgress::Sizing{i + 1, count}, count, count, discovered[0].path}});
            scan->waitUntilTaken();
            QElapsedTimer apply;
            apply.start();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            const double applied = static_cast<double>(apply.nsecsElapsed()) / 1e6;
            progress.push_back(applied + timeMs(view, [] {}));
        }
        figures.progress = median(progress);
        model.scans().cancelScan();
        settle(view);
        figures.batch = median(batch);
        figures.batchWindow = median(batchWindow);
        figures.batchWindowCpu = median(batchWindowCpu);
        figures.batchLongest = median(batchLongest);
        figures.batchLongestCpu = median(batchLongestCpu);

        // Keystrokes: type a letter that filters, then erase it.
        std::vector<ActionTime> keys;
        QLineEdit *field = view.searchField();
        field->setFocus();
        for (int i = 0; wanted("keystroke") && i < runs; ++i) {
            keys.push_back(timeAction(view, "keystroke", [field] {
                QTest::keyClick(field, Qt::Key_7);
            }));
            keys.push_back(timeAction(view, "keystroke", [field] {
                QTest::keyClick(field, Qt::Key_Backspace);
            }));
        }
        figures.keystroke = medianTime(keys);

        // Header clicks: by name, by size, by reclaimable, alternately, after the window has been idle as long as
        // a user takes to reach for the header (what it prepares while idle is ready then).
        idle(500);
        std::vector<ActionTime> sorts;
        const int columns[] = {ProjectTableModel::projectColumn,
            ProjectTableModel::sizeColumn,
            ProjectTableModel::statusColumn,
            ProjectTableModel::reclaimableColumn};
        for (int i = 0; wanted("sort") && i < runs; ++i) {
            for (int column : columns) {
                sorts.push_back(timeAction(view, "sort", [table, column] {
                    emit table->horizontalHeader()->sectionClicked(column);
                }));
            }
        }
        figures.sort = medianTime(sorts);
        if (!sorts.empty())
            figures.firstNameSort = sorts.front();

        // Check clicks on the first visible row: select, then deselect.
        std::vector<ActionTime> checks;
        for (int i = 0; wanted("check") && i < runs; ++i) {
            checks.push_back(timeAction(view, "check", [table] {
                table->toggleCheck(0);
            }));
            checks.push_back(timeAction(view, "check", [table] {
                table->toggleCheck(0);
            }));
        }
        figures.check = medianTime(checks);

        // Activations: one item put back from the Trash each time, so the model's look finds a change to hand over.
        std::vector<double> activations;
        for (int i = 0; wanted("activation") && i < runs; ++i) {
            const std::string item = home + "/.local/share/Trash/files/node_modules." + std::to_string(i * 2);
            std::filesystem::rename(item, item + "-restored");
            const std::int64_t bytes = model.history().bytesInTrash();
            activations.push_back(longestBlockMs(
                view,
                [&model] {
                    model.history().handleAppActivation();
                },
                [&model, bytes] {
                    return !AppModelTestAccess::isHistoryPending(model) && model.history().bytesInTrash() != bytes;
                }));
        }
        figures.activation = median(activations);
    }
    // Last, so that the memory figures above are those of one model and one window.
    {
        std::vector<Startup> startups;
        for (int i = 0; wanted("startup") && i < runs; ++i)
            startups.push_back(startUp(store, services, static_cast<std::size_t>(count)));
        const auto medianOf = [&](double Startup::*field) {
            std::vector<double> values;
            for (const Startup &startup : startups)
                values.push_back(startup.*field);
            return median(values);
        };
        figures.startup = Startup{medianOf(&Startup::shown), medianOf(&Startup::handOver), medianOf(&Startup::loaded)};
    }
    std::filesystem::remove_all(home);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 9;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--only" && i + 1 < argc) {
            bench::onlyTime(argv[++i]);
        } else
            counts.push_back(std::atoi(argument.c_str()));
    }
    if (counts.empty())
        counts = {5000, 20000};
    int qtArgc = 1;
    TimedApplication timedApplication(qtArgc, argv);
    application = &timedApplication;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    std::printf("projects  shown ms  hand-over ms  loaded ms  batch ms  (window ms)  (window CPU ms)  (window longest "
                "ms)  (window longest CPU ms)  "
                "progress ms  keystroke ms  sort ms  check ms  activation ms  model MiB  window MiB\n");
    std::vector<std::pair<int, Figures>> all;
    for (int count : counts) {
        const Figures f = run(count, runs);
        std::printf("%8d  %8.1f  %12.1f  %9.1f  %8.2f  %11.2f  %15.2f  %19.2f  %23.2f  %11.2f  %12.2f  %7.2f  %8.2f  "
                    "%13.2f  %9.1f  "
                    "%10.1f\n",
            count,
            f.startup.shown,
            f.startup.handOver,
            f.startup.loaded,
            f.batch,
            f.batchWindow,
            f.batchWindowCpu,
            f.batchLongest,
            f.batchLongestCpu,
            f.progress,
            f.keystroke.total,
            f.sort.total,
            f.check.total,
            f.activation,
            f.modelMiB,
            f.windowMiB);
        std::fflush(stdout);
        all.emplace_back(count, f);
    }
    std::printf("\nthe GUI thread's CPU ms in each action, then its longest single block, wall ms (CPU ms)\n"
                "projects  keystroke CPU  sort CPU  check CPU  keystroke longest  sort longest     check longest    "
                "first sort by name\n");
    for (const auto &[count, f] : all) {
        std::printf("%8d  %13.2f  %8.2f  %9.2f  %8.2f (%6.2f)  %6.2f (%6.2f)  %6.2f (%6.2f)  %6.2f (%6.2f)\n",
            count,
            f.keystroke.totalCpu,
            f.sort.totalCpu,
            f.check.totalCpu,
            f.keystroke.longest,
            f.keystroke.longestCpu,
            f.sort.longest,
            f.sort.longestCpu,
            f.check.longest,
            f.check.longestCpu,
            f.firstNameSort.longest,
            f.firstNameSort.longestCpu);
    }
    return 0;
}
