#include "app/shell/SingleInstance.h"

#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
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
std::future<SingleInstance::Claim> startAnother(
    const QString &data, const QString &session, std::chrono::milliseconds timeout = 5s)
{
    return std::async(std::launch::async, [data, session, timeout] {
        SingleInstance later(data, session);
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

// A data folder and two session folders, as a desktop session and an ssh or su session of one user have them.
struct InstanceFolders {
    TempDir root;
    QString data = QString::fromStdString(root / "home/.local/share/Quarnel");
    QString session = QString::fromStdString(root / "run");
    QString otherSession = QString::fromStdString(root / "run-other");

    InstanceFolders()
    {
        makeDirs(root / "run");
        makeDirs(root / "run-other");
    }
};

} // namespace

TEST(SingleInstance, ALaterStartHandsOverToTheRunningInstance)
{
    InstanceFolders folders;
    SingleInstance running(folders.data, folders.session);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::primary);
    // The lock is kept with the data, the socket with the session.
    EXPECT_EQ(running.lockPath(), folders.data + QStringLiteral("/instance.lock"));
    EXPECT_TRUE(QFile::exists(running.lockPath()));
    EXPECT_TRUE(QFile::exists(running.socketPath()));
    EXPECT_TRUE(running.socketPath().startsWith(folders.session + QStringLiteral("/Quarnel-")));
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    std::future<SingleInstance::Claim> first = startAnother(folders.data, folders.session);
    EXPECT_EQ(await(first), SingleInstance::Claim::handedOver);
    EXPECT_EQ(activations.count(), 1);

    std::future<SingleInstance::Claim> second = startAnother(folders.data, folders.session);
    EXPECT_EQ(await(second), SingleInstance::Claim::handedOver);
    EXPECT_EQ(activations.count(), 2);
}

TEST(SingleInstance, AStartFromAnotherSessionOnTheSameDataIsToldThatOneRuns)
{
    InstanceFolders folders;
    SingleInstance running(folders.data, folders.session);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::primary);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);
    const std::vector<std::string> dataBefore = entryNames(folders.data.toStdString());

    // Another session folder, and none at all (the temporary folder stands in for it).
    for (const QString &session : {folders.otherSession, QString::fromStdString(folders.root / "tmp")}) {
        makeDirs(session.toStdString());
        QElapsedTimer timer;
        timer.start();
        std::future<SingleInstance::Claim> later = startAnother(folders.data, session);
        EXPECT_EQ(await(later), SingleInstance::Claim::alreadyRunning) << session.toStdString();
        // It does not wait out the whole timeout for a socket that its session never has.
        EXPECT_LT(timer.elapsed(), 4000) << session.toStdString();
        EXPECT_TRUE(entryNames(session.toStdString()).empty()) << session.toStdString();
    }
    EXPECT_EQ(activations.count(), 0);
    EXPECT_EQ(entryNames(folders.data.toStdString()), dataBefore);

    // Other data is another instance's.
    SingleInstance elsewhere(QString::fromStdString(folders.root / "other-data"), folders.otherSession);
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Claim::primary);
}

TEST(SingleInstance, TheNextStartAfterTheRunningOneEndedRunsItselfOverAStaleSocket)
{
    InstanceFolders folders;
    {
        SingleInstance ended(folders.data, folders.session);
        ASSERT_EQ(ended.claim(), SingleInstance::Claim::primary);
    }
    // What a crashed instance leaves: the lock file and something at the socket's path.
    SingleInstance next(folders.data, folders.session);
    writeFile(next.socketPath().toStdString(), "stale");
    EXPECT_EQ(next.claim(), SingleInstance::Claim::primary);
    QSignalSpy activations(&next, &SingleInstance::activationRequested);
    std::future<SingleInstance::Claim> later = startAnother(folders.data, folders.session);
    EXPECT_EQ(await(later), SingleInstance::Claim::handedOver);
    EXPECT_EQ(activations.count(), 1);
}

TEST(SingleInstance, AnInstanceThatHoldsTheLockButDoesNotAnswerIsNotJoined)
{
    InstanceFolders folders;
    makeDirs(folders.data.toStdString());
    SingleInstance later(folders.data, folders.session);
    // Another instance that took the lock and listens but does not answer (it hangs).
    const int held = ::open(QFile::encodeName(later.lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    QLocalServer hanging;
    ASSERT_TRUE(hanging.listen(later.socketPath()));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(later.claim(400ms), SingleInstance::Claim::alreadyRunning);
    EXPECT_LT(timer.elapsed(), 5000);
    ::close(held);
}

TEST(SingleInstance, TheLockOfTheSessionFolderNoLongerCounts)
{
    // What another user can plant in a shared temporary folder, held: it stops nothing now.
    InstanceFolders folders;
    SingleInstance instance(folders.data, folders.session);
    const std::string planted =
        folders.session.toStdString() + "/Quarnel-" + SingleInstance::userName().toStdString() + ".lock";
    const int held = ::open(planted.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(instance.claim(400ms), SingleInstance::Claim::primary);
    ::close(held);
}

TEST(SingleInstance, TheDataFolderIsMadeForTheLockAndWithoutOneItRunsUnguarded)
{
    InstanceFolders folders;
    {
        SingleInstance first(folders.data, folders.session);
        EXPECT_EQ(first.claim(), SingleInstance::Claim::primary);
        EXPECT_EQ(entryNames(folders.data.toStdString()), std::vector<std::string>{"instance.lock"});
    }
    writeFile(folders.root / "file", "");
    SingleInstance instance(QString::fromStdString(folders.root / "file/Quarnel"), folders.session);
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::unavailable);
}

TEST(SingleInstance, NamesComeFromTheUserTheDataFolderAndTheRuntimeFolder)
{
    const QString user = SingleInstance::userName();
    EXPECT_FALSE(user.isEmpty());
    EXPECT_FALSE(user.contains(QLatin1Char('/')));

    TempDir dir;
    {
        ScopedEnv data("XDG_DATA_HOME", dir / "data");
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
        EXPECT_EQ(SingleInstance::defaultDataDirectory(), QString::fromStdString(dir / "data/Quarnel"));
        EXPECT_EQ(SingleInstance::defaultSessionDirectory(), QString::fromStdString(dir.path()));
        EXPECT_EQ(SingleInstance().lockPath(), QString::fromStdString(dir / "data/Quarnel/instance.lock"));
        EXPECT_EQ(SingleInstance().socketPath(),
            QString::fromStdString(dir.path()) + QStringLiteral("/Quarnel-") + user + QStringLiteral(".socket"));
    }
    ScopedEnv tmp("TMPDIR", dir.path());
    for (const std::optional<std::string> &runtime :
        {std::optional<std::string>(), std::optional<std::string>("relative/run"), std::optional(dir / "none")}) {
        ScopedEnv unset("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(SingleInstance::defaultSessionDirectory(), QString::fromStdString(dir.path()));
    }
}
