#pragma once

#include <optional>
#include <string>

namespace quarnel::test
{

/// A FUSE file system whose daemon never answers, as a network share whose server went away: every look-up below
/// it (and of its root) waits in the kernel until the mount is taken away. Mounted in the calling process's mount
/// namespace, which must be a private one (see `QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE`). Destroying it closes the
/// device, which fails every call still waiting, and detaches the mount.
class HungMount
{
public:
    /// Mounts at `target`, an existing empty folder; `failure()` tells why not.
    explicit HungMount(std::string target);
    ~HungMount();
    HungMount(const HungMount &) = delete;
    HungMount &operator=(const HungMount &) = delete;

    bool mounted() const { return m_fd >= 0; }

    const std::string &failure() const { return m_failure; }

    const std::string &target() const { return m_target; }

private:
    std::string m_target;
    int m_fd = -1;
    std::string m_failure;
};

/// How a test that needs a private mount namespace goes on (see the macro below).
struct PrivateMountRun {
    /// This process is the one in the namespace: the test goes on here.
    bool here = false;
    /// Why the test cannot run here at all.
    std::optional<std::string> skipped;
};

/// In the test process: runs the current test again in a child process (this program with a filter for it, no
/// standard input, at most `timeoutSeconds`) that has a mount namespace of its own, reports a failure of that child
/// as this test's, and returns `here == false`. In that child: returns `here == true`. A test that cannot mount
/// there reports it through `skipInPrivateMountNamespace`, and the test in the parent is skipped with the reason.
PrivateMountRun rerunInPrivateMountNamespace(int timeoutSeconds = 120);

/// In the child: records why the test is skipped, for the parent to say.
void skipInPrivateMountNamespace(const std::string &reason);

} // namespace quarnel::test

/// At the top of a test body: the rest of the body runs in a private mount namespace, or the test is skipped.
#define QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(timeoutSeconds)                                                         \
    do {                                                                                                               \
        const ::quarnel::test::PrivateMountRun privateRun_ =                                                           \
            ::quarnel::test::rerunInPrivateMountNamespace(timeoutSeconds);                                             \
        if (privateRun_.skipped)                                                                                       \
            GTEST_SKIP() << *privateRun_.skipped;                                                                      \
        if (!privateRun_.here)                                                                                         \
            return;                                                                                                    \
    } while (false)

/// In a test that runs in a private mount namespace: a hung mount at `target`, or the test is skipped.
#define QUARNEL_HUNG_MOUNT(name, target)                                                                               \
    ::quarnel::test::HungMount name(target);                                                                           \
    if (!name.mounted()) {                                                                                             \
        ::quarnel::test::skipInPrivateMountNamespace(name.failure());                                                  \
        GTEST_SKIP() << name.failure();                                                                                \
    }
