#include "core/scan/DiskWaits.h"

#include "core/base/Environment.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quarnel;

namespace
{

// Makes `reads` reads on the calling thread, each doing `read` between the sample's two ends when it is sampled.
template <typename Read>
void makeReads(DiskWaits &waits, int reads, Read read)
{
    for (int i = 0; i < reads; ++i) {
        const std::optional<long> sample = waits.begin();
        if (sample)
            read();
        if (sample)
            waits.end(*sample);
    }
}

void spinFor(std::chrono::microseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) { }
}

long involuntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

} // namespace

TEST(DiskWaits, ReadsThatSleepInTheKernelWaitAndReadsServedAtOnceDoNot)
{
    DiskWaits waits;
    EXPECT_FALSE(waits.waiting()) << "nothing sampled yet";

    // Each sampled read sleeps, as one that waits for the disk does; about one read in 16 is sampled.
    makeReads(waits, 16 * 4, [] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    EXPECT_FALSE(waits.waiting()) << "too few samples to tell";
    makeReads(waits, 16 * 60, [] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    EXPECT_TRUE(waits.waiting());

    // Reads served from memory: the old samples fade and the reads no longer count as waiting.
    makeReads(waits, 16 * 200, [] {});
    EXPECT_FALSE(waits.waiting());

    // And back, once most reads wait again.
    makeReads(waits, 16 * 200, [] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    EXPECT_TRUE(waits.waiting());
}

TEST(DiskWaits, ReadsOfSeveralThreadsCountTogether)
{
    DiskWaits waits;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                makeReads(waits, 16 * 20, [] {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                });
            });
    }
    EXPECT_TRUE(waits.waiting());
}

TEST(DiskWaits, AReadPreemptedOnABusyProcessorIsNotWaitingForTheDisk)
{
    // More spinning threads than cores, so that the sampled reads, which compute without sleeping, are preempted.
    std::atomic<bool> spinning{true};
    std::vector<std::jthread> spinners;
    for (std::size_t i = 0; i < 2 * Environment::availableCores(); ++i)
        spinners.emplace_back([&] {
            while (spinning.load(std::memory_order_relaxed)) { }
        });
    DiskWaits waits;
    const long preemptedBefore = involuntarySwitches();
    makeReads(waits, 16 * 64, [] {
        spinFor(std::chrono::microseconds(2000));
    });
    const long preempted = involuntarySwitches() - preemptedBefore;
    spinning = false;
    spinners.clear();
    if (preempted == 0)
        GTEST_SKIP() << "the sampled reads were never preempted here";
    EXPECT_FALSE(waits.waiting()) << preempted << " preemptions";
}

namespace
{

int priorityOfThisThread()
{
    errno = 0;
    const int priority = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? priority : -100;
}

} // namespace

TEST(DiskWaits, ThreadsThatYieldGoALittleBelowThePriorityItWasMadeAtAndNoFurther)
{
    struct Case {
        int made = 0;
        int yielded = 0;
    };

    // Raising a thread's nice value is allowed to anyone, so the cases hold as root and as a user.
    for (const Case c : {Case{0, 5}, Case{3, 8}, Case{16, 19}}) {
        int made = -100;
        int first = -100;
        int second = -100;
        std::jthread([&] {
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), c.made);
            made = priorityOfThisThread();
            const DiskWaits waits;
            // A lowered thread starts another, which inherits its priority and lowers itself too.
            std::jthread([&] {
                waits.yieldToOthers();
                first = priorityOfThisThread();
                std::jthread([&] {
                    waits.yieldToOthers();
                    second = priorityOfThisThread();
                });
            });
        });
        ASSERT_EQ(made, c.made);
        EXPECT_EQ(first, c.yielded) << "made at " << c.made;
        EXPECT_EQ(second, c.yielded) << "made at " << c.made << ", started by a lowered thread";
    }
}
