#include "tests/support/HungMount.h"

#include "core/base/DetachedThreads.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quarnel::test
{

namespace
{

constexpr const char *insideVariable = "QUARNEL_TEST_PRIVATE_MOUNTS";
constexpr const char *skipFileVariable = "QUARNEL_TEST_PRIVATE_MOUNTS_SKIP";

std::vector<std::string> ownArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    for (char c : all) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return arguments;
}

} // namespace

HungMount::HungMount(std::string target)
    : m_target(std::move(target))
{
    if (geteuid() != 0) {
        m_failure = "A FUSE mount needs root here; the hung-mount test is skipped.";
        return;
    }
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        m_failure =
            std::string("/dev/fuse cannot be opened (") + std::strerror(errno) + "); the hung-mount test is skipped.";
        return;
    }
    // Nobody ever reads the device: the kernel's first request, and every one after it, waits for an answer.
    const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("quarnel-hung", m_target.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_failure =
            std::string("A FUSE file system cannot be mounted (") + std::strerror(errno) + "); the test is skipped.";
        ::close(fd);
        return;
    }
    m_fd = fd;
}

HungMount::~HungMount()
{
    if (m_fd < 0)
        return;
    // Closing the device aborts the connection: every call still waiting below the mount fails at once.
    ::close(m_fd);
    ::umount2(m_target.c_str(), MNT_DETACH);
}

namespace
{

// A test of a hung mount leaves threads stuck on it. The test program then ends as the application does: without the
// static destructors, which those threads could still reach, and with the tests' verdict as its status.
class EndWithoutStaticDestructors final : public ::testing::EmptyTestEventListener
{
    void OnTestProgramEnd(const ::testing::UnitTest &unit) override
    {
        if (DetachedThreads::count() == 0)
            return;
        std::fflush(nullptr);
        std::_Exit(unit.Passed() ? 0 : 1);
    }
};

} // namespace

PrivateMountRun rerunInPrivateMountNamespace(int timeoutSeconds)
{
    PrivateMountRun run;
    if (const char *inside = std::getenv(insideVariable); inside && std::string(inside) == "1") {
        static const bool listening = [] {
            // Last in the list, so that it hears the end first (the end is told in reverse order).
            ::testing::UnitTest::GetInstance()->listeners().Append(new EndWithoutStaticDestructors);
            return true;
        }();
        (void)listening;
        run.here = true;
        return run;
    }
    if (geteuid() != 0) {
        run.skipped = "A private mount namespace needs root here.";
        return run;
    }
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> arguments = ownArguments();
    if (arguments.empty()) {
        ADD_FAILURE() << "The test program's own command line cannot be read from /proc/self/cmdline.";
        return run;
    }
    std::erase_if(arguments, [](const std::string &argument) {
        return argument.starts_with("--gtest_filter=") || argument.starts_with("--gtest_output=")
            || argument.starts_with("--gtest_repeat=");
    });
    arguments.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    char skipFile[] = "/tmp/quarnel-private-mounts-XXXXXX";
    const int skipFd = ::mkstemp(skipFile);
    if (skipFd >= 0)
        ::close(skipFd);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        // One thread here, so the namespace can be unshared; private all the way down, so that nothing mounted in
        // it reaches the machine's mounts.
        ::setpgid(0, 0);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(125);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        ::setenv(insideVariable, "1", 1);
        ::setenv(skipFileVariable, skipFile, 1);
        // The filtered test must not be sharded away.
        ::unsetenv("GTEST_SHARD_INDEX");
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_STATUS_FILE");
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "The test in its private mount namespace (" << arguments.front()
                      << ") was still running after " << timeoutSeconds << " s and was killed.";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 125) {
        run.skipped = "No private mount namespace can be made here.";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "The test failed in its private mount namespace (see its output above): "
                      << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status)));
    }
    std::ifstream skipped(skipFile);
    std::stringstream reason;
    reason << skipped.rdbuf();
    if (!reason.str().empty())
        run.skipped = reason.str();
    ::unlink(skipFile);
    return run;
}

void skipInPrivateMountNamespace(const std::string &reason)
{
    if (const char *file = std::getenv(skipFileVariable))
        std::ofstream(file) << reason;
}

} // namespace quarnel::test
