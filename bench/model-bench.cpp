// Times what the application model does on the GUI thread with many projects: a first scan and a re-scan of a
// generated tree with the real scanner, the start-up from the last-scan.json that scan wrote (as the application
// makes it, read on the loader's thread and handed over, and read in the constructor), a search keystroke,
// saving the last scan, a cleanup of 1,000 items into a Trash of its own, and ignoring projects and folders with
// 1,000 ignore entries. Every event the GUI thread handles is timed (QCoreApplication::notify), so "longest block"
// is the longest single stretch in which a window could not have redrawn. Beside them, the size of the last-scan.json
// the first scan wrote and the peak resident size while the store reads it back (above the resident size before the
// read, the projects read included). Not a test: scripts/bench runs it. --read FILE only reads FILE that way, R
// times (default 1), and gives the highest peak and the median time of a read; bench/make-last-scan writes files of
// generated projects for it. --keep FOLDER keeps the last-scan.json of each size's first scan there, as
// FOLDER/last-scan-N.json.
//
//   model-bench [--projects N]... [--runs R] [--dir DIR] [--keep FOLDER]
//   model-bench [--runs R] --read FILE
//
// Defaults: 5000, 20000 and 40000 projects, 3 runs (medians are printed), DIR /var/tmp/quarnel-model-bench. The
// trees are kept in DIR/home and reused; each run gets a fresh settings folder and Trash. The process's HOME is set
// to DIR/home, so nothing outside DIR is touched.

#include "app/model/AppModel.h"
#include "app/model/AppModelServices.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "core/store/SettingsStore.h"
#include "tests/app/model/AppModelTestAccess.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace quarnel;

namespace
{

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// The CPU time the calling thread has used: unlike the wall time, it leaves out the time other processes held the
/// core.
Clock::duration threadCPUTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

/// The longest block so far: its wall time, and the CPU time of the longest block by CPU time.
struct Block {
    Clock::duration wall{};
    Clock::duration cpu{};

    void add(Clock::duration wallTime, Clock::duration cpuTime)
    {
        wall = std::max(wall, wallTime);
        cpu = std::max(cpu, cpuTime);
    }
};

/// Times every event the GUI thread delivers and keeps the longest.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const Clock::time_point start = Clock::now();
        const Clock::duration cpuStart = threadCPUTime();
        const QEvent::Type type = event->type();
        const bool handled = QCoreApplication::notify(receiver, event);
        const Clock::duration took = Clock::now() - start;
        const Clock::duration cpu = threadCPUTime() - cpuStart;
        longest.add(took, cpu);
        if (trace && took > std::chrono::milliseconds(8)) {
            std::fprintf(stderr,
                "model-bench: event %d took %.1f ms (%.1f ms CPU)\n",
                static_cast<int>(type),
                milliseconds(took),
                milliseconds(cpu));
        }
        return handled;
    }

    Block longest;
    /// MODEL_BENCH_TRACE set: every block above 8 ms is printed.
    bool trace = std::getenv("MODEL_BENCH_TRACE") != nullptr;
};

TimedApplication *application = nullptr;

/// Runs `call` on the GUI thread and counts it as one block.
template <typename Call>
Block timed(Call &&call)
{
    const Clock::time_point start = Clock::now();
    const Clock::duration cpuStart = threadCPUTime();
    call();
    const Block block{Clock::now() - start, threadCPUTime() - cpuStart};
    application->longest.add(block.wall, block.cpu);
    if (application->trace && block.wall > std::chrono::milliseconds(8)) {
        std::fprintf(stderr,
            "model-bench: a call took %.1f ms (%.1f ms CPU)\n",
            milliseconds(block.wall),
            milliseconds(block.cpu));
    }
    return block;
}

/// Handles events until `done` holds.
template <typename Done>
void runUntil(Done &&done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void writeFile(const std::filesystem::path &path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Built by appending: GCC 12 warns wrongly about `"literal" + std::to_string(…)`.
std::string numbered(std::string_view prefix, int number)
{
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

std::string projectName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "p%06d", index);
    return name;
}

void writeNodeModules(const std::filesystem::path &folder)
{
    writeFile(folder / "left-pad" / "package.json", "{\"name\": \"left-pad\"}\n");
    writeFile(folder / "left-pad" / "index.js", "module.exports = 2;\n");
}

/// `count` projects in folders of 100: every one a node project with a `node_modules`, every third also a Rust
/// project with a `target`. Made once; a stamp file says that the tree is complete.
std::filesystem::path ensureTree(const std::filesystem::path &home, int count)
{
    const std::filesystem::path tree = home / numbered("tree-", count);
    const std::filesystem::path stamp = tree / ".complete-2";
    if (std::filesystem::exists(stamp))
        return tree;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path project = tree / numbered("g", i / 100) / projectName(i);
        writeFile(project / "package.json", "{\"name\": \"" + projectName(i) + "\"}\n");
        writeFile(project / "index.js", "module.exports = 1;\n");
        writeNodeModules(project / "node_modules");
        if (i % 3 == 0) {
            writeFile(project / "Cargo.toml", "[package]\nname = \"x\"\n");
            writeFile(project / "target" / "CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
            writeFile(project / "target" / "debug" / "build.log", "built\n");
        }
    }
    writeFile(stamp, "");
    return tree;
}

/// A field of /proc/self/status given in kB (VmRSS, VmHWM), in bytes.
std::size_t statusBytes(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return static_cast<std::size_t>(std::strtoull(line.c_str() + field.size() + 1, nullptr, 10)) * 1024;
    }
    return 0;
}

struct ReadPeak {
    std::size_t fileBytes = 0;
    std::size_t peakBytes = 0;
    std::size_t projects = 0;
    Block time;
};

/// Reads last-scan.json through `store` as the loader does, the peak resident size it took and the time.
ReadPeak readLastScan(const SettingsStore &store)
{
    ReadPeak figures;
    figures.fileBytes = std::filesystem::file_size(store.lastScanURL());
    malloc_trim(0);
    // "5" resets the peak (VmHWM) to the resident size now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = statusBytes("VmRSS");
    {
        const Clock::time_point start = Clock::now();
        const Clock::duration cpuStart = threadCPUTime();
        const std::optional<SettingsStore::CachedScan> scan = store.loadCachedScan();
        figures.time = Block{Clock::now() - start, threadCPUTime() - cpuStart};
        figures.peakBytes = statusBytes("VmHWM") - std::min(before, statusBytes("VmHWM"));
        figures.projects = scan ? scan->projects.size() : 0;
    }
    return figures;
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Figures {
    Block firstScanBlock;
    Block rescanBlock;
    Block startupLoad;
    Block backgroundConstructor;
    Block backgroundHandOver;
    double backgroundLoadedMs = 0;
    Block startupRescanBlock;
    Block searchKeystroke; // the median
    Block searchKeystrokeWorst;
    Block persist;
    Block cleanupBlock;
    Block ignoreProject;
    Block ignoreFolders;
    double bytesPerProject = 0;
    double firstScanSeconds = 0;
    ReadPeak read;
};

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    if (values.empty())
        return 0;
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void scanAndWait(AppModel &model)
{
    application->longest = Block{};
    timed([&] {
        model.scans().startScan();
    });
    runUntil([&] {
        return model.scans().scanState().isIdle();
    });
}

void stage(const char *name)
{
    std::fprintf(stderr, "model-bench: %s\n", name);
}

Figures runOnce(
    const std::filesystem::path &home, const std::filesystem::path &tree, int count, const std::filesystem::path &keep)
{
    Figures figures;
    const std::filesystem::path data = home / ".local" / "share";
    std::filesystem::remove_all(data);
    const SettingsStore store{(data / "Quarnel").string()};
    AppSettings settings;
    settings.scanRoots.push_back(ScanRoot{tree.string(), std::nullopt});
    store.save(settings);

    stage("first scan");
    // First scan, from nothing; the memory the model keeps afterwards.
    const std::size_t heapBefore = heapInUse();
    {
        AppModel model(store);
        const Clock::time_point start = Clock::now();
        scanAndWait(model);
        figures.firstScanSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.firstScanBlock = application->longest;
        if (AppModelTestAccess::projects(model).size() != static_cast<std::size_t>(count)) {
            std::fprintf(stderr,
                "model-bench: the scan found %zu projects, not %d\n",
                AppModelTestAccess::projects(model).size(),
                count);
            std::exit(1);
        }
        AppModelTestAccess::waitForLastScanSave(model);
        QCoreApplication::processEvents(); // its news
        figures.bytesPerProject = (static_cast<double>(heapInUse()) - static_cast<double>(heapBefore)) / count;

        stage("re-scan");
        // A re-scan in the same run.
        scanAndWait(model);
        figures.rescanBlock = application->longest;
    }

    if (!keep.empty()) {
        std::filesystem::create_directories(keep);
        std::filesystem::copy_file(store.lastScanURL(),
            keep / (numbered("last-scan-", count) + ".json"),
            std::filesystem::copy_options::overwrite_existing);
    }

    stage("reading the last scan");
    figures.read = readLastScan(store);
    if (figures.read.projects != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "model-bench: the store read %zu projects, not %d\n", figures.read.projects, count);
        std::exit(1);
    }

    stage("start-up");
    // The start as the application makes it: the constructor returns at once, the last scan is read on the loader's
    // thread and handed over through the event loop.
    {
        AppModelServices background;
        background.loadLastScanInBackground = true;
        const Clock::time_point start = Clock::now();
        std::unique_ptr<AppModel> loading;
        figures.backgroundConstructor = timed([&] {
            loading = std::make_unique<AppModel>(store, background);
        });
        application->longest = Block{};
        runUntil([&] {
            return !loading->scans().isLoadingLastScan();
        });
        figures.backgroundLoadedMs = milliseconds(Clock::now() - start);
        figures.backgroundHandOver = application->longest;
        if (AppModelTestAccess::projects(*loading).size() != static_cast<std::size_t>(count)) {
            std::fprintf(stderr,
                "model-bench: the loader gave %zu projects, not %d\n",
                AppModelTestAccess::projects(*loading).size(),
                count);
            std::exit(1);
        }
    }

    // The next start reading last-scan.json in the constructor, as tests do, and a re-scan from it.
    std::unique_ptr<AppModel> model;
    figures.startupLoad = timed([&] {
        model = std::make_unique<AppModel>(store);
    });
    if (AppModelTestAccess::projects(*model).size() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr,
            "model-bench: last-scan.json gave %zu projects, not %d\n",
            AppModelTestAccess::projects(*model).size(),
            count);
        std::exit(1);
    }
    scanAndWait(*model);
    figures.startupRescanBlock = application->longest;

    stage("search");
    // Typing a project's name into the search field: the new text, then the rows the project table shows (their places
    // in the known list; `visibleProjects()` would copy them as well).
    std::vector<Block> keystrokes;
    const std::string typed = numbered("g", count / 2 / 100) + "/" + projectName(count / 2);
    for (std::size_t length = 1; length <= typed.size(); ++length) {
        keystrokes.push_back(timed([&] {
            model->browse().setSearchText(typed.substr(0, length));
            const std::vector<std::size_t> visible = model->browse().visibleProjectIndices();
            if (visible.size() > static_cast<std::size_t>(count))
                std::exit(1);
        }));
    }
    std::ranges::sort(keystrokes, {}, &Block::wall);
    figures.searchKeystroke = keystrokes[keystrokes.size() / 2];
    figures.searchKeystrokeWorst = keystrokes.back();
    model->browse().setSearchText("");

    figures.persist = timed([&] {
        AppModelTestAccess::persistLastScan(*model);
    });

    stage("cleanup");
    // A cleanup of 1,000 node_modules folders, into the Trash of this run's home.
    application->longest = Block{};
    std::vector<std::string> cleaned;
    for (const Project &project : model->locations().knownProjects()) {
        for (const Artifact &artifact : project.artifacts) {
            if (artifact.ruleID == "node.node_modules" && cleaned.size() < 1000)
                cleaned.push_back(artifact.path);
        }
    }
    timed([&] {
        for (const std::string &path : cleaned)
            model->browse().setArtifactSelected(path, true);
        model->cleanup().requestCleanupOfSelection();
        if (!model->cleanup().pendingCleanup()
            || model->cleanup().pendingCleanup()->plan.items.size() != cleaned.size()) {
            std::fprintf(stderr, "model-bench: no cleanup of %zu items to run\n", cleaned.size());
            std::exit(1);
        }
        model->cleanup().confirmPendingCleanup();
    });
    runUntil([&] {
        return model->cleanup().finishedCleanup().has_value();
    });
    figures.cleanupBlock = application->longest;
    for (const std::string &path : cleaned)
        writeNodeModules(path);

    stage("ignoring");
    // 1,000 ignore entries, as "Ignore Project" makes them (projects from every folder), then one more project.
    {
        AppSettings edited = model->locations().settings();
        for (int i = 0; i < 1000; ++i) {
            // In a small tree, half of the projects at most; the other entries name folders that are gone.
            const int index = (i * 37) % count;
            const std::filesystem::path path =
                i < count / 2 ? tree / numbered("g", index / 100) / projectName(index) : tree / numbered("gone-", i);
            edited.ignored.push_back(IgnoreEntry{path.string(), IgnoreEntry::Kind::project});
        }
        model->locations().setSettings(std::move(edited));
    }
    if (model->locations().knownProjects().empty()) {
        std::fprintf(stderr, "model-bench: every project is ignored\n");
        std::exit(1);
    }
    const Project ignored = model->locations().knownProjects()[model->locations().knownProjects().size() / 3];
    figures.ignoreProject = timed([&] {
        model->locations().ignoreProject(ignored);
    });

    // 20 folders at once (2,000 projects).
    std::vector<std::string> folders;
    for (int i = 0; i < 20 && i * 100 < count; ++i)
        folders.push_back((tree / numbered("g", i)).string());
    figures.ignoreFolders = timed([&] {
        model->locations().ignoreFolders(folders);
    });
    model.reset();
    return figures;
}

/// `--read FILE`: the store reads FILE `runs` times; the highest peak and the median time of a read are printed.
int readOnly(const std::filesystem::path &given, int runs)
{
    // The store reads "<folder>/last-scan.json"; a file of another name is read through a link of that name.
    const std::filesystem::path file = std::filesystem::absolute(given);
    std::filesystem::path folder = file.parent_path();
    std::filesystem::path temporary;
    if (file.filename() != "last-scan.json") {
        temporary = std::filesystem::temp_directory_path() / numbered("model-bench-read-", getpid());
        std::filesystem::create_directories(temporary);
        std::filesystem::create_symlink(file, temporary / "last-scan.json");
        folder = temporary;
    }
    std::vector<ReadPeak> reads;
    for (int run = 0; run < runs; ++run)
        reads.push_back(readLastScan(SettingsStore{folder.string()}));
    if (!temporary.empty())
        std::filesystem::remove_all(temporary);
    std::size_t peak = 0;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const ReadPeak &read : reads) {
        peak = std::max(peak, read.peakBytes);
        wall.push_back(milliseconds(read.time.wall));
        cpu.push_back(milliseconds(read.time.cpu));
    }
    const ReadPeak &first = reads.front();
    std::printf("%zu projects, file %.2f MiB, peak while reading %.2f MiB (%.2f times the file), read in %.1f ms "
                "(%.1f ms CPU)%s\n",
        first.projects,
        static_cast<double>(first.fileBytes) / 1048576.0,
        static_cast<double>(peak) / 1048576.0,
        static_cast<double>(peak) / static_cast<double>(std::max<std::size_t>(first.fileBytes, 1)),
        median(wall),
        median(cpu),
        runs > 1 ? (", highest peak and median time of " + std::to_string(runs) + " reads").c_str() : "");
    return first.projects > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes;
    std::optional<int> runsGiven;
    std::filesystem::path dir = "/var/tmp/quarnel-model-bench";
    std::filesystem::path keep;
    std::filesystem::path readFile;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--read" && i + 1 < argc)
            readFile = argv[++i];
        else if (argument == "--projects" && i + 1 < argc)
            sizes.push_back(std::atoi(argv[++i]));
        else if (argument == "--runs" && i + 1 < argc)
            runsGiven = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (argument == "--keep" && i + 1 < argc)
            keep = std::filesystem::absolute(argv[++i]);
        else {
            std::fprintf(stderr,
                "usage: model-bench [--projects N]... [--runs R] [--dir DIR] [--keep FOLDER] | [--runs R] --read "
                "FILE\n");
            return 2;
        }
    }
    if (!readFile.empty())
        return readOnly(readFile, runsGiven.value_or(1));
    const int runs = runsGiven.value_or(3);
    if (sizes.empty())
        sizes = {5000, 20000, 40000};

    const std::filesystem::path home = std::filesystem::absolute(dir) / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    TimedApplication app(argc, argv);
    application = &app;

    std::printf("Longest GUI-thread block, wall time (CPU time of the GUI thread), medians of %d runs\n\n", runs);
    std::printf("| projects | first scan | re-scan | start-up: constructor | start-up: hand-over of the last scan | "
                "last scan known after | start-up reading in the constructor | re-scan after start-up | search "
                "keystroke, median (worst) | persistLastScan | end of a 1,000-item cleanup | ignoreProject, 1,000 "
                "entries | ignoreFolders, 20 folders | heap per project after a scan | first scan, wall | "
                "last-scan.json | peak resident while the store reads it |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (int count : sizes) {
        const std::filesystem::path tree = ensureTree(home, count);
        std::vector<Figures> all;
        for (int run = 0; run < runs; ++run)
            all.push_back(runOnce(home, tree, count, run == 0 ? keep : std::filesystem::path()));
        const auto med = [&](auto field) {
            std::vector<double> values;
            for (const Figures &figures : all)
                values.push_back(field(figures));
            return median(values);
        };
        const auto block = [&](Block Figures::*field) {
            const double wall = med([&](const Figures &f) {
                return milliseconds((f.*field).wall);
            });
            const double cpu = med([&](const Figures &f) {
                return milliseconds((f.*field).cpu);
            });
            char text[64];
            std::snprintf(text, sizeof text, "%.1f ms (%.1f ms)", wall, cpu);
            return std::string(text);
        };
        const double fileMiB = med([](const Figures &f) {
            return static_cast<double>(f.read.fileBytes) / 1048576.0;
        });
        const double peakMiB = med([](const Figures &f) {
            return static_cast<double>(f.read.peakBytes) / 1048576.0;
        });
        std::printf("| %d | %s | %s | %s | %s | %.0f ms | %s | %s | %s (%s) | %s | %s | %s | %s | %.0f B | %.2f s | "
                    "%.2f MiB | %.2f MiB (%.2f times the file) |\n",
            count,
            block(&Figures::firstScanBlock).c_str(),
            block(&Figures::rescanBlock).c_str(),
            block(&Figures::backgroundConstructor).c_str(),
            block(&Figures::backgroundHandOver).c_str(),
            med([](const Figures &f) {
                return f.backgroundLoadedMs;
            }),
            block(&Figures::startupLoad).c_str(),
            block(&Figures::startupRescanBlock).c_str(),
            block(&Figures::searchKeystroke).c_str(),
            block(&Figures::searchKeystrokeWorst).c_str(),
            block(&Figures::persist).c_str(),
            block(&Figures::cleanupBlock).c_str(),
            block(&Figures::ignoreProject).c_str(),
            block(&Figures::ignoreFolders).c_str(),
            med([](const Figures &f) {
                return f.bytesPerProject;
            }),
            med([](const Figures &f) {
                return f.firstScanSeconds;
            }),
            fileMiB,
            peakMiB,
            peakMiB / std::max(fileMiB, 1e-9));
        std::fflush(stdout);
    }
    std::filesystem::remove_all(home / ".local");
    return 0;
}
