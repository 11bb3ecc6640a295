/*
 * Follows log messages through two handlers: RecentLog keeps recent lines in a shortened,
 * single-line form and passes each message on to the handler installed before it. That earlier
 * handler is capture, which stores what it receives in a global vector under a mutex, since
 * several threads log at once. The steps build on each other, as later counts include the messages
 * logged earlier.
 */
#include "app/model/Logging.h"

#include <QString>

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quarnel;

namespace
{

std::mutex passedMutex;
std::vector<std::string> passed;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Not a recursive mutex: a test that logs while holding it would deadlock here, which is why
    // the checks on passed lock it only in short scopes.
    const std::lock_guard lock(passedMutex);
    passed.push_back(std::string(context.category ? context.category : "") + " " + message.toStdString());
}

} // namespace

// One test: the handler is installed once per process.
TEST(RecentLog, KeepsTheLastLinesOfEveryThreadAndHandsEachMessageOn)
{
    // Has to come before RecentLog::install, which takes the handler in place at that moment as
    // the one to hand messages to.
    qInstallMessageHandler(capture);
    RecentLog::install();
    RecentLog::install(); // a second call would hand each message on to itself

    qCWarning(logScan, "A scan worker did not end within %d ms", 500);
    qCWarning(logStore) << "Saving settings.json failed:\nNo space left on device";
    {
        const std::lock_guard lock(passedMutex);
        ASSERT_EQ(passed,
            (std::vector<std::string>{"quarnel.scan A scan worker did not end within 500 ms",
                "quarnel.store Saving settings.json failed:\nNo space left on device"}))
            << "each message reaches the handler before, once and as it was";
    }
    std::vector<std::string> lines = RecentLog::lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "quarnel.scan: warning: A scan worker did not end within 500 ms");
    EXPECT_EQ(lines[1], "quarnel.store: warning: Saving settings.json failed: No space left on device")
        << "one line per message";
    qCDebug(logModel) << "debug stays off";
    EXPECT_EQ(RecentLog::lines().size(), 2u);

    // A long message is cut at a character's start: "é" is two bytes, so the cut falls inside one.
    const QString longMessage = QStringLiteral("x") + QString(300, QChar(0xe9));
    qCWarning(logModel, "%s", qUtf8Printable(longMessage));
    const std::string cut = RecentLog::lines().back();
    const std::string prefix = "quarnel.model: warning: ";
    ASSERT_EQ(cut.rfind(prefix, 0), 0u) << cut;
    const std::string kept = cut.substr(prefix.size());
    // The x takes one byte and 99 é take 198, which makes 199; a hundredth é would end at byte
    // 201.
    EXPECT_EQ(kept, "x" + QString(99, QChar(0xe9)).toStdString() + "\u2026");
    EXPECT_LE(kept.size(), RecentLog::longestLine + std::string("\u2026").size());

    // Several threads at once: the newest lines stay, whole, in each thread's order.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                qCWarning(logCleanup, "thread %d line %02d", t, i);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    lines = RecentLog::lines();
    ASSERT_EQ(lines.size(), RecentLog::capacity);
    std::vector<int> lastOf(4, -1);
    for (const std::string &line : lines) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "quarnel.cleanup: warning: thread %d line %d", &t, &i), 2) << line;
        // An ASSERT, because t indexes lastOf just below.
        ASSERT_TRUE(t >= 0 && t < 4) << line;
        EXPECT_GT(i, lastOf[t]) << line;
        lastOf[t] = i;
    }
    {
        const std::lock_guard lock(passedMutex);
        // Two warnings at the start, the long one and 200 from the threads make 203; the debug
        // message was not handed on.
        EXPECT_EQ(passed.size(), 3u + 4 * 50) << "every message handed on";
    }
    // Passing null brings back Qt's own handler, so later messages in this process no longer reach
    // capture.
    qInstallMessageHandler(nullptr);
}
