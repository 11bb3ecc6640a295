#pragma once

#include "core/base/FileStat.h"
#include "core/base/UserFolders.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test
{

/// A fresh folder below the temporary folder, removed with everything in it (immutable flags cleared first).
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    /// The real path of the folder (no symbolic links in it).
    const std::string &path() const { return m_path; }

    std::string operator/(std::string_view relative) const;

private:
    std::string m_path;
};

/// Sets (or, with nullopt, unsets) an environment variable and restores it when destroyed.
class ScopedEnv
{
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

/// A temporary home folder with HOME and XDG_DATA_HOME pointing into it for the fixture's lifetime.
/// Fixtures belong in `dev()` ("<home>/dev"), never in the home folder itself.
class TestHome
{
public:
    TestHome();

    const std::string &home() const { return m_home; }

    std::string dev() const { return m_home + "/dev"; }

    std::string dataHome() const { return m_home + "/.local/share"; }

    /// The folders to hand to the code that works against them, never read from the variables on its threads.
    UserFolders folders() const { return UserFolders{m_home, dataHome()}; }

    std::string operator/(std::string_view relative) const;

private:
    TempDir m_root;
    std::string m_home;
    ScopedEnv m_homeVariable;
    ScopedEnv m_dataVariable;
};

/// Creates the file and its missing parent folders; throws std::system_error on failure.
void writeFile(const std::string &path, std::string_view contents);

/// A file of `bytes` real (non-sparse) bytes.
void writeFileOfSize(const std::string &path, size_t bytes);

std::string readFile(const std::string &path);

void makeDirs(const std::string &path);

/// Something is at `path` (a symbolic link counts as itself).
bool exists(const std::string &path);

void makeSymlink(const std::string &target, const std::string &link);

void makeHardLink(const std::string &existing, const std::string &link);

/// The names in a folder (without "." and ".."), sorted; empty when it cannot be listed.
std::vector<std::string> entryNames(const std::string &folder);

/// Removes a whole tree without following links; clears immutable flags on the way.
void removeTree(const std::string &path);

/// Sets or clears the immutable attribute (chattr +i). False when the file system or the process cannot.
bool setImmutable(const std::string &path, bool immutable);

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

/// Runs a program directly (no shell, found in PATH), optionally in `workingDirectory`, with no standard input. One
/// that has not ended within `timeLimit` is killed with what it started, and the test fails naming it and what was
/// awaited; `exitCode` is then -1.
CommandResult run(const std::vector<std::string> &argv,
    const std::string &workingDirectory = {},
    std::chrono::seconds timeLimit = std::chrono::seconds(60));

/// Runs git in `directory` with a fixed identity and no user or system configuration; throws when git fails.
std::string git(const std::string &directory, const std::vector<std::string> &arguments);

bool haveProgram(const std::string &name);

/// The threads of this process, from /proc, once their count holds for a few looks (threads that just ended are
/// gone by then), counting any a sanitizer's runtime keeps; -1 where it cannot be read.
int threadsOfThisProcess();

/// Runs `body` in a child process that has dropped root privileges (uid and gid 65534), so permission bits apply.
/// Returns the child's exit code (the body's return value), or nullopt when privileges cannot be dropped here.
std::optional<int> runUnprivileged(const std::function<int()> &body);

/// A mount made for a test and undone (lazily) when destroyed. `active()` is false where mounting is not allowed.
/// Runs `body` in a child process whose descriptor limit is `limit` and returns the child's exit code (the body's
/// return value); absent when the limit cannot be set, or the child ended by a signal or did not end within a minute
/// (it is then killed). `body` is given `fewDescriptors`: with true it takes all but `free` of the descriptors below
/// the limit, with false it gives them back. A body with threads takes them once its threads run and gives them back
/// before they end, since a sanitizer's runtime needs descriptors of its own as a thread starts and ends.
std::optional<int> runWithFewDescriptors(
    int limit, int free, const std::function<int(const std::function<void(bool)> &fewDescriptors)> &body);

class ScopedMount
{
public:
    /// A bind mount of `source` at `target` (same device, different mount).
    static ScopedMount bind(const std::string &source, const std::string &target);
    /// A new tmpfs (another device) at `target`.
    static ScopedMount tmpfs(const std::string &target);

    ScopedMount(ScopedMount &&other) noexcept;
    ~ScopedMount();
    ScopedMount(const ScopedMount &) = delete;
    ScopedMount &operator=(const ScopedMount &) = delete;
    ScopedMount &operator=(ScopedMount &&) = delete;

    bool active() const { return !m_target.empty(); }

private:
    explicit ScopedMount(std::string target)
        : m_target(std::move(target))
    {
    }

    std::string m_target;
};

/// Runs `body` in a child process with a mount namespace of its own (as root only): its mounts are seen by no other
/// process and vanish with it. Returns what `body` returned, empty when all went well and otherwise what went wrong
/// (also an exception it threw, or its end by a signal or after `timeout`, when it is killed); absent when no such
/// namespace can be made here.
std::optional<std::string> runInPrivateMountNamespace(
    const std::function<std::string()> &body, std::chrono::seconds timeout = std::chrono::seconds(60));

/// The errno of the `std::system_error` that `body` throws; 0 when it throws nothing (anything else propagates).
int errorCodeThrownBy(const std::function<void()> &body);

/// The identity of what is at `path` now (not following a final symbolic link); absent when nothing is there.
std::optional<FileID> idOf(const std::string &path);

/// The allocated size of a path as `du` would count it, for comparisons: st_blocks × 512.
long long allocatedBytes(const std::string &path);

/// Every entry below `root` (and `root` itself) with its type, permission bits, file contents and link targets, one
/// line each, sorted: two trees with the same description are byte-identical as far as anyone can tell.
std::string describeTree(const std::string &root);

} // namespace quarnel::test
