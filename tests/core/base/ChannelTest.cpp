#include "core/base/Channel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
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

    auto first = channel.pop();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 1);
    auto second = channel.tryPop();
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, 2);
    EXPECT_FALSE(channel.pop());
    EXPECT_FALSE(channel.pop());
    EXPECT_EQ(channel.error(), "disk on fire");
    EXPECT_FALSE(channel.isTerminated());
}

TEST(Channel, PopWaitsForAValueOrTheEnd)
{
    Channel<int> channel;
    EXPECT_FALSE(channel.tryPop());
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

    Channel<int> empty;
    std::atomic<bool> returned = false;
    std::thread consumer([&] {
        EXPECT_FALSE(empty.pop());
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned);
    empty.terminate();
    consumer.join();
    EXPECT_TRUE(returned);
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
        const int producer = *value / perProducer;
        ordered = ordered && *value > lastOf[producer];
        lastOf[producer] = *value;
    }
    closer.join();
    EXPECT_EQ(seen.size(), static_cast<size_t>(producers * perProducer));
    EXPECT_TRUE(ordered) << "each producer's values arrive in its order";
}
