#include "tests/support/ChildProcess.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace quarnel::test;

namespace
{

// Set before the checks of failures, which may not name locals.
std::string pidFile;
std::string outputFile;

// Whether the process `pid` ended within a few seconds (a zombie counts: whoever inherited it may not reap it).
bool goneSoon(pid_t pid)
{
    for (int turn = 0; turn < 500; ++turn) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (std::getline(stat, line) && line.rfind(") Z ") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(ChildProcess, AChildReadsNothingFromTheTest)
{
    EXPECT_EQ(run({"readlink", "/proc/self/fd/0"}).output, "/dev/null\n");
    const CommandResult drained = run({"sh", "-c", "cat; echo read to the end"});
    EXPECT_EQ(drained.exitCode, 0);
    EXPECT_EQ(drained.output, "read to the end\n");

    TempDir dir;
    ChildProcess child({"/bin/readlink", "/proc/self/fd/0"}, {}, dir / "out", dir / "out");
    EXPECT_EQ(child.waitForExit(std::chrono::seconds(30), "its exit"), 0);
    EXPECT_EQ(readFile(dir / "out"), "/dev/null\n");
}

TEST(ChildProcess, OneThatRunsPastItsLimitFailsByNameAndIsEndedWithWhatItStarted)
{
    TempDir dir;
    pidFile = dir / "pid";
    outputFile = dir / "out";

    // The grandchild holds the output open: killing only the shell would leave it running.
    EXPECT_NONFATAL_FAILURE(
        run({"sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pidFile}, {}, std::chrono::seconds(1)),
        "sh ran past its time limit of 1000 ms waiting for its output to end");
    const pid_t grandchild = std::stoi(readFile(pidFile));
    EXPECT_TRUE(goneSoon(grandchild)) << "sleep " << grandchild << " still runs";

    EXPECT_NONFATAL_FAILURE(
        {
            ChildProcess child({"/bin/sleep", "60"}, {}, outputFile, outputFile);
            EXPECT_FALSE(child.waitForExit(std::chrono::milliseconds(200), "its exit"));
            EXPECT_FALSE(child.running());
        },
        "sleep ran past its time limit of 200 ms waiting for its exit");

    // Without a text to fail with, a wait is only a look.
    ChildProcess child({"/bin/sleep", "60"}, {}, outputFile, outputFile);
    EXPECT_FALSE(child.waitForEnd(std::chrono::milliseconds(50), ""));
    EXPECT_TRUE(child.running());
}
