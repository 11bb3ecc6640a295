#pragma once

#include "tests/support/HungMount.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace quarnel::test
{

/// A read-only FUSE file system that shows a real folder tree as a slow disk with a queue shows it: every request is
/// answered after a delay, by one of several daemon threads, so that as many requests as there are threads are in
/// flight at once. Names and attributes are never cached (timeouts of 0), so every name the kernel resolves below the
/// mount reaches the daemon, as on a cold cache. Attributes are the source's own (lstat), inode numbers, link counts
/// and block counts included, so sizes and hard links measure as in the source; only the device differs. Folders
/// list their entries in name order.
///
/// It answers what a scan asks: look-ups, attributes, folder listings, reading files and symbolic links, statfs and
/// access. Extended attributes, statx, writes and everything else are answered as unsupported (ENOSYS); a malformed
/// request is answered EINVAL. A writable one also makes folders and files, writes, removes and renames them in the
/// source, and may refuse the rename request that carries flags as a libfuse 2 daemon does (the kernel then answers
/// a rename with flags EINVAL itself, and sends only plain renames). Mounted in the calling process's mount namespace,
/// which must be a private one (see `QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE`). Destroying it detaches the mount, stops
/// the daemon threads (each within its poll interval and the answer it is making) and closes the device, which fails
/// any call still waiting.
class SlowMount
{
public:
    /// One request as the daemon received it.
    struct Call {
        /// FUSE_LOOKUP, FUSE_READDIR, ... (<linux/fuse.h>).
        std::uint32_t opcode = 0;
        /// The thread that made it, by its id in this process; 0 for the kernel's own requests.
        pid_t caller = 0;
        /// What it is about, relative to the source: "" for its root and for a request on no known node; for a
        /// look-up, the name looked up.
        std::string path;
    };

    struct Options {
        /// How long each request waits before it is answered.
        std::chrono::microseconds delay{300};
        /// Daemon threads: requests answered at the same time.
        unsigned threads = 8;
        /// When set, told of each request before it is answered, on the daemon thread that answers it (so from
        /// several threads at once); it must not touch the mount.
        std::function<void(const Call &)> watch;
        /// Writes reach the source; otherwise the mount is read-only.
        bool writable = false;
        /// For a writable mount: FUSE_RENAME2 (a rename with flags) is answered ENOSYS, as a daemon without it does.
        bool withoutRenameFlags = false;
    };

    /// Shows `source`, an existing folder, at `target`, an existing empty folder; `failure()` tells why not. Returns
    /// once the kernel and the daemon agreed on the protocol, or after a bound when they did not.
    SlowMount(std::string source, std::string target, Options options);
    ~SlowMount();
    SlowMount(const SlowMount &) = delete;
    SlowMount &operator=(const SlowMount &) = delete;

    bool mounted() const { return m_failure.empty(); }

    /// Why it is not mounted.
    const std::string &failure() const { return m_failure; }

    /// It is not mounted because this machine does not let a test mount one (no root, no FUSE), not because the
    /// daemon and the kernel failed to agree.
    bool unavailableHere() const { return m_unavailableHere; }

    const std::string &target() const { return m_target; }

private:
    struct Daemon;

    std::string m_target;
    std::unique_ptr<Daemon> m_daemon;
    std::vector<std::thread> m_threads;
    bool m_attached = false;
    std::string m_failure;
    bool m_unavailableHere = false;
};

} // namespace quarnel::test

/// In a test that runs in a private mount namespace: a slow mount; the test is skipped where none can be mounted,
/// and fails where the daemon does not work.
#define QUARNEL_SLOW_MOUNT(name, source, target, options)                                                              \
    ::quarnel::test::SlowMount name(source, target, options);                                                          \
    if (!name.mounted() && name.unavailableHere()) {                                                                   \
        ::quarnel::test::skipInPrivateMountNamespace(name.failure());                                                  \
        GTEST_SKIP() << name.failure();                                                                                \
    }                                                                                                                  \
    ASSERT_TRUE(name.mounted()) << name.failure()
