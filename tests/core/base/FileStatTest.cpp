/*
 * Checks FileStat, FileKind and FileID against real objects in temporary folders and against
 * hand-built values. The disk tests create a file, link, fifo or folder, read it through
 * FileStat::lstat, and compare kind, identity, allocated bytes, link count and time with what the
 * system calls report. The FileID tests go from a stat structure to JSON and back, through a table
 * of accepted and refused JSON texts, and end with how evenly std::hash<FileID> fills an
 * unordered_set.
 */
#include "core/base/FileStat.h"

#include "core/base/FileStatJson.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

using namespace quarnel;
using namespace quarnel::test;

TEST(FileStat, SymbolicLinkIsReportedAsLinkWithItsOwnIdentity)
{
    TempDir dir;
    makeDirs(dir / "target");
    makeSymlink(dir / "target", dir / "link");

    auto link = FileStat::lstat(dir / "link");
    auto target = FileStat::lstat(dir / "target");
    ASSERT_TRUE(link && target);
    EXPECT_EQ(link->kind, FileKind::symlink);
    EXPECT_EQ(target->kind, FileKind::directory);
    // A link has an inode of its own, so equal ids here would mean that the link had been followed
    // to its target.
    EXPECT_NE(link->fileID, target->fileID);

    struct stat raw {
    };

    // The system's own answer serves as the reference. st_dev is unsigned on Linux while FileID
    // keeps the device signed, hence the cast before comparing.
    ASSERT_EQ(::lstat((dir / "link").c_str(), &raw), 0);
    EXPECT_EQ(link->fileID.inode, raw.st_ino);
    EXPECT_EQ(link->fileID.device, static_cast<std::int64_t>(raw.st_dev));
}

TEST(FileStat, AllocatedBytesAreBlocksNotLength)
{
    TempDir dir;
    writeFileOfSize(dir / "data", 10000);
    writeFile(dir / "empty", "");
    int fd = ::open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Extending an empty file with ftruncate sets its length without writing data. On a file
    // system with holes it then has 50,000,000 bytes of length but hardly any blocks, which is
    // what tells allocated size from length below.
    ASSERT_EQ(ftruncate(fd, 50'000'000), 0);
    ::close(fd);

    auto data = FileStat::lstat(dir / "data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->kind, FileKind::regularFile);
    EXPECT_EQ(data->allocatedBytes, allocatedBytes(dir / "data"));
    EXPECT_GE(data->allocatedBytes, 10000);
    // Blocks are counted in units of 512 bytes, so the total is a multiple of 512 and, for 10,000
    // bytes of content, larger than the length: 10,000 is not such a multiple.
    EXPECT_EQ(data->allocatedBytes % 512, 0);
    EXPECT_EQ(data->linkCount, 1u);

    EXPECT_EQ(FileStat::lstat(dir / "empty")->allocatedBytes, 0);
    EXPECT_LT(FileStat::lstat(dir / "sparse")->allocatedBytes, 50'000'000);
}

TEST(FileStat, LinkCountAndModificationTime)
{
    TempDir dir;
    writeFile(dir / "a", "x");
    makeHardLink(dir / "a", dir / "b");
    // The array holds the access time, then the modification time. 250,000,000 nanoseconds are
    // 0.25 s, a fraction that binary floating point holds exactly, so the expected
    // 1,600,000,000.25 carries no rounding.
    struct timespec times[2] = {{1'600'000'000, 250'000'000}, {1'600'000'000, 250'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    auto a = FileStat::lstat(dir / "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->linkCount, 2u);
    EXPECT_DOUBLE_EQ(a->modified, 1'600'000'000.25);
    // Hard links are two names of one inode, so both paths must give the same identity.
    EXPECT_EQ(a->fileID, FileStat::lstat(dir / "b")->fileID);
}

TEST(FileStat, KindsOfOtherObjects)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(FileStat::lstat(dir / "fifo")->kind, FileKind::other);
    EXPECT_FALSE(FileStat::lstat(dir / "absent"));
}

TEST(FileStat, IsMissingOnlyForAbsentPaths)
{
    TempDir dir;
    writeFile(dir / "file", "x");
    makeDirs(dir / "closed/inner");

    EXPECT_TRUE(FileStat::isMissing(dir / "absent"));
    // The parent exists but is a regular file, so nothing can lie below it. This counts as missing
    // just like a plain absent name.
    EXPECT_TRUE(FileStat::isMissing(dir / "file/below")); // ENOTDIR
    EXPECT_FALSE(FileStat::isMissing(dir / "file"));
    EXPECT_FALSE(FileStat::isMissing(dir / "closed/inner"));

    // A folder that cannot be searched hides its entries, but they are not missing.
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0700), 0);
    const std::string inner = dir / "closed/inner";
    // The code returned tells the cases apart: 0 is the right answer, 1 means a hidden entry was
    // taken for a missing one, and 2 means lstat still reached it, so the test proved nothing. An
    // empty result means the privileges could not be dropped, which skips the test.
    auto result = runUnprivileged([&] {
        if (FileStat::lstat(inner))
            return 2; // permissions did not apply
        return FileStat::isMissing(inner) ? 1 : 0;
    });
    if (!result)
        GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(*result, 0);
}

TEST(FileKind, RawValuesRoundTripExactly)
{
    for (FileKind kind : {FileKind::directory, FileKind::regularFile, FileKind::symlink, FileKind::other}) {
        EXPECT_EQ(fileKindFromRaw(rawValue(kind)), kind);
        EXPECT_EQ(toJson(kind), Json(std::string(rawValue(kind))));
    }
    EXPECT_EQ(rawValue(FileKind::symlink), "symlink");
    // Matching is by exact bytes, and an unknown text gives no kind instead of falling back to
    // FileKind::other.
    EXPECT_FALSE(fileKindFromRaw("Symlink"));
    EXPECT_FALSE(fileKindFromRaw(""));
}

TEST(FileID, DeviceIsKeptAsSignedValue)
{
    struct stat status {
    };

    // All bits set but the lowest is -2 in two's complement. The JSON therefore has to carry a
    // negative device and give it back unchanged.
    status.st_dev = static_cast<dev_t>(0xFFFFFFFFFFFFFFFEull);
    status.st_ino = 42;
    const FileID id = fileIDOf(status);
    EXPECT_EQ(id.device, -2);
    auto decoded = decodeFileID(toJson(id));
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.value, id);
}

// One row of the decoding table. The device and inode are compared only when decodes is true, so
// refused rows just put 0 there.
struct FileIDCase {
    const char *json;
    bool decodes;
    std::int64_t device;
    std::uint64_t inode;

    // GoogleTest finds this by argument-dependent lookup and names a failing row by its JSON text
    // instead of dumping the bytes of the structure.
    friend void PrintTo(const FileIDCase &c, std::ostream *os) { *os << c.json; }
};

class FileIDDecoding : public testing::TestWithParam<FileIDCase>
{
};

TEST_P(FileIDDecoding, FollowsTheRules)
{
    const auto &c = GetParam();
    auto json = Json::parse(c.json);
    auto decoded = decodeFileID(json);
    EXPECT_EQ(bool(decoded), c.decodes) << c.json;
    // Both conditions are needed: a row that should decode but does not is already reported above,
    // and its empty value must not be dereferenced.
    if (c.decodes && decoded) {
        EXPECT_EQ(decoded.value->device, c.device);
        EXPECT_EQ(decoded.value->inode, c.inode);
    }
    if (!c.decodes) {
        EXPECT_FALSE(decoded.error.empty());
    }
}

// The rows sit on the edges of the two integer types. 18446744073709551615 is the largest unsigned
// 64-bit value and must arrive exactly, which a double could not hold. 9223372036854775808 is one
// more than a signed 64-bit device can take. 3.0 is accepted as a whole number, whereas 2.5 has a
// fraction and 1e30 is whole but too large. Unknown keys are ignored; a missing key, a null, a
// string or a value that is no object is refused.
INSTANTIATE_TEST_SUITE_P(Cases,
    FileIDDecoding,
    testing::Values(FileIDCase{R"({"device":1,"inode":2})", true, 1, 2},
        FileIDCase{R"({"device":-5,"inode":18446744073709551615})", true, -5, 18446744073709551615ull},
        FileIDCase{R"({"device":1,"inode":2,"extra":"x"})", true, 1, 2},
        FileIDCase{R"({"device":3.0,"inode":4})", true, 3, 4},
        FileIDCase{R"({"device":1})", false, 0, 0},
        FileIDCase{R"({"inode":1})", false, 0, 0},
        FileIDCase{R"({"device":1,"inode":"2"})", false, 0, 0},
        FileIDCase{R"({"device":1,"inode":-1})", false, 0, 0},
        FileIDCase{R"({"device":1,"inode":2.5})", false, 0, 0},
        FileIDCase{R"({"device":9223372036854775808,"inode":1})", false, 0, 0},
        FileIDCase{R"({"device":1,"inode":1e30})", false, 0, 0},
        FileIDCase{R"({"device":null,"inode":1})", false, 0, 0},
        FileIDCase{R"([1,2])", false, 0, 0},
        FileIDCase{R"("device")", false, 0, 0}));

TEST(FileID, HashDistinguishesFields)
{
    std::hash<FileID> hash;
    EXPECT_EQ(hash(FileID{1, 2}), hash(FileID{1, 2}));
    EXPECT_NE(hash(FileID{1, 2}), hash(FileID{2, 1}));
}

namespace
{

// The largest bucket of a table holding `ids`.
size_t largestBucket(const std::vector<FileID> &ids)
{
    // The set drops duplicates, so callers must pass distinct identities for the bucket sizes to
    // say anything about the hash.
    const std::unordered_set<FileID> table(ids.begin(), ids.end());
    size_t largest = 0;
    for (size_t bucket = 0; bucket < table.bucket_count(); ++bucket)
        largest = std::max(largest, table.bucket_size(bucket));
    return largest;
}

} // namespace

TEST(FileID, HashSpreadsCraftedAndRegularIdentities)
{
    // Identities chosen so that the old combination (device, then inode added with a constant and shifts of the
    // device) gave every one of them the same hash, as a crafted cleanup log could.
    const auto oldHash = [](const FileID &id) {
        const auto h = static_cast<std::uint64_t>(id.device);
        return h ^ (id.inode + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    };
    constexpr std::uint64_t target = 0x0123456789ABCDEFull;
    std::vector<FileID> crafted;
    for (std::int64_t device = 1; device <= 50000; ++device) {
        const auto h = static_cast<std::uint64_t>(device);
        // This solves oldHash for the inode, with unsigned arithmetic that wraps modulo 2^64. For
        // device 1, h << 6 is 64 and h >> 2 is 0, so the inode is (target ^ 1) minus the constant
        // minus 64. Hashing adds both back and XORs with 1, which leaves target.
        crafted.push_back(FileID{device, (target ^ h) - 0x9E3779B97F4A7C15ull - (h << 6) - (h >> 2)});
    }
    for (const FileID &id : crafted)
        ASSERT_EQ(oldHash(id), target) << "the fixture must collide under the old hash";

    // Real shapes: sequential inodes on one device, the same inode on many devices, both near the ends of the range.
    std::vector<FileID> sequential, acrossDevices, extremes;
    for (std::uint64_t i = 0; i < 50000; ++i) {
        sequential.push_back(FileID{2049, 1000000 + i});
        acrossDevices.push_back(FileID{static_cast<std::int64_t>(i), 2});
        // The pairs stay distinct: i = 0 and 1 give devices -1 and -2 with the largest inode, i =
        // 2 and 3 the same devices with the inode one lower.
        extremes.push_back(FileID{-1 - static_cast<std::int64_t>(i % 2), ~std::uint64_t{0} - i / 2});
    }

    // 50,000 keys in about as many buckets: a uniform hash puts at most a handful in any one.
    for (const auto &[name, ids] : {std::pair{"crafted", &crafted},
             std::pair{"sequential", &sequential},
             std::pair{"across devices", &acrossDevices},
             std::pair{"extremes", &extremes}}) {
        // Under oldHash the crafted set would put its 50,000 keys into a single bucket, so the
        // bound of 16 separates the two clearly while leaving room for chance.
        EXPECT_LE(largestBucket(*ids), 16u) << name;
    }
    EXPECT_EQ(std::hash<FileID>{}(FileID{7, 9}), std::hash<FileID>{}(FileID{7, 9}));
    EXPECT_NE(std::hash<FileID>{}(FileID{7, 9}), std::hash<FileID>{}(FileID{9, 7}));
}
