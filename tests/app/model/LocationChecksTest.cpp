#include "app/model/LocationChecks.h"

#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using Answer = LocationChecks::Answer;
constexpr LocationPolicy::Refusal otherVolume = LocationPolicy::Refusal::otherVolume;

// Checks that answer at once, except for paths held until the test lets them go; counts the calls per path.
struct ScriptedChecks {
    std::mutex mutex;
    std::map<std::string, int> calls;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    LocationChecks::Check check()
    {
        return [this, released = released](const std::string &path, const std::string &) {
            {
                const std::lock_guard lock(mutex);
                ++calls[path];
            }
            if (path.starts_with("/hung"))
                released.wait();
            return Answer{path == "/refused" ? std::optional(otherVolume) : std::nullopt,
                path == "/gone" ? std::nullopt : std::optional<std::string>(path)};
        };
    }

    int callsOf(const std::string &path)
    {
        const std::lock_guard lock(mutex);
        return calls[path];
    }
};

} // namespace

TEST(LocationChecks, AnswersArriveOffTheCallersThreadAndAHungCheckStaysUnknownOnce)
{
    ScriptedChecks scripted;
    LocationChecks checks(scripted.check());
    QSignalSpy changed(&checks, &LocationChecks::answersChanged);

    checks.check({"/code", "/refused", "/gone", "/hung"});
    EXPECT_FALSE(checks.answer("/code")) << "nothing is known before the event loop hands the answers over";
    ASSERT_TRUE(eventually([&] {
        return checks.answer("/code") && checks.answer("/refused") && checks.answer("/gone");
    }));
    EXPECT_EQ(checks.answer("/code"), (Answer{std::nullopt, std::string("/code")}));
    EXPECT_EQ(checks.answer("/refused"), (Answer{otherVolume, std::string("/refused")}));
    EXPECT_EQ(checks.answer("/gone"), (Answer{std::nullopt, std::nullopt}));
    EXPECT_GE(changed.count(), 1);

    // Asked again at every refresh: fresh answers are used again, and the hung path is not checked twice.
    for (int refresh = 0; refresh < 20; ++refresh)
        checks.check({"/code", "/refused", "/gone", "/hung"});
    EXPECT_EQ(scripted.callsOf("/code"), 1);
    ASSERT_TRUE(eventually([&] {
        return scripted.callsOf("/hung") > 0; // its thread may not have started yet
    }));
    EXPECT_EQ(scripted.callsOf("/hung"), 1);
    EXPECT_FALSE(checks.answer("/hung"));

    // After something that may have changed them (a scan), fresh answers are checked again; a running check is not.
    checks.checkAgain({"/code", "/hung"});
    ASSERT_TRUE(eventually([&] {
        return scripted.callsOf("/code") == 2;
    }));
    EXPECT_EQ(scripted.callsOf("/hung"), 1);

    scripted.release.set_value();
    ASSERT_TRUE(eventually([&] {
        return checks.answer("/hung").has_value();
    }));
}

TEST(LocationChecks, AKnownLocationWhoseNewCheckHangsBecomesUnknownAndAtMostABoundRun)
{
    // Checks run on threads of their own that may still be at work when the test ends: they own what they count.
    struct Script {
        std::atomic<bool> hang = false;
        std::atomic<int> calls = 0;
    };

    const auto script = std::make_shared<Script>();
    std::atomic<bool> &hang = script->hang;
    std::atomic<int> &calls = script->calls;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    LocationChecks checks([script, released](const std::string &path, const std::string &) {
        ++script->calls;
        if (script->hang)
            released.wait();
        return Answer{std::nullopt, path};
    });
    checks.check({"/mount"});
    ASSERT_TRUE(eventually([&] {
        return checks.answer("/mount").has_value();
    }));

    // The mount stops answering: once the answer is no longer fresh, a new check starts and outlasts the bound.
    hang = true;
    std::this_thread::sleep_for(LocationChecks::freshFor + std::chrono::milliseconds(50));
    QSignalSpy changed(&checks, &LocationChecks::answersChanged);
    checks.check({"/mount"});
    EXPECT_TRUE(checks.answer("/mount")) << "within the bound the last answer stands";
    ASSERT_TRUE(eventually([&] {
        return !checks.answer("/mount").has_value();
    }));
    ASSERT_TRUE(eventually([&] {
        return changed.count() >= 1;
    })) << "readers are told when it becomes unknown";

    // However many locations hang, only a bounded number of checks run.
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("/other/" + std::to_string(i));
    const int before = calls;
    checks.check(many);
    checks.check(many);
    const int bound = static_cast<int>(LocationChecks::maximumRunning) - 1; // the mount's check runs too
    ASSERT_TRUE(eventually([&] {
        return calls - before == bound;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls - before, bound);

    release.set_value();
    ASSERT_TRUE(eventually([&] {
        return checks.answer("/mount").has_value();
    }));
    // Room again once those answered: the next rounds check the others.
    hang = false;
    ASSERT_TRUE(eventually([&] {
        checks.check(many);
        return checks.answer(many.back()).has_value();
    }));
}
