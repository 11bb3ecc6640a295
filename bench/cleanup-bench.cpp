// Times a cleanup of many node_modules folders by the application's executor (every check, the looks for a mount
// after each move, one log line per item) beside the desktop's command-line Trash clients, `trash-put` and
// `gio trash`, each given all the items at once. Each tool gets its own copy of the same tree and its own Trash in a
// private data folder; the tools take turns, and the medians count. Not a test.
//
//   cleanup-bench [--items N] [--runs N] [--dir FOLDER]
//
// Defaults: 1,000 items, 3 runs, a temporary folder below /var/tmp (the Trash must be on the tree's file system).

#include "core/base/FileIO.h"
#include "core/base/FileStat.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/cleanup/Trasher.h"
#include "core/store/CleanupLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every tool is a `Tool` whose `run` has the same signature, whether it calls the executor in this
// process or spawns a program, so `main` can treat them alike. For each turn `main` builds a fresh
// home and project tree, hands both to `run`, stores the seconds it returns and removes the tree
// again. A run counts only when its result is verified on disk or in the report and log; an absent
// time marks the tool as failed for good. The first entry of the list is the executor: its failure
// ends the benchmark, and its median is what the others are compared with.
extern char **environ;

using namespace quarnel;

namespace
{

using Clock = std::chrono::steady_clock;

// Creates or overwrites one file of the tree. A file that cannot be opened ends the whole process
// with status 1, since a partial tree would make the timings incomparable; the temporary folder
// then stays behind.
void writeText(const std::string &path, const std::string &text)
{
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.isOpen()) {
        std::fprintf(stderr, "cleanup-bench: cannot create %s\n", path.c_str());
        std::exit(1);
    }
    FileIO::writeAll(fd.get(), text, path);
}

// `count` node projects below `root`, each with a small node_modules; answers the node_modules folders.
std::vector<std::string> makeProjects(const std::string &root, int count)
{
    std::vector<std::string> folders;
    for (int i = 0; i < count; ++i) {
        const std::string project = root + "/app-" + std::to_string(i);
        const std::string modules = project + "/node_modules";
        // This call also brings about the project folder and `node_modules` themselves, which the
        // files written below need.
        FileIO::makeDirectories(modules + "/.bin", 0755);
        FileIO::makeDirectories(modules + "/left-pad/lib", 0755);
        FileIO::makeDirectories(modules + "/is-odd", 0755);
        writeText(project + "/package.json", "{\"name\": \"app-" + std::to_string(i) + "\"}\n");
        writeText(modules + "/left-pad/package.json", "{\"name\": \"left-pad\"}\n");
        writeText(modules + "/left-pad/lib/index.js", "module.exports = s => s;\n");
        writeText(modules + "/is-odd/package.json", "{\"name\": \"is-odd\"}\n");
        writeText(modules + "/is-odd/index.js", "module.exports = n => n % 2 === 1;\n");
        folders.push_back(modules);
    }
    return folders;
}

// A private home: "<base>/home" with its data folder, and an empty Trash.
UserFolders makeHome(const std::string &base)
{
    UserFolders folders{base + "/home", base + "/home/.local/share"};
    FileIO::makeDirectories(folders.dataHome, 0700);
    return folders;
}

// Looks through the folders of PATH in order and answers the first executable `program` as a full
// path, which `runTool` needs because it does no search of its own.
std::optional<std::string> onPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) the first piece ends at 8 and the next starts at 9;
    // there no colon is left, so `min` turns npos into 13. The start then becomes 14 and the loop
    // ends.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Runs `argv` with the home and data folder of `folders`, no standard input and no output; false when it fails.
bool runTool(const std::vector<std::string> &argv, const UserFolders &folders)
{
    std::vector<std::string> environment;
    // Inherited values of the two variables are dropped before the private ones are added, so the
    // child sees each exactly once and puts its Trash below the private data folder.
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME="))
            environment.push_back(entry);
    }
    environment.push_back("HOME=" + folders.home);
    environment.push_back("XDG_DATA_HOME=" + folders.dataHome);
    std::vector<char *> envp;
    // `envp` points into the strings of `environment`, so nothing may be added to that vector from
    // here until the spawn; a reallocation would leave the pointers dangling.
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char *> args;
    // The spawn takes pointers to non-const characters but does not write through them, so the
    // cast leaves `argv` unchanged.
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // Answers an error number directly instead of setting errno. An argument list longer than the
    // system accepts also ends up here, as a failed tool.
    const int error = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait before the child has ended; waiting again keeps `status`
    // from being read unset.
    while (::waitpid(child, &status, 0) < 0) { }
    // A child killed by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Counts the folders still found at their old path, which shows whether a tool that reported
// success really moved them.
int leftInPlace(const std::vector<std::string> &folders)
{
    return static_cast<int>(std::ranges::count_if(folders, [](const std::string &folder) {
        return FileStat::lstat(folder).has_value();
    }));
}

struct Tool {
    std::string name;
    // Cleans the given folders below the root with the home of the folders; the seconds it took, or absent when it
    // failed (the reason printed).
    std::function<std::optional<double>(const std::string &root, const std::vector<std::string> &, const UserFolders &)>
        run;
    std::vector<double> times;
    bool failed = false; // the other tools' figures still count
};

// The plan, log and trasher are set up before the clock starts and the log is read back after it
// stops, so the time covers `execute` alone.
std::optional<double> runExecutor(
    const std::string &root, const std::vector<std::string> &folders, const UserFolders &user)
{
    CleanupPlan plan;
    for (const std::string &folder : folders) {
        Artifact artifact;
        artifact.path = folder;
        artifact.ruleID = "node.node_modules";
        // The project folder: ".../app-0/node_modules" cut at its last slash gives ".../app-0".
        artifact.markerDir = folder.substr(0, folder.rfind('/'));
        artifact.fileID = FileStat::lstat(folder).value().fileID;
        // The same written-in size for each item; nothing is measured here.
        artifact.size = ArtifactSize{20480, 0, 8};
        plan.items.push_back(CleanupItem{artifact, artifact.markerDir, root});
    }
    const CleanupLog log(user.dataHome + "/Quarnel/cleanup-log.jsonl");
    SystemTrasher trasher(user);
    const CleanupExecutor executor(trasher, log, user);
    const Clock::time_point start = Clock::now();
    const CleanupReport report = executor.execute(plan, {root}, false);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t trashed = report.succeeded().size();
    const std::size_t logged = log.read().entries.size();
    // Both counts must match the plan. The log lies in this turn's own data folder, so it holds no
    // entries of earlier runs.
    if (trashed != folders.size() || logged != folders.size()) {
        std::fprintf(stderr,
            "cleanup-bench: the executor trashed %zu and logged %zu of %zu items\n",
            trashed,
            logged,
            folders.size());
        for (const CleanupOutcome &outcome : report.problems()) {
            std::fprintf(stderr, "  %s: %s\n", outcome.item.artifact.path.c_str(), outcome.status.message.c_str());
            // One problem is enough to print, as a single cause may well repeat for each item.
            break;
        }
        return std::nullopt;
    }
    return seconds;
}

// The time includes starting the program and waiting for its exit, which the executor, running in
// this process, does not have.
std::optional<double> runCommand(
    const std::vector<std::string> &command, const std::vector<std::string> &folders, const UserFolders &user)
{
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), folders.begin(), folders.end());
    const Clock::time_point start = Clock::now();
    const bool succeeded = runTool(argv, user);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int left = leftInPlace(folders);
    // An exit status of 0 is not enough: one folder left in place also discards the time.
    if (!succeeded || left != 0) {
        std::fprintf(stderr, "cleanup-bench: %s failed, %d items left in place\n", command[0].c_str(), left);
        return std::nullopt;
    }
    return seconds;
}

// Sorts its own copy, so the caller's times keep their order. Of 1, 2, 4, 8 it answers (2 + 4) / 2
// = 3; of 1, 2, 4 it answers 2. `values` must not be empty: for zero elements `n / 2 - 1` would
// wrap around.
double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage()
{
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    char buffer[64] = {};
    if (file == nullptr)
        return "unknown";
    const bool read = std::fgets(buffer, sizeof buffer, file) != nullptr;
    std::fclose(file);
    std::string text = read ? buffer : "unknown";
    // The first three fields.
    std::size_t end = 0;
    // For "0.52 0.40 0.31 1/234 5678" `end` goes to 4, 9 and 14, leaving "0.52 0.40 0.31". Text
    // with fewer spaces, such as "unknown", stops the loop at npos and is kept whole; without that
    // test, npos + 1 would wrap to 0 and the search would start over.
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = text.find(' ', end + 1);
    return text.substr(0, end);
}

// Does not return, and `main` relies on that after a bad argument.
void usage()
{
    std::fprintf(stderr, "usage: cleanup-bench [--items N] [--runs N] [--dir FOLDER]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    int items = 1000;
    int runs = 3;
    std::string parent = "/var/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option given last, without its value, fails the `i + 1` test and falls through to
        // `usage`.
        if (argument == "--items" && i + 1 < argc) {
            items = std::atoi(argv[++i]);
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (argument == "--dir" && i + 1 < argc) {
            parent = argv[++i];
        } else {
            usage();
        }
    }
    // `atoi` gives 0 for text that is not a number, so this catches such values too.
    if (items < 1 || runs < 1)
        usage();

    std::string base = parent + "/quarnel-cleanup-bench.XXXXXX";
    // Replaces the X's inside `base` itself, so from here on `base` names the folder that was
    // made.
    if (::mkdtemp(base.data()) == nullptr) {
        std::fprintf(stderr, "cleanup-bench: cannot create a folder in %s\n", parent.c_str());
        return 1;
    }

    std::vector<Tool> tools;
    // Must stay first: the loops below, the exit status and the ratios all take `tools[0]` for the
    // executor.
    tools.push_back({"executor", runExecutor, {}});
    // The lambda copies the path, because `trashPut` is gone after this statement while the tool
    // runs later.
    if (const std::optional<std::string> trashPut = onPath("trash-put"))
        tools.push_back({"trash-put",
            [command = *trashPut](
                const std::string &, const std::vector<std::string> &folders, const UserFolders &user) {
                return runCommand({command}, folders, user);
            },
            {}});
    else
        std::printf("trash-put: not installed, left out\n");
    if (const std::optional<std::string> gio = onPath("gio"))
        tools.push_back({"gio trash",
            [command = *gio](const std::string &, const std::vector<std::string> &folders, const UserFolders &user) {
                return runCommand({command, "trash"}, folders, user);
            },
            {}});
    else
        std::printf("gio: not installed, left out\n");

    std::printf("cleanup-bench: %d items, %d runs, load average %s\n", items, runs, loadAverage().c_str());
    for (int run = 0; run < runs && !tools[0].failed; ++run) {
        // Each run starts with another tool, so that a change in the machine's load hits them alike.
        for (std::size_t turn = 0; turn < tools.size() && !tools[0].failed; ++turn) {
            // With three tools, run 0 takes them as 0, 1, 2 and run 1 as 1, 2, 0, so each still
            // gets one turn a run.
            Tool &tool = tools[(turn + static_cast<std::size_t>(run)) % tools.size()];
            if (tool.failed)
                continue;
            const std::string place = base + "/run-" + std::to_string(run) + "-" + std::to_string(turn);
            const UserFolders user = makeHome(place);
            const std::string root = user.home + "/dev";
            // The tree is built and then flushed with `sync` before the tool starts, so writing it
            // back to disk does not fall into the timed part.
            const std::vector<std::string> folders = makeProjects(root, items);
            ::sync();
            const std::optional<double> seconds = tool.run(root, folders, user);
            if (!seconds)
                tool.failed = true;
            else
                tool.times.push_back(*seconds);
            // The private Trash lies below `place` as well, so trees do not pile up over the runs,
            // and a failed turn is cleared too.
            std::filesystem::remove_all(place);
        }
    }
    std::filesystem::remove_all(base);
    // The executor's failure is this benchmark's; another tool's only leaves its figures out.
    if (tools[0].failed)
        return 1;

    std::printf("load average after: %s\n", loadAverage().c_str());
    // Not empty here: a tool that has not failed has one time for each run, and there is at least
    // one run.
    const double executor = median(tools[0].times);
    for (const Tool &tool : tools) {
        if (tool.failed) {
            std::printf("%-10s failed: left out\n", tool.name.c_str());
            continue;
        }
        const double seconds = median(tool.times);
        std::printf("%-10s median %.3f s (%.2f ms an item)", tool.name.c_str(), seconds, seconds * 1000.0 / items);
        // Compares addresses, so the loop must go over references, not copies. A ratio below 1
        // means the executor was faster: 0.4 s against 0.8 s prints 0.50.
        if (&tool != &tools[0])
            std::printf(", executor / %s = %.2f", tool.name.c_str(), executor / seconds);
        std::printf("\n");
    }
    return 0;
}
