// Writes a cleanup log of 100,000 lines into a temporary folder, then times reading it and folding it into History
// records, the work the History window does on every reload. Prints the figures; not a test.

#include "core/base/Environment.h"
#include "core/base/Uuid.h"
#include "core/store/CleanupLog.h"
#include "core/store/CleanupRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quarnel;

namespace
{

// The text of the append figure below states 100 appends of 1000 lines, so it has to change along
// with this count.
constexpr int lineCount = 100000;
// An odd count leaves one middle element once the times are sorted: index 7 / 2 = 3 has three
// times on either side.
constexpr int repetitions = 7;

// Paired by index with `names`: one `kind` picks from both arrays, so they must keep the same
// order and length, and `i % 5` must match that length.
const char *ruleIDs[] = {"node.node_modules", "rust.target", "python.venv", "jvm.gradle-build", "apple.derived-data"};
const char *names[] = {"node_modules", "target", ".venv", "build", "DerivedData"};

// Cleanup runs of 40 items; every tenth run comes from an older version without cleanup ids. Trash names repeat as
// they do in a real Trash, and one item in fifty is a folder cleaned before.
std::vector<CleanupLogEntry> makeEntries()
{
    std::vector<CleanupLogEntry> entries;
    entries.reserve(lineCount);
    const Date start = *parseISO8601("2023-01-01T08:00:00Z");
    std::string runID;
    for (int i = 0; i < lineCount; ++i) {
        const int run = i / 40;
        if (i % 40 == 0)
            runID = makeUUIDString();
        const int kind = i % 5;
        const std::string project =
            "/home/developer/dev/client-" + std::to_string(run % 500) + "/service-" + std::to_string(i % 40);
        CleanupLogEntry entry;
        entry.date = start.addingSeconds(run * 3600.0 + (i % 40) * 2.0);
        entry.originalPath = project + "/" + names[kind];
        entry.trashPath = "/home/developer/.local/share/Trash/files/" + std::string(names[kind])
            + (i % 7 ? "." + std::to_string(i % 997 + 2) : "");
        entry.bytes = 1048576ll * (i % 900 + 1);
        entry.ruleID = ruleIDs[kind];
        entry.projectPath = project;
        entry.markerDir = project;
        entry.fileID = FileID{2049, static_cast<std::uint64_t>(i % 50 == 49 ? i - 1 : i) + 1000000};
        // Runs 9, 19, 29 and so on leave the id unset; the first such lines are 360 to 399.
        if (run % 10 != 9)
            entry.cleanupID = runID;
        entries.push_back(std::move(entry));
    }
    return entries;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    // `mkdtemp` replaces the six X in place, so the string must be writable, and it holds the real
    // folder name afterwards.
    std::string folder = Environment::temporaryDirectory() + "/quarnel-log-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const CleanupLog log{folder + "/cleanup-log.jsonl"};
    int status = 0;
    try {
        const std::vector<CleanupLogEntry> entries = makeEntries();
        auto started = std::chrono::steady_clock::now();
        // The time includes copying each slice into its own vector.
        for (size_t at = 0; at < entries.size(); at += 1000)
            log.append(std::vector<CleanupLogEntry>(entries.begin() + static_cast<std::ptrdiff_t>(at),
                entries.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1000, entries.size()))));
        const double writeMs = millisecondsSince(started);

        struct stat file {
        };

        stat(log.fileURL.c_str(), &file);
        std::vector<double> readTimes, foldTimes;
        size_t recordCount = 0, entryCount = 0;
        CleanupLog::Contents contents;
        for (int i = 0; i < repetitions; ++i) {
            started = std::chrono::steady_clock::now();
            contents = log.read();
            readTimes.push_back(millisecondsSince(started));
            // Counted before the fold, which is handed the entries by move.
            entryCount = contents.entries.size();
            // As the History does it: the entries are not needed once folded.
            started = std::chrono::steady_clock::now();
            recordCount = CleanupLog::records(std::move(contents.entries)).size();
            foldTimes.push_back(millisecondsSince(started));
        }
        std::sort(readTimes.begin(), readTimes.end());
        std::sort(foldTimes.begin(), foldTimes.end());
        // Looks at the last pass only. On a mismatch the figures are still printed, but the exit
        // status is 1.
        if (entryCount != entries.size() || contents.unreadableLines != 0 || contents.readError) {
            std::fprintf(stderr, "the log did not read back whole\n");
            status = 1;
        }

        std::printf("cleanup log: %d lines, %.1f MB\n", lineCount, static_cast<double>(file.st_size) / 1e6);
        std::printf("  append (100 appends of 1000 lines): %8.1f ms\n", writeMs);
        std::printf("  read          median %8.1f ms   best %8.1f ms\n", readTimes[repetitions / 2], readTimes[0]);
        std::printf("  fold          median %8.1f ms   best %8.1f ms\n", foldTimes[repetitions / 2], foldTimes[0]);
        // The sum of the two medians, which may come from different passes.
        std::printf("  read + fold   median %8.1f ms\n", readTimes[repetitions / 2] + foldTimes[repetitions / 2]);
        std::printf("  %zu entries, %lld unreadable, %zu records\n",
            entryCount,
            static_cast<long long>(contents.unreadableLines),
            recordCount);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "log-bench: %s\n", error.what());
        status = 1;
    }
    // Reached after an exception too. The log goes first, because `rmdir` removes only an empty
    // folder.
    unlink(log.fileURL.c_str());
    rmdir(folder.c_str());
    return status;
}
