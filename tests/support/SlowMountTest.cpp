// The slow mount must show its source exactly as it is, or a scan through it would differ for the fixture's own
// faults: every entry with its contents, link targets, inode numbers, link and block counts.

#include "tests/support/SlowMount.h"

#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fuse.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace quarnel::test;

namespace
{

// Every entry below `root` with what the kernel reports of it, one line each, sorted; the device left out.
std::string statusOfTree(const std::string &root)
{
    std::vector<std::string> lines;
    const std::function<void(const std::string &)> walk = [&](const std::string &relative) {
        const std::string path = relative.empty() ? root : root + "/" + relative;
        struct stat status {
        };
        if (::lstat(path.c_str(), &status) != 0) {
            lines.push_back(relative + " missing");
            return;
        }
        std::ostringstream line;
        line << relative << " ino=" << status.st_ino << " nlink=" << status.st_nlink << " blocks=" << status.st_blocks
             << " size=" << status.st_size << " mode=" << std::oct << status.st_mode << std::dec
             << " mtime=" << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
        lines.push_back(line.str());
        if (S_ISDIR(status.st_mode)) {
            for (const std::string &name : entryNames(path))
                walk(relative.empty() ? name : relative + "/" + name);
        }
    };
    walk("");
    std::ranges::sort(lines);
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}

} // namespace

TEST(SlowMount, ShowsItsSourceAsItIsAndReadOnly)
{
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(60);
    TempDir dir;
    const std::string source = dir / "source";
    // A file read in several parts, a folder listed in several parts, links of both kinds, an empty folder.
    writeFileOfSize(source + "/big.bin", 700 * 1000 + 17);
    for (int i = 0; i < 200; ++i)
        writeFile(source + "/many/entry-with-a-long-name-" + std::to_string(i), std::to_string(i));
    writeFile(source + "/deep/er/still/file.txt", "contents\n");
    makeHardLink(source + "/deep/er/still/file.txt", source + "/many/linked");
    makeSymlink("deep/er", source + "/relative-link");
    makeSymlink("/nonexistent/target", source + "/dangling");
    makeDirs(source + "/empty");
    const std::string target = dir / "mount";
    makeDirs(target);

    std::atomic<pid_t> asking = 0;
    std::atomic<int> lookUpsByAsking = 0;
    SlowMount::Options options;
    options.delay = std::chrono::microseconds(100);
    options.threads = 4;
    options.watch = [&](const SlowMount::Call &call) {
        if (call.opcode == FUSE_LOOKUP && call.caller == asking && call.path == "deep/er/still/file.txt")
            ++lookUpsByAsking;
    };
    QUARNEL_SLOW_MOUNT(mount, source, target, options);

    EXPECT_EQ(describeTree(target), describeTree(source));
    EXPECT_EQ(statusOfTree(target), statusOfTree(source));
    EXPECT_EQ(readFile(target + "/big.bin"), readFile(source + "/big.bin"));

    // Nothing is cached: each use of a name asks the daemon again, which knows which thread asked.
    std::jthread([&] {
        asking = ::gettid();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(exists(target + "/deep/er/still/file.txt"));
    }).join();
    EXPECT_EQ(lookUpsByAsking, 3);

    EXPECT_LT(::open((target + "/deep/er/still/file.txt").c_str(), O_WRONLY | O_CLOEXEC), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_NE(::mkdir((target + "/new").c_str(), 0755), 0);
    EXPECT_EQ(errno, EROFS);
    char value[16];
    EXPECT_LT(::lgetxattr((target + "/many/linked").c_str(), "user.any", value, sizeof value), 0);
    EXPECT_EQ(errno, EOPNOTSUPP);

    struct statvfs shown {
    };

    struct statvfs real {
    };

    ASSERT_EQ(::statvfs(target.c_str(), &shown), 0);
    ASSERT_EQ(::statvfs(source.c_str(), &real), 0);
    EXPECT_EQ(shown.f_blocks, real.f_blocks);
}
