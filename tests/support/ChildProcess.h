#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quarnel::test
{

/// A program run as a child process with its own arguments and environment, standard input from /dev/null, its
/// standard output and error each written to a file (the same file for both when the names are equal). Killed and
/// reaped when it goes, if it still runs.
class ChildProcess
{
public:
    /// Whether the output files are started afresh or written after what they hold.
    enum class Output {
        replace,
        append,
    };

    ChildProcess(const std::vector<std::string> &argv,
        const std::vector<std::string> &environment,
        const std::string &out,
        const std::string &err,
        Output output = Output::replace)
    {
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (output == Output::append ? O_APPEND : O_TRUNC);
        const int outFd = ::open(out.c_str(), flags, 0600);
        const int errFd = err == out ? outFd : ::open(err.c_str(), flags, 0600);
        if (outFd < 0 || errFd < 0)
            ::_exit(126);
        // No standard input: a child that reads it ends at once instead of waiting for the test's.
        const int inFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (inFd >= 0)
            ::dup2(inFd, STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char *> env;
        for (const std::string &entry : environment)
            env.push_back(const_cast<char *>(entry.c_str()));
        env.push_back(nullptr);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }

    ~ChildProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool running() { return !poll(); }

    /// The raw wait status once the process ended within `timeout`; absent while it still runs.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!poll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_status;
    }

    /// The exit status once the process exited normally within `timeout`; absent on a timeout or a death by signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout)
    {
        const std::optional<int> status = waitForEnd(timeout);
        if (!status || !WIFEXITED(*status))
            return std::nullopt;
        return WEXITSTATUS(*status);
    }

    void signal(int number) const { ::kill(m_pid, number); }

    pid_t pid() const { return m_pid; }

private:
    bool poll()
    {
        if (m_status)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return m_status.has_value();
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

} // namespace quarnel::test
