// Builds the Cleanup History table's rows from a history of 20,000 records, as the window does on every rebuild:
// one lstat per record for its state, the filter, the grouping by cleanup, the sort, and the table model's update.
// Half of the records' Trash paths exist in a temporary folder. Prints the median of several rebuilds, for the
// default order (newest first) and for a sort by item name, and the time the lstat calls alone take; not a test.
//   history-bench [--records N] [--runs N]

#include "app/history/HistoryRows.h"
#include "app/history/HistoryTreeModel.h"
#include "core/base/FileStat.h"
#include "core/store/CleanupLog.h"
#include "core/store/CleanupRecord.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace quarnel;

namespace
{

const char *names[] = {"node_modules", "target", ".venv", "build", "DerivedData"};

// Cleanup runs of 25 items; Trash paths under `trash`, every other one made there.
std::vector<CleanupRecord> makeHistory(int count, const std::string &trash)
{
    std::vector<CleanupLogEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const std::string project =
            "/home/developer/dev/client-" + std::to_string(i / 25 % 300) + "/service-" + std::to_string(i % 25);
        CleanupLogEntry entry;
        entry.date = Date::fromSecondsSince1970(1700000000 + (i / 25) * 3600.0 + (i % 25) * 2.0);
        entry.originalPath = project + "/" + names[i % 5];
        entry.trashPath = trash + "/" + names[i % 5] + "." + std::to_string(i);
        entry.bytes = 1048576ll * (i % 900 + 1);
        entry.ruleID = "node.node_modules";
        entry.projectPath = project;
        entry.cleanupID = "run-" + std::to_string(i / 25);
        if (i % 2 == 0) {
            ::mkdir(entry.trashPath->c_str(), 0700);
            if (const auto status = FileStat::lstat(*entry.trashPath))
                entry.fileID = status->fileID;
        }
        entries.push_back(std::move(entry));
    }
    return CleanupLog::records(std::move(entries));
}

double rebuildMilliseconds(
    const std::shared_ptr<const std::vector<CleanupRecord>> &history, HistoryViewState &state, HistoryTreeModel &model)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<HistoryRow> itemRows;
    itemRows.reserve(history->size());
    for (const CleanupRecord &record : *history)
        itemRows.push_back(HistoryRow::itemRow(record));
    model.setRows(state.displayedRows(std::move(itemRows)), Date::now(), history);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The floor of every rebuild: one lstat per record.
double lstatMilliseconds(const std::vector<CleanupRecord> &history)
{
    const auto start = std::chrono::steady_clock::now();
    int found = 0;
    for (const CleanupRecord &record : history)
        found += FileStat::lstat(*record.entry.trashPath).has_value();
    if (found < 0)
        std::abort();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int records = 20000;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
    }
    if (records < 1 || runs < 1) {
        std::fprintf(stderr, "usage: history-bench [--records N] [--runs N]\n");
        return 2;
    }

    const char *temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/quarnel-history-bench.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("history-bench: mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const auto history = std::make_shared<const std::vector<CleanupRecord>>(makeHistory(records, folder));

    const auto measure = [&](HistorySortOrder order) {
        HistoryViewState state;
        state.sortOrder = std::move(order);
        HistoryTreeModel model;
        rebuildMilliseconds(history, state, model); // the first build fills the model and warms the cache
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            times.push_back(rebuildMilliseconds(history, state, model));
        return median(times);
    };
    const double byDate = measure(defaultHistorySortOrder());
    const double byItem = measure({{HistorySortField::item, false}, {HistorySortField::date, true}});
    std::vector<double> statTimes;
    for (int run = 0; run < runs; ++run)
        statTimes.push_back(lstatMilliseconds(*history));
    const double statsAlone = median(statTimes);
    std::filesystem::remove_all(folder);

    std::printf("history rebuild of %d records, median of %d: newest first %.1f ms, by item %.1f ms (budget 50 ms); "
                "of which the %d lstat calls alone: %.1f ms\n",
        records,
        runs,
        byDate,
        byItem,
        records,
        statsAlone);
    return 0;
}
