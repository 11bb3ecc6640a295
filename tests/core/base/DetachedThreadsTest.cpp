/*
 * Runs calls that may block for good through DetachedThreads::callEachWithin and checks what the
 * caller gets back. The result has one optional per index, empty when the call threw or had not
 * returned by the time the wait ended. The wait ends at the time bound or on a stop request, and a
 * call still blocked then goes on running and is included in count.
 */
#include "core/base/DetachedThreads.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace quarnel;
using namespace std::chrono_literals;

TEST(DetachedThreads, CallsAnsweringInTimeAreKeptAndOneThatNeverReturnsIsLeftRunning)
{
    std::promise<void> release;
    // The lambda holds its own copy of the shared future, as call 2 still waits on it after
    // callEachWithin has returned.
    const std::shared_future<void> released = release.get_future().share();
    // The count is compared with this starting value, since calls left by another test may still
    // be running.
    const std::size_t before = DetachedThreads::count();

    // 0 answers at once, 1 after a while (a slow share still answers), 2 never until released, 3 throws.
    const std::vector<std::optional<std::string>> answers = DetachedThreads::callEachWithin<std::string>(
        4,
        [released](std::size_t index) -> std::string {
            if (index == 1)
                std::this_thread::sleep_for(200ms);
            if (index == 2)
                released.wait();
            if (index == 3)
                throw std::runtime_error("unreadable");
            return "answer " + std::to_string(index);
        },
        3s);

    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], "answer 0");
    EXPECT_EQ(answers[1], "answer 1") << "a call slower than the others but within the bound is waited for";
    EXPECT_EQ(answers[2], std::nullopt) << "a call that does not return in time has no answer";
    EXPECT_EQ(answers[3], std::nullopt) << "a call that throws has no answer";
    EXPECT_EQ(DetachedThreads::count(), before + 1) << "the call still blocked counts as running";

    release.set_value();
    // Polls for up to about 5 seconds, as the released thread finishes in its own time.
    for (int i = 0; i < 500 && DetachedThreads::count() != before; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(DetachedThreads::count(), before) << "a left call that returns later counts itself out";
}

TEST(DetachedThreads, AStopRequestEndsTheWaitBeforeTheBound)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::stop_source stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto answers = DetachedThreads::callEachWithin<int>(
        1,
        [released](std::size_t) {
            // The release comes only after callEachWithin returns, so within the hour only the
            // stop request can end the wait.
            released.wait();
            return 1;
        },
        std::chrono::hours(1),
        stop.get_token());
    stopper.join();
    EXPECT_EQ(answers, std::vector<std::optional<int>>{std::nullopt});
    release.set_value();
}
