#include "app/shell/SingleInstance.h"

#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;

namespace
{

// A later start, on a thread of its own (as in another process), while this thread runs the running instance.
std::future<SingleInstance::Claim> startAnother(const QString &directory, std::chrono::milliseconds timeout = 5s)
{
    return std::async(std::launch::async, [directory, timeout] {
        SingleInstance later(directory);
        return later.claim(timeout);
    });
}

// Runs the event loop until the future is ready.
SingleInstance::Claim await(std::future<SingleInstance::Claim> &claim)
{
    QElapsedTimer timer;
    timer.start();
    while (claim.wait_for(10ms) != std::future_status::ready && timer.elapsed() < 15000)
        QCoreApplication::processEvents();
    return claim.get();
}

} // namespace

TEST(SingleInstance, ALaterStartHandsOverToTheRunningInstance)
{
    TempDir dir;
    const QString directory = QString::fromStdString(dir.path());
    SingleInstance running(directory);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::primary);
    EXPECT_TRUE(QFile::exists(running.lockPath()));
    EXPECT_TRUE(QFile::exists(running.socketPath()));
    EXPECT_TRUE(running.socketPath().startsWith(directory + QStringLiteral("/Quarnel-")));
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    std::future<SingleInstance::Claim> first = startAnother(directory);
    EXPECT_EQ(await(first), SingleInstance::Claim::handedOver);
    EXPECT_EQ(activations.count(), 1);

    std::future<SingleInstance::Claim> second = startAnother(directory);
    EXPECT_EQ(await(second), SingleInstance::Claim::handedOver);
    EXPECT_EQ(activations.count(), 2);
}

TEST(SingleInstance, TheNextStartAfterTheRunningOneEndedRunsItselfOverAStaleSocket)
{
    TempDir dir;
    const QString directory = QString::fromStdString(dir.path());
    {
        SingleInstance ended(directory);
        ASSERT_EQ(ended.claim(), SingleInstance::Claim::primary);
    }
    // What a crashed instance leaves: the lock file and something at the socket's path.
    SingleInstance next(directory);
    writeFile(next.socketPath().toStdString(), "stale");
    EXPECT_EQ(next.claim(), SingleInstance::Claim::primary);
    QSignalSpy activations(&next, &SingleInstance::activationRequested);
    std::future<SingleInstance::Claim> later = startAnother(directory);
    EXPECT_EQ(await(later), SingleInstance::Claim::handedOver);
    EXPECT_EQ(activations.count(), 1);
}

TEST(SingleInstance, AnInstanceThatHoldsTheLockButDoesNotAnswerIsNotJoined)
{
    TempDir dir;
    const QString directory = QString::fromStdString(dir.path());
    SingleInstance later(directory);
    // Another instance that took the lock and has not begun to listen (or hangs).
    const int held = ::open(QFile::encodeName(later.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(later.claim(400ms), SingleInstance::Claim::unanswered);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(QFile::exists(later.socketPath()));
    ::close(held);
}

TEST(SingleInstance, WithoutAFolderForTheLockItRunsUnguarded)
{
    TempDir dir;
    SingleInstance instance(QString::fromStdString(dir / "missing"));
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::unavailable);
}

TEST(SingleInstance, NamesComeFromTheUserAndTheRuntimeFolder)
{
    const QString user = SingleInstance::userName();
    EXPECT_FALSE(user.isEmpty());
    EXPECT_FALSE(user.contains(QLatin1Char('/')));

    TempDir dir;
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        EXPECT_EQ(SingleInstance::defaultDirectory(), QString::fromStdString(dir.path()));
        EXPECT_EQ(SingleInstance().lockPath(),
            QString::fromStdString(dir.path()) + QStringLiteral("/Quarnel-") + user + QStringLiteral(".lock"));
    }
    ScopedEnv tmp("TMPDIR", dir.path());
    for (const std::optional<std::string> &runtime :
        {std::optional<std::string>(), std::optional<std::string>("relative/run"), std::optional(dir / "none")}) {
        ScopedEnv unset("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(SingleInstance::defaultDirectory(), QString::fromStdString(dir.path()));
    }
}
