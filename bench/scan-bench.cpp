// Runs the real scanner over the given folders exactly as the application configures it (the default excluded
// folders, sizing concurrency 4) and prints the wall time of each phase, what it found, the entries it visited and
// the peak resident memory. Not a test: the speed and memory targets are checked by running it (scripts/bench).
//
//   scan-bench [--runs N] [--cold] [--json FILE] ROOT...
//
// With --runs, the scan runs N times in a row (warm cache) and the median times are printed too. With --cold, the
// page cache is dropped before each run, so that the disk is read as on the first scan after a reboot (root only:
// elsewhere the runs are skipped and the exit status is 3). --json writes the sized projects of the last run as a
// JSON array of project records, for comparison with other tools.

#include "core/base/Environment.h"
#include "core/rules/Project.h"
#include "core/rules/ProjectJson.h"
#include "core/scan/Scanner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <variant>
#include <vector>

using namespace quarnel;

namespace
{

using Clock = std::chrono::steady_clock;

struct Run {
    double discoverySeconds = 0;
    double sizingSeconds = 0;
    double totalSeconds = 0;
    std::int64_t projects = 0;
    std::int64_t artifacts = 0;
    std::int64_t foldersExamined = 0;
    std::int64_t itemsMeasured = 0;
    std::int64_t trackedFiles = 0;
    std::int64_t reclaimableBytes = 0;
    std::int64_t sharedBytes = 0;
    std::int64_t unreadable = 0;
    std::vector<Project> sized;
};

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

Run scanOnce(const std::vector<std::string> &roots)
{
    ScanConfiguration configuration;
    configuration.roots = roots;
    configuration.excludedPaths = ScanConfiguration::defaultExcludedPaths(UserFolders::current());
    configuration.sizingConcurrency = 4;

    Run run;
    const Clock::time_point start = Clock::now();
    Clock::time_point discovered = start;
    ScanStream stream = Scanner::scan(configuration);
    while (auto event = stream.next()) {
        if (const auto *progress = std::get_if<ScanProgress>(&event->payload)) {
            run.foldersExamined = std::max(run.foldersExamined, progress->directoriesVisited);
        } else if (std::holds_alternative<ScanEvent::Discovered>(event->payload)) {
            discovered = Clock::now();
        } else if (auto *sized = std::get_if<ScanEvent::Sized>(&event->payload)) {
            for (const Artifact &artifact : sized->project.artifacts) {
                if (artifact.size) {
                    run.itemsMeasured += artifact.size->itemCount;
                    run.reclaimableBytes += artifact.size->reclaimableBytes;
                    run.sharedBytes += artifact.size->sharedBytes;
                }
                run.trackedFiles += artifact.trackedFiles.value_or(0);
            }
            run.sized.push_back(std::move(sized->project));
        } else if (const auto *summary = std::get_if<ScanSummary>(&event->payload)) {
            run.projects = summary->projectCount;
            run.artifacts = summary->artifactCount;
            run.unreadable = summary->unreadableCount;
        }
    }
    const Clock::time_point end = Clock::now();
    if (const auto error = stream.error()) {
        std::fprintf(stderr, "scan-bench: the scan failed: %s\n", error->c_str());
        std::exit(1);
    }
    run.discoverySeconds = seconds(discovered - start);
    run.sizingSeconds = seconds(end - discovered);
    run.totalSeconds = seconds(end - start);
    return run;
}

// Writes back what is dirty and drops the clean page cache, dentries and inodes; false (errno set) where that is not
// allowed.
bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "3\n", 2) == 2;
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void usage()
{
    std::fprintf(stderr, "usage: scan-bench [--runs N] [--cold] [--json FILE] ROOT...\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> roots;
    std::string jsonPath;
    int runs = 1;
    bool cold = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--cold") {
            cold = true;
        } else if (argument == "--json" && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1)
                usage();
        } else if (!argument.empty() && argument[0] != '-') {
            roots.push_back(argument);
        } else {
            usage();
        }
    }
    if (roots.empty())
        usage();

    std::printf("scan-bench: %zu root(s), sizing concurrency 4, %zu cores%s\n",
        roots.size(),
        Environment::availableCores(),
        cold ? ", page cache dropped before each run" : "");
    std::vector<double> discovery, sizing, total;
    Run last;
    for (int i = 0; i < runs; ++i) {
        if (cold && !dropCaches()) {
            std::printf(
                "the page cache cannot be dropped here (%s; it takes root): cold runs skipped\n", std::strerror(errno));
            return 3;
        }
        last = scanOnce(roots);
        discovery.push_back(last.discoverySeconds);
        sizing.push_back(last.sizingSeconds);
        total.push_back(last.totalSeconds);
        std::printf("run %d: discovery %.3f s, sizing %.3f s, total %.3f s\n",
            i + 1,
            last.discoverySeconds,
            last.sizingSeconds,
            last.totalSeconds);
    }
    if (runs > 1)
        std::printf("median: discovery %.3f s, sizing %.3f s, total %.3f s\n",
            median(discovery),
            median(sizing),
            median(total));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("projects %lld, artifacts %lld, unreadable entries %lld\n",
        static_cast<long long>(last.projects),
        static_cast<long long>(last.artifacts),
        static_cast<long long>(last.unreadable));
    std::printf("entries visited %lld (folders examined by discovery %lld, items measured in artifacts %lld)\n",
        static_cast<long long>(last.foldersExamined + last.itemsMeasured),
        static_cast<long long>(last.foldersExamined),
        static_cast<long long>(last.itemsMeasured));
    std::printf("reclaimable %lld bytes, shared %lld bytes, tracked files in artifacts %lld\n",
        static_cast<long long>(last.reclaimableBytes),
        static_cast<long long>(last.sharedBytes),
        static_cast<long long>(last.trackedFiles));
    std::printf("peak RSS %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);

    if (!jsonPath.empty()) {
        Json projects = Json::array();
        for (const Project &project : last.sized)
            projects.push_back(toJson(project));
        std::ofstream out(jsonPath);
        out << projects.dump(2) << '\n';
        out.close();
        if (!out) {
            std::fprintf(stderr, "scan-bench: cannot write %s\n", jsonPath.c_str());
            return 1;
        }
    }
    return 0;
}
