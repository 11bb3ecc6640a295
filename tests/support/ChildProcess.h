#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quarnel::test
{

/// A program run as a child process for a test: the one way tests start programs. It never gets the test's
/// standard input (it reads /dev/null), runs in a process group of its own, and is killed with everything it started
/// and reaped when it goes, if it still runs. A wait that runs past its time limit fails the test, naming the
/// program and what the test was waiting for.
class ChildProcess
{
public:
    /// Whether the output files are started afresh or written after what they hold.
    enum class Output {
        replace,
        append,
    };

    /// A process group of its own, or a whole session of its own (as a terminal's session, which Ctrl+C reaches).
    enum class Grouping {
        group,
        session,
    };

    /// `argv[0]` is a path; the environment is exactly `environment`; standard output and error each go to a file
    /// (the same file for both when the names are equal).
    ChildProcess(const std::vector<std::string> &argv,
        const std::vector<std::string> &environment,
        const std::string &out,
        const std::string &err,
        Output output = Output::replace,
        Grouping grouping = Grouping::group)
        : m_name(nameOf(argv))
        , m_grouping(grouping)
    {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (output == Output::append ? O_APPEND : O_TRUNC);
        const int outFd = ::open(out.c_str(), flags, 0600);
        const int errFd = err == out ? outFd : ::open(err.c_str(), flags, 0600);
        if (outFd >= 0 && errFd >= 0)
            start(argv, &environment, outFd, errFd, {});
        else
            ADD_FAILURE() << m_name << " was not started: its output files cannot be opened";
        if (errFd >= 0 && errFd != outFd)
            ::close(errFd);
        if (outFd >= 0)
            ::close(outFd);
    }

    /// `argv[0]` is looked up in PATH; the test's environment is inherited; standard output and error together are
    /// captured for `readOutput`. Runs in `workingDirectory` when one is given.
    explicit ChildProcess(const std::vector<std::string> &argv, const std::string &workingDirectory = {})
        : m_name(nameOf(argv))
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << m_name << " was not started: no pipe for its output";
            return;
        }
        start(argv, nullptr, pipeFds[1], pipeFds[1], workingDirectory);
        ::close(pipeFds[1]);
        m_output = pipeFds[0];
    }

    ~ChildProcess()
    {
        kill();
        if (m_output >= 0)
            ::close(m_output);
    }

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    /// The program's name, as failures name it.
    const std::string &name() const { return m_name; }

    bool running() { return !poll(); }

    /// The raw wait status once the process ended within `timeout`; absent while it still runs. Running past
    /// `timeout` kills it and fails the test, naming it and `waitingFor` (what the test waits for: "its exit after
    /// SIGTERM"); with an empty `waitingFor` the wait is only a look.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout, std::string_view waitingFor = "its end")
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Short pauses first: most children end just after their output does.
        for (int pause = 1; !poll() && std::chrono::steady_clock::now() < deadline; pause = std::min(pause * 2, 20))
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        const std::optional<int> status = m_status;
        if (!status && !waitingFor.empty())
            overran(timeout, waitingFor);
        return status;
    }

    /// The exit status once the process exited normally within `timeout`; absent on a timeout or a death by signal.
    /// `waitingFor` as for `waitForEnd`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout, std::string_view waitingFor = "its exit")
    {
        const std::optional<int> status = waitForEnd(timeout, waitingFor);
        if (!status || !WIFEXITED(*status))
            return std::nullopt;
        return WEXITSTATUS(*status);
    }

    /// Reads the captured output until `done` holds for all that was read, or the output ends, for at most
    /// `timeout`. When time runs out, the child is killed and the test fails, naming `waitingFor`.
    bool readOutput(
        std::chrono::milliseconds timeout, std::string_view waitingFor, bool (*done)(const std::string &) = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        while (m_output >= 0 && (done == nullptr || !done(m_captured))) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{m_output, POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                overran(timeout, waitingFor);
                return false;
            }
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(m_output);
                m_output = -1;
                break;
            }
            m_captured.append(buffer, static_cast<size_t>(n));
        }
        return done == nullptr || done(m_captured);
    }

    /// What `readOutput` has read so far.
    const std::string &output() const { return m_captured; }

    void signal(int number) const
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }

    /// Ends the child and whatever it started (its process group), and reaps it.
    void kill()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
            m_status = status;
        }
    }

    pid_t pid() const { return m_pid; }

private:
    static std::string nameOf(const std::vector<std::string> &argv)
    {
        if (argv.empty())
            return "(no program)";
        const std::size_t slash = argv[0].rfind('/');
        return slash == std::string::npos ? argv[0] : argv[0].substr(slash + 1);
    }

    // Everything the child needs is made before the fork: a test process has threads, and the child may only call
    // what is safe after a fork.
    void start(const std::vector<std::string> &argv,
        const std::vector<std::string> *environment,
        int outFd,
        int errFd,
        const std::string &workingDirectory)
    {
        if (argv.empty()) {
            ADD_FAILURE() << "a child process needs a program";
            return;
        }
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char *> env;
        if (environment != nullptr) {
            for (const std::string &entry : *environment)
                env.push_back(const_cast<char *>(entry.c_str()));
            env.push_back(nullptr);
        }
        m_pid = ::fork();
        if (m_pid < 0) {
            ADD_FAILURE() << m_name << " was not started: fork failed (errno " << errno << ")";
            return;
        }
        if (m_pid != 0) {
            // Set on both sides, so that the group exists whichever runs first. A session leader makes its own.
            if (m_grouping == Grouping::group)
                ::setpgid(m_pid, m_pid);
            return;
        }
        if (m_grouping == Grouping::session)
            ::setsid();
        else
            ::setpgid(0, 0);
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0
            || ::dup2(errFd, STDERR_FILENO) < 0)
            ::_exit(126);
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        if (environment != nullptr)
            ::execve(args[0], args.data(), env.data());
        else
            ::execvp(args[0], args.data());
        ::_exit(127);
    }

    void overran(std::chrono::milliseconds timeout, std::string_view waitingFor)
    {
        kill();
        ADD_FAILURE() << m_name << " ran past its time limit of " << timeout.count() << " ms waiting for "
                      << waitingFor;
    }

    bool poll()
    {
        if (m_status)
            return true;
        if (m_pid <= 0) {
            m_status = 127 << 8; // never started: as a program that could not be run
            return true;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return m_status.has_value();
    }

    std::string m_name;
    Grouping m_grouping = Grouping::group;
    pid_t m_pid = -1;
    std::optional<int> m_status;
    int m_output = -1;
    std::string m_captured;
};

} // namespace quarnel::test
