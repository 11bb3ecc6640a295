#include "app/model/ScanRunner.h"

#include "core/base/DetachedThreads.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace quarnel;

namespace
{

// A source stuck as a walk on a share that stopped answering: `next` ignores the cancellation until released.
class StuckSource final : public ScanSource
{
public:
    StuckSource(std::shared_future<void> released, std::atomic<bool> &entered)
        : m_released(std::move(released))
        , m_entered(entered)
    {
    }

    std::optional<ScanEvent> next() override
    {
        m_entered = true;
        m_released.wait();
        return ScanEvent{ScanProgress{}};
    }

    std::optional<std::string> error() const override { return std::nullopt; }

    void cancel() override { }

private:
    std::shared_future<void> m_released;
    std::atomic<bool> &m_entered;
};

} // namespace

TEST(ScanRunner, AWorkerStuckInItsSourceIsLeftBehindAndNeverCallsItsReceiverAgain)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Shared with the worker, which may outlive this test's stack frame by a moment.
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> entered = false;
    {
        ScanRunner runner;
        runner.start(1,
            std::make_unique<StuckSource>(released, entered),
            ScanRunner::Receiver{[calls](std::uint64_t, ScanEvent) {
                                     ++*calls;
                                 },
                [calls](std::uint64_t, ScanEnd) {
                    ++*calls;
                }});
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } // the destructor returns after its bound instead of joining forever
    EXPECT_GE(DetachedThreads::count(), 1u) << "the worker still runs, on its own, and says so";

    // Released, it goes on with an event and its end, and hands neither over.
    release.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(*calls, 0) << "a worker that was left reaches nothing of its owner";
}
