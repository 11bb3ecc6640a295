/*
 * Runs a LastScanWriter against a settings store in a temporary directory and reads the cached
 * scan back to see which snapshot reached the disk. Snapshots are told apart by their date, which
 * scanOf derives from a generation number. The first two tests call waitUntilIdle before they
 * check results, while the last one relies on the writer's destructor to finish the work.
 */
#include "app/model/LastScanWriter.h"

#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

std::shared_ptr<const SettingsStore::CachedScan> scanOf(int generation, std::size_t projects)
{
    auto scan = std::make_shared<SettingsStore::CachedScan>();
    scan->date = Date::fromReferenceSeconds(generation);
    for (std::size_t i = 0; i < projects; ++i)
        scan->projects.push_back(makeProject("/home/u/dev/p" + std::to_string(i), {Ecosystem::node}));
    return scan;
}

} // namespace

TEST(LastScanWriter, TheNewestSnapshotWinsAndOnlyWrittenOnesAreReported)
{
    TempDir dir;
    const SettingsStore store{dir / "Quarnel"};
    std::mutex mutex;
    std::condition_variable changed;
    bool handedOver = false;
    std::vector<std::optional<std::string>> reports;
    std::vector<Date> datesOnDisk;
    // Declared after the mutex, the condition and the vectors its callback uses, so it is
    // destroyed first and the callback can't reach a dead local.
    LastScanWriter writer(store, [&](std::optional<std::string> failure) {
        // A unique_lock, since the wait below has to give up the mutex; otherwise the test could
        // not set handedOver and both sides would block.
        std::unique_lock lock(mutex);
        reports.push_back(std::move(failure));
        datesOnDisk.push_back(store.loadCachedScan()->date);
        // The first report holds the writer until every other snapshot has been handed over.
        changed.wait(lock, [&] {
            return handedOver;
        });
    });

    writer.save(scanOf(1, 2));
    for (int generation = 2; generation <= 30; ++generation)
        writer.save(scanOf(generation, 2));
    {
        const std::lock_guard lock(mutex);
        handedOver = true;
    }
    changed.notify_all();
    writer.waitUntilIdle();

    const std::lock_guard lock(mutex);
    // The writer took one snapshot before the others came, or none; of those waiting, only the newest is written.
    ASSERT_LE(reports.size(), 2u);
    EXPECT_EQ(datesOnDisk.back(), Date::fromReferenceSeconds(30));
    for (const std::optional<std::string> &failure : reports)
        EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(store.loadCachedScan()->date, Date::fromReferenceSeconds(30));
}

TEST(LastScanWriter, AFailureIsReportedAndTheNextSaveStillRuns)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    // A non-empty directory now stands at the path of the scan file, so the first save has to
    // fail.
    writeFile(store.lastScanURL() + "/in-the-way", "x");
    std::atomic<int> failures = 0;
    std::atomic<int> successes = 0;
    LastScanWriter writer(store, [&](std::optional<std::string> failure) {
        (failure ? failures : successes)++;
        if (failure) {
            EXPECT_EQ(*failure, "Is a directory");
        }
    });
    writer.save(scanOf(1, 1));
    writer.waitUntilIdle();
    EXPECT_EQ(failures, 1);
    removeTree(store.lastScanURL());
    writer.save(scanOf(2, 1));
    writer.waitUntilIdle();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(store.loadCachedScan()->date, Date::fromReferenceSeconds(2));
}

TEST(LastScanWriter, DestroyingItWritesWhatWaits)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    {
        LastScanWriter writer(store, nullptr);
        // 3000 projects keep the writer busy for longer, so the second save is likely still
        // waiting when the scope ends. The size of 3 checked below then identifies the second
        // snapshot.
        writer.save(scanOf(1, 3000));
        writer.save(scanOf(2, 3));
    }
    const std::optional<SettingsStore::CachedScan> saved = store.loadCachedScan();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->date, Date::fromReferenceSeconds(2));
    EXPECT_EQ(saved->projects.size(), 3u);
}
