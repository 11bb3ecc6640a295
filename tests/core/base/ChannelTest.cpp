/*
 * Exercises a queue that hands values from producer threads to a consumer, and its two ways of
 * ending. After close, buffered values are still delivered, then pop returns nullopt and error
 * gives the reason, if there was one. After terminate, buffered values are dropped and a consumer
 * blocked in pop is released. Both make later pushes return false.
 */
#include "core/base/Channel.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace quarnel;

TEST(Channel, DeliversInOrderThenEndsWithTheCloseError)
{
    Channel<std::unique_ptr<int>> channel; // move-only values pass through
    EXPECT_TRUE(channel.push(std::make_unique<int>(1)));
    EXPECT_TRUE(channel.push(std::make_unique<int>(2)));
    channel.close("disk on fire");
    EXPECT_FALSE(channel.push(std::make_unique<int>(3)));
    channel.close("a second close is ignored");
    EXPECT_TRUE(channel.isClosed());

    // The optional tells whether a value arrived and the pointer inside it whether that value
    // survived the move, so both are checked before the double dereference.
    auto first = channel.pop();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 1);
    auto second = channel.tryPop();
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, 2);
    // The end is lasting: once the buffer is drained, a repeated pop returns at once instead of
    // waiting.
    EXPECT_FALSE(channel.pop());
    EXPECT_FALSE(channel.pop());
    EXPECT_EQ(channel.error(), "disk on fire");
    EXPECT_FALSE(channel.isTerminated());
}

TEST(Channel, PopWaitsForAValueOrTheEnd)
{
    Channel<int> channel;
    EXPECT_FALSE(channel.tryPop());
    // The pauses give pop time to be waiting before the value and again before the close; the
    // results are the same if it is not.
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        channel.push(7);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        channel.close();
    });
    EXPECT_EQ(channel.pop(), 7);
    EXPECT_EQ(channel.pop(), std::nullopt);
    EXPECT_EQ(channel.error(), std::nullopt);
    producer.join();
}

TEST(Channel, TerminateDropsEverythingAndReleasesAWaitingConsumer)
{
    Channel<int> buffered;
    buffered.push(1);
    buffered.push(2);
    buffered.terminate();
    EXPECT_FALSE(buffered.pop());
    EXPECT_FALSE(buffered.push(3));
    buffered.close("too late");
    EXPECT_EQ(buffered.error(), std::nullopt);
    EXPECT_TRUE(buffered.isTerminated());

    // The consumer is waiting in `pop` when the channel is terminated; it must return without anything else
    // happening to the channel. A consumer left waiting fails the test instead of hanging it: it shares what it
    // uses, so it can be left behind.
    struct Waiting {
        Channel<int> channel;
        std::atomic<bool> started = false;
        std::promise<std::optional<int>> popped;
    };

    const auto waiting = std::make_shared<Waiting>();
    std::future<std::optional<int>> result = waiting->popped.get_future();
    std::thread consumer([waiting] {
        // This only shows that the thread runs, not that it has reached pop; the 50 ms wait below
        // gives it time to get there.
        waiting->started = true;
        waiting->popped.set_value(waiting->channel.pop());
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waiting->started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    if (!waiting->started) {
        // Destroying a thread that is still joinable ends the process, so it is detached before
        // FAIL leaves the test.
        consumer.detach();
        FAIL() << "the consumer never started";
    }
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "pop returned before the channel was terminated";
    waiting->channel.terminate();
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        consumer.detach();
        FAIL() << "terminate left the consumer waiting";
    }
    consumer.join();
    EXPECT_EQ(result.get(), std::nullopt);
}

TEST(Channel, ManyProducersLoseNothing)
{
    constexpr int producers = 4;
    constexpr int perProducer = 20000;
    Channel<int> channel;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                channel.push(p * perProducer + i);
        });
    }
    // Closing before the producers are done would refuse their remaining values. The joins have a
    // thread of their own so that this one can drain the channel meanwhile.
    std::thread closer([&] {
        for (auto &thread : threads)
            thread.join();
        channel.close();
    });

    std::set<int> seen;
    std::vector<int> lastOf(producers, -1);
    bool ordered = true;
    while (auto value = channel.pop()) {
        seen.insert(*value);
        // Producer p sends p * 20000 up to p * 20000 + 19999, so 45000 / 20000 = 2 names producer
        // 2. The starting -1 lies below even the value 0.
        const int producer = *value / perProducer;
        ordered = ordered && *value > lastOf[producer];
        lastOf[producer] = *value;
    }
    closer.join();
    // A lost value makes the set smaller than 80,000. A repeated one would not, but it fails the
    // strictly rising check above.
    EXPECT_EQ(seen.size(), static_cast<size_t>(producers * perProducer));
    EXPECT_TRUE(ordered) << "each producer's values arrive in its order";
}
