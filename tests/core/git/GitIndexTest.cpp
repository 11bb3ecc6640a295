/*
 * Checks how GitIndex::trackedFileCounts counts tracked files per requested path from the raw
 * bytes of a Git index. Most inputs are put together in memory by buildIndex, which lays out
 * header, entries, extensions and checksum so that tests can then damage chosen bytes; one test
 * uses indexes written by Git itself. The rule throughout is that a readable index gives a count
 * for each requested path, zero included, while one that cannot be relied on gives no result
 * rather than a wrong one.
 */
#include "core/git/GitIndex.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Git stores its numbers with the highest byte first. Each cast keeps the low eight bits, so
// 0x01020304 becomes the bytes 01 02 03 04.
std::string be32(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string be16(std::uint16_t value)
{
    return {char(value >> 8), char(value)};
}

// Git's variable-length number: seven bits per byte, highest group first, with the top bit set on
// all but the last. Each further group is stored less one, which the decoder adds back. For 300
// the last byte is 300 & 127 = 0x2C; the remaining 2 is stored as 1, giving 81 2C.
std::string varint(std::uint64_t value)
{
    std::string bytes(1, char(value & 127));
    while (value >>= 7)
        bytes.insert(bytes.begin(), char(128 | (--value & 127)));
    return bytes;
}

struct IndexEntry {
    std::string path;
    bool extended = false;
};

// An index as Git writes it, with a checksum of 0xFF bytes (never verified).
std::string buildIndex(
    std::uint32_t version, size_t hashSize, const std::vector<IndexEntry> &entries, const std::string &extensions = {})
{
    // These twelve bytes are the whole header: signature, version and entry count at offsets 0, 4
    // and 8. Tests below patch the count by that offset.
    std::string bytes = "DIRC" + be32(version) + be32(static_cast<std::uint32_t>(entries.size()));
    std::string previous;
    for (const auto &entry : entries) {
        const size_t start = bytes.size();
        // Forty bytes of stat fields and then the object name; only the length of the name differs
        // between SHA-1 and SHA-256.
        bytes += std::string(40, 'S') + std::string(hashSize, '\x11');
        // The low twelve bits hold the path length. Longer paths are capped at 0xFFF, so that the
        // length cannot spill into the flag bits above.
        std::uint16_t flags = static_cast<std::uint16_t>(std::min<size_t>(entry.path.size(), 0xFFF));
        if (entry.extended)
            flags |= 0x4000;
        bytes += be16(flags);
        // The extended bit announces a second 16-bit word, which moves the start of the path by
        // two bytes.
        if (entry.extended)
            bytes += be16(0x2000);
        if (version == 4) {
            // Version 4 stores how many bytes to drop from the end of the previous path, then the
            // new ending, without padding. "a/two" after "a/one" shares "a/", so it is written as
            // 3, "two" and a NUL.
            size_t common = 0;
            while (common < previous.size() && common < entry.path.size() && previous[common] == entry.path[common])
                ++common;
            bytes += varint(previous.size() - common) + entry.path.substr(common) + '\0';
            previous = entry.path;
        } else {
            bytes += entry.path;
            // Pads the entry to a multiple of eight with one to eight NULs, so the path is always
            // terminated. With a 20-byte hash, "a/one" makes 67 bytes and gets 5 NULs to reach 72;
            // an entry of exactly 72 would grow to 80.
            const size_t length = ((bytes.size() - start) + 8) & ~size_t(7);
            bytes += std::string(length - (bytes.size() - start), '\0');
        }
    }
    return bytes + extensions + std::string(hashSize, '\xFF');
}

// The signature must be four characters, because the reader finds the size directly behind it.
std::string extension(const std::string &signature, const std::string &data)
{
    return signature + be32(static_cast<std::uint32_t>(data.size())) + data;
}

std::vector<std::string> keys(const TrackedFileCounts &counts)
{
    std::vector<std::string> result;
    for (const auto &[path, count] : counts)
        result.push_back(path);
    return result;
}

} // namespace

TEST(GitIndex, ReadsEveryVersionAndHashSize)
{
    const std::string longPrefix(300, 'p');
    // Kept in byte order, as Git sorts its index.
    const std::vector<IndexEntry> entries = {
        {"README"},
        {longPrefix + "/deep/one"},
        {"src/a.c"},
        {"src/b.c", true},
        {"src/lib/x.c"},
    };
    const std::vector<std::string> request = {"src", "src/lib", "README", longPrefix, "missing"};
    // A folder counts everything below it, so "src" includes the file in "src/lib". A file counts
    // itself, and an unknown path is still present with zero.
    const TrackedFileCounts expected = {{"src", 3}, {"src/lib", 1}, {"README", 1}, {longPrefix, 1}, {"missing", 0}};
    for (std::uint32_t version : {2u, 3u, 4u}) {
        for (size_t hashSize : {20u, 32u}) {
            std::vector<IndexEntry> adapted = entries;
            if (version == 2)
                adapted[3].extended = false; // version 2 has no extended flags
            const auto bytes = buildIndex(version, hashSize, adapted, extension("TREE", "whatever"));
            EXPECT_EQ(GitIndex::trackedFileCounts(bytes, request), expected)
                << "version " << version << ", hash " << hashSize;
        }
    }
    // In version 4, "src/a.c" after the long path strips more than 127 bytes: a strip count of two bytes.
    const std::string compressed = buildIndex(4, 20, entries);
    // The path before has 309 bytes and nothing in common with this one, so the strip count 309 is
    // stored as 81 35. Its first byte sits two places before the path and has the top bit set.
    EXPECT_NE(compressed[compressed.find("src/a.c") - 2] & 0x80, 0);
}

TEST(GitIndex, Sha256IndexThatLooksLikeSha1AtFirstIsReadAsSha256)
{
    // The first entry's object name is chosen so that, read with 20-byte names, its "flags" say 10 and exactly ten
    // bytes come before the next NUL: the probe alone would take the SHA-1 reading and count a path "abcdefghij".
    std::string bytes = buildIndex(2, 32, {{"x"}});
    const size_t hash = 12 + 40;
    bytes.replace(hash + 20, 12, std::string("\x00\x0A", 2) + "abcdefghij");
    // The high byte of the true flags, 00 01, is also the NUL that ends the false ten-byte path,
    // so this value is what makes the wrong reading fit.
    ASSERT_EQ(bytes.substr(hash + 32, 2), std::string("\x00\x01", 2));

    EXPECT_EQ(
        GitIndex::trackedFileCounts(bytes, {"x", "abcdefghij"}), (TrackedFileCounts{{"x", 1}, {"abcdefghij", 0}}));
}

TEST(GitIndex, EmptyIndexOfEitherHashSizeGivesZeros)
{
    // Without entries, only the bytes after the header can tell the hash size. Read with 20-byte
    // hashes, the 44-byte file leaves twelve 0xFF bytes, which would announce an extension far
    // larger than the file.
    for (size_t hashSize : {20u, 32u}) {
        EXPECT_EQ(GitIndex::trackedFileCounts(buildIndex(2, hashSize, {}), {"a"}), (TrackedFileCounts{{"a", 0}}));
        EXPECT_EQ(GitIndex::trackedFileCounts(buildIndex(2, hashSize, {}, extension("TREE", "t")), {"a"}),
            (TrackedFileCounts{{"a", 0}}));
    }
    // Four extra bytes are too few for an extension header, and no hash size accounts for them, so
    // there is no result instead of zeros.
    EXPECT_FALSE(GitIndex::trackedFileCounts(buildIndex(2, 20, {}) + "junk", {"a"}));
    EXPECT_EQ(GitIndex::trackedFileCounts("junk", {}), TrackedFileCounts{}); // nothing asked, nothing read
}

TEST(GitIndex, HostileIndexesGiveNoCounts)
{
    const std::vector<IndexEntry> two = {{"a/one"}, {"a/two"}};
    const std::string valid = buildIndex(2, 20, two);
    // Shows that the undamaged bytes are accepted, so the refusals below come from the damage.
    ASSERT_EQ(GitIndex::trackedFileCounts(valid, {"a"}), (TrackedFileCounts{{"a", 2}}));

    std::string hugeCount = valid;
    hugeCount.replace(8, 4, be32(0xFFFFFFFF));

    // Version 4: the second entry strips more bytes than the first path has.
    std::string overStrip = buildIndex(4, 20, two);
    // The byte before "two" is the strip count. It is 3 here and becomes 7, more than the five
    // bytes of "a/one".
    const size_t second = overStrip.find("two") - 1;
    ASSERT_EQ(overStrip[second], '\x03');
    overStrip[second] = '\x07';

    // Version 4: a strip count whose varint never ends before the data does, and one too large for 64 bits.
    std::string endless = buildIndex(4, 20, {{"a"}, {"b"}});
    endless.replace(endless.find('b') - 1, std::string::npos, "\x80\x80\x80");
    std::string tooLarge = buildIndex(4, 20, {{"a"}, {"b"}});
    // Thirteen bytes of seven bits each make 91 bits, more than a 64-bit count can hold.
    tooLarge.replace(tooLarge.find('b') - 1, 1, std::string(12, '\xFF') + '\x01');

    // The size 0xFFFFFFF0 would wrap around if added to the offset in 32 bits. The size 12 with
    // one data byte reaches eleven bytes into the checksum. A "link" extension means that entries
    // live in a shared index, so counting only these would give too few.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"entry count far beyond the data", hugeCount},
        {"strip count beyond the previous path", overStrip},
        {"endless strip count", endless},
        {"strip count overflowing", tooLarge},
        {"extension size beyond the file", buildIndex(2, 20, two, "TREE" + be32(0xFFFFFFF0) + "t")},
        {"extension ending inside the checksum", buildIndex(2, 20, two, "TREE" + be32(12) + "t")},
        {"split index", buildIndex(2, 20, two, extension("link", std::string(20, '\x22')))},
        {"path without its NUL", valid.substr(0, valid.size() - 20 - 20) + std::string(20, '\xFF')},
        {"no room for the checksum", valid.substr(0, valid.size() - 20)},
    };
    for (const auto &[name, bytes] : hostile)
        EXPECT_FALSE(GitIndex::trackedFileCounts(bytes, {"a"})) << name;

    // Unknown extensions are skipped.
    EXPECT_EQ(
        GitIndex::trackedFileCounts(buildIndex(2, 20, two, extension("ZZZZ", "q") + extension("UNTR", "")), {"a"}),
        (TrackedFileCounts{{"a", 2}}));
}

TEST(GitIndex, EveryCutOfARealIndexGivesTheTrueCountsOrNone)
{
    TempDir dir;
    makeDirs(dir / "p");
    git(dir / "p", {"init", "-q"});
    for (const char *file : {"a/b/one", "a/b/two", "a/three", "c", "d/e/f/g"})
        writeFile(dir / ("p/" + std::string(file)), file);
    git(dir / "p", {"add", "-A"});
    git(dir / "p", {"commit", "-q", "-m", "m"});
    const std::vector<std::string> request = {"a", "a/b", "d/e", "c"};
    const TrackedFileCounts truth = {{"a", 3}, {"a/b", 2}, {"d/e", 1}, {"c", 1}};

    // Rewriting the index in another version keeps the same entries, so the expected counts stay
    // the same.
    for (const std::string version : {"2", "4"}) {
        git(dir / "p", {"update-index", "--index-version", version});
        const std::string index = readFile(dir / "p/.git/index");
        ASSERT_EQ(GitIndex::trackedFileCounts(index, request), truth) << "version " << version;
        // Stops short of the full length, which the assertion above has covered. A cut that still
        // happens to parse is accepted only with the true counts.
        for (size_t length = 0; length < index.size(); ++length) {
            const auto counts = GitIndex::trackedFileCounts(std::string_view(index).substr(0, length), request);
            if (counts) {
                EXPECT_EQ(*counts, truth) << "version " << version << " cut to " << length;
            }
        }
    }
}

TEST(GitIndex, CorruptBytesNeverGiveMoreThanTheEntries)
{
    const std::string valid = buildIndex(4, 20, {{"a/one"}, {"a/two"}, {"b/x/y"}}, extension("TREE", "tree data"));
    const std::vector<std::string> request = {"a", "b", "b/x", "a/one"};
    const auto truth = GitIndex::trackedFileCounts(valid, request);
    ASSERT_TRUE(truth);

    for (size_t at = 0; at < valid.size(); ++at) {
        // Picks values at the edges of the format: 7F is the largest one-byte strip count, 80 and
        // FF announce a further byte, and '/' or 'a' leave a plausible path that belongs
        // elsewhere.
        for (char value : {'\0', '\x01', '\x7F', '\x80', '\xFF', '/', 'a'}) {
            std::string corrupt = valid;
            corrupt[at] = value;
            const auto counts = GitIndex::trackedFileCounts(corrupt, request);
            if (!counts)
                continue;
            // Even from damaged bytes, a result must hold one key per requested path.
            EXPECT_EQ(keys(*counts).size(), request.size());
            for (const auto &[path, count] : *counts) {
                EXPECT_GE(count, 0);
                // The index has three entries, and one entry can add at most one to a given path,
                // whatever its name has become.
                EXPECT_LE(count, 3) << "byte " << at << " set to " << int(value);
            }
        }
    }

    // The stat fields, object names and checksum are not read: changing them changes nothing.
    std::string restamped = valid;
    // Covers the first entry's 40 stat bytes and 20-byte object name, from offset 12 up to 72, and
    // stops right before its flags, which are read.
    for (size_t at = 12; at < 12 + 60; ++at)
        restamped[at] = '\x5A';
    restamped.replace(restamped.size() - 20, 20, std::string(20, '\0'));
    EXPECT_EQ(GitIndex::trackedFileCounts(restamped, request), truth);
}
