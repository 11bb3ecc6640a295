// Homes on file systems that refuse a rename with flags (NFS, sshfs, FUSE daemons without the rename2 request): a
// cleanup and a Put Back there move every item and return it whole, and never replace what stands at a target.

#include "core/base/PathUtil.h"
#include "core/cleanup/CleanupExecutor.h"
#include "core/cleanup/NoReplaceRename.h"
#include "core/cleanup/PutBack.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupRecord.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SlowMount.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fuse.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;

namespace
{

// A home folder at `home` (on the file system under test) with node projects in "dev".
struct MountedHome {
    std::string home;
    UserFolders folders{home, home + "/.local/share"};
    std::string root = home + "/dev";

    CleanupItem project(const std::string &name) const
    {
        const std::string project = root + "/" + name;
        const std::string modules = project + "/node_modules";
        writeFile(project + "/package.json", "{}");
        writeFile(modules + "/left-pad/index.js", "module.exports = '" + name + "';\n");
        writeFile(modules + "/.bin/left-pad", std::string(5000, 'x') + name);
        Artifact artifact;
        artifact.path = modules;
        artifact.ruleID = "node.node_modules";
        artifact.markerDir = project;
        artifact.fileID = idOf(modules).value();
        artifact.size = ArtifactSize{8192, 0, 4};
        return CleanupItem{artifact, project, root};
    }

    std::string logPath() const { return folders.dataHome + "/Quarnel/cleanup-log.jsonl"; }
};

// Cleans `count` projects of a home on the file system under test and puts every item back: each reaches the Trash
// with its info file and its log line, and returns byte for byte. An entry that stands in the Trash under an item's
// name without an info file, and something at an original place, stay as they were.
void cleanAndPutBackEverything(const MountedHome &home, int count)
{
    std::vector<CleanupItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(home.project("app" + std::to_string(i)));
    const std::string before = describeTree(home.root);
    // A stranger in files/ under the first item's name, which no info file holds.
    const std::string files = home.folders.dataHome + "/Trash/files";
    writeFile(files + "/node_modules/stranger.txt", "not Quarnel's");
    makeDirs(home.folders.dataHome + "/Trash/info");

    SystemTrasher trasher(home.folders);
    const CleanupReport report = CleanupExecutor(trasher, CleanupLog(home.logPath()), home.folders)
                                     .execute(CleanupPlan{items}, {home.root}, false);
    ASSERT_EQ(report.outcomes.size(), items.size());
    for (const CleanupOutcome &outcome : report.outcomes) {
        ASSERT_EQ(outcome.status.kind, CleanupOutcome::Status::Kind::trashed)
            << outcome.item.artifact.path << ": " << outcome.status.message;
        ASSERT_TRUE(outcome.status.trashPath);
        EXPECT_EQ(idOf(*outcome.status.trashPath), outcome.item.artifact.fileID);
        EXPECT_FALSE(exists(outcome.item.artifact.path));
        const std::string info =
            home.folders.dataHome + "/Trash/info/" + PathUtil::lastComponent(*outcome.status.trashPath) + ".trashinfo";
        EXPECT_NE(readFile(info).find("Path=" + TrashMover::encodePath(outcome.item.artifact.path)), std::string::npos);
    }
    EXPECT_EQ(readFile(files + "/node_modules/stranger.txt"), "not Quarnel's");

    const CleanupLog log(home.logPath());
    const std::vector<CleanupRecord> records = CleanupLog::records(log.read().entries);
    ASSERT_EQ(records.size(), items.size());

    // Something made at one original place since: that item stays in the Trash, and what is there is kept.
    const std::string taken = items[1].artifact.path;
    writeFile(taken, "made since");
    for (const CleanupRecord &record : records) {
        const PutBack::Outcome outcome = PutBack::putBack(record, home.folders);
        const bool isTaken = record.entry.originalPath == taken;
        EXPECT_EQ(outcome.status, isTaken ? PutBack::Outcome::Status::pathTaken : PutBack::Outcome::Status::restored)
            << record.entry.originalPath << ": " << PutBack::reasonText(outcome);
    }
    EXPECT_EQ(readFile(taken), "made since");
    ASSERT_EQ(::unlink(taken.c_str()), 0);
    const CleanupRecord &left = *std::ranges::find_if(records, [&](const CleanupRecord &record) {
        return record.entry.originalPath == taken;
    });
    EXPECT_EQ(PutBack::putBack(left, home.folders).status, PutBack::Outcome::Status::restored);

    EXPECT_EQ(describeTree(home.root), before);
    EXPECT_EQ(entryNames(home.folders.dataHome + "/Trash/info"), std::vector<std::string>{});
    EXPECT_EQ(entryNames(files), std::vector<std::string>{"node_modules"});
    EXPECT_EQ(readFile(files + "/node_modules/stranger.txt"), "not Quarnel's");
}

} // namespace

TEST(HomeWithoutRenameFlags, FuseDaemonWithoutRename2)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(120);
    TempDir dir;
    const std::string source = dir.path() + "/source";
    const std::string target = dir.path() + "/home";
    makeDirs(source);
    makeDirs(target);
    std::atomic<int> refusedRenames{0};
    std::atomic<int> plainRenames{0};
    SlowMount::Options options;
    options.delay = 0us;
    options.writable = true;
    options.withoutRenameFlags = true;
    options.watch = [&](const SlowMount::Call &call) {
        if (call.opcode == FUSE_RENAME2)
            ++refusedRenames;
        if (call.opcode == FUSE_RENAME)
            ++plainRenames;
    };
    QUARNEL_SLOW_MOUNT(mount, source, target, options);

    // The kernel itself answers a rename with flags once the daemon refused it.
    writeFile(target + "/a", "a");
    EXPECT_EQ(::renameat2(AT_FDCWD, (target + "/a").c_str(), AT_FDCWD, (target + "/b").c_str(), RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(refusedRenames.load(), 1);

    // Never over what is there, whatever its kind; to a free name, as a rename.
    writeFile(target + "/b", "b");
    makeDirs(target + "/empty");
    for (const std::string taken : {"b", "empty"}) {
        EXPECT_EQ(
            NoReplaceRename::renameAt(AT_FDCWD, (target + "/a").c_str(), AT_FDCWD, (target + "/" + taken).c_str()), -1)
            << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_EQ(readFile(target + "/a"), "a");
    EXPECT_EQ(readFile(target + "/b"), "b");
    EXPECT_EQ(NoReplaceRename::renameAt(AT_FDCWD, (target + "/a").c_str(), AT_FDCWD, (target + "/c").c_str()), 0);
    EXPECT_EQ(readFile(source + "/c"), "a");
    EXPECT_FALSE(exists(source + "/a"));
    // A rename the file system refuses for itself keeps its own error.
    EXPECT_EQ(
        NoReplaceRename::renameAt(AT_FDCWD, (target + "/empty").c_str(), AT_FDCWD, (target + "/empty/inside").c_str()),
        -1);
    EXPECT_EQ(errno, EINVAL);

    const int plainBefore = plainRenames.load();
    cleanAndPutBackEverything(MountedHome{target}, 6);
    // Every move went through plain renames: to the Trash and back for each item.
    EXPECT_GE(plainRenames.load() - plainBefore, 12);
}

namespace
{

// A free port on the loopback interface, as the system hands one out; 0 when none can be had.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool isMountedAt(const std::string &path)
{
    struct stat here {
    };

    struct stat parent {
    };

    return ::stat(path.c_str(), &here) == 0 && ::stat(PathUtil::parent(path).c_str(), &parent) == 0
        && here.st_dev != parent.st_dev;
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace

TEST(HomeWithoutRenameFlags, SshfsMountOfALocalFolder)
{
    const std::string sshd = "/usr/sbin/sshd";
    if (::access(sshd.c_str(), X_OK) != 0 || !haveProgram("sshfs") || !haveProgram("ssh-keygen"))
        GTEST_SKIP() << "needs sshd, ssh-keygen and sshfs (openssh-server, sshfs)";
    if (::geteuid() != 0)
        GTEST_SKIP() << "sshd needs root to take logins and sshfs to mount without fusermount";
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(120);
    TempDir dir;
    const std::string keys = dir.path() + "/keys";
    const std::string source = dir.path() + "/source";
    const std::string target = dir.path() + "/home";
    makeDirs(keys);
    makeDirs(source);
    makeDirs(target);
    for (const std::string key : {"host", "client"}) {
        const CommandResult made = run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys + "/" + key});
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    writeFile(keys + "/authorized_keys", readFile(keys + "/client.pub"));
    const int port = freeLoopbackPort();
    if (port == 0) {
        skipInPrivateMountNamespace("no loopback port is free");
        GTEST_SKIP() << "no loopback port is free";
    }
    writeFile(keys + "/sshd_config",
        "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + keys + "/host\nAuthorizedKeysFile "
            + keys
            + "/authorized_keys\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
              "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\nPidFile none\n"
              "Subsystem sftp internal-sftp\n");
    // sshd refuses to start without its privilege separation folder, which only the package's service makes.
    ::mkdir("/run/sshd", 0755);
    const std::vector<std::string> environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + dir.path()};
    const std::string sshdLog = dir.path() + "/sshd.log";
    ChildProcess server({sshd, "-D", "-e", "-f", keys + "/sshd_config"}, environment, sshdLog, sshdLog);
    if (!waitFor(
            [&] {
                return acceptsConnections(port) || !server.running();
            },
            10s)
        || !server.running()) {
        const std::string reason = "sshd cannot start here: " + readFile(sshdLog);
        skipInPrivateMountNamespace(reason);
        GTEST_SKIP() << reason;
    }

    const std::string sshfsLog = dir.path() + "/sshfs.log";
    ChildProcess client({"/usr/bin/sshfs",
                            "-f",
                            "-F",
                            "/dev/null",
                            "-p",
                            std::to_string(port),
                            "-o",
                            "IdentityFile=" + keys
                                + "/client,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                  "BatchMode=yes",
                            "root@127.0.0.1:" + source,
                            target},
        environment,
        sshfsLog,
        sshfsLog);
    ASSERT_TRUE(waitFor(
        [&] {
            return isMountedAt(target) || !client.running();
        },
        20s));
    ASSERT_TRUE(isMountedAt(target)) << readFile(sshfsLog);

    // sshfs answers a rename with flags EINVAL itself.
    writeFile(target + "/a", "a");
    EXPECT_EQ(::renameat2(AT_FDCWD, (target + "/a").c_str(), AT_FDCWD, (target + "/b").c_str(), RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EINVAL);
    ASSERT_EQ(::unlink((target + "/a").c_str()), 0);

    cleanAndPutBackEverything(MountedHome{target}, 6);
    ::umount2(target.c_str(), MNT_DETACH);
}
