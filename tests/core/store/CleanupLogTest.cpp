/*
 * Pins the cleanup log as a text file of one JSON object per line: the exact bytes written, what a
 * line must hold to be read, and how damage is dealt with. Decoding is tested on single lines
 * first, then append and read on real files. Reading is lenient, skipping and counting bad lines,
 * while appending is strict and throws an error code instead of writing a bad entry or touching a
 * wrong kind of file. The last tests cover a full disk and a log of several megabytes.
 */
#include "core/store/CleanupLog.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <system_error>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// For literals known to parse; the result is dereferenced unchecked.
Date at(const char *iso)
{
    return *parseISO8601(iso);
}

// The action is left at its default, trashed. Together with fullLine this is one entry in both of
// its forms, so a change to either has to be made in both.
CleanupLogEntry fullEntry()
{
    CleanupLogEntry entry;
    entry.date = at("2025-03-01T09:30:00Z");
    entry.originalPath = "/home/u/dev/web/node_modules";
    entry.trashPath = "/home/u/.local/share/Trash/files/node_modules";
    entry.bytes = 1048576;
    entry.ruleID = "node.node_modules";
    entry.projectPath = "/home/u/dev/web";
    entry.markerDir = "/home/u/dev/web";
    entry.fileID = FileID{2049, 1234567};
    entry.cleanupID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    return entry;
}

// The size and the optional fields stay at their defaults, which the encoded line shows as 0 and
// as missing keys.
CleanupLogEntry minimalEntry(std::string path = "/home/u/dev/api/target")
{
    CleanupLogEntry entry;
    entry.date = at("2024-12-31T23:59:59Z");
    entry.originalPath = std::move(path);
    entry.ruleID = "rust.target";
    return entry;
}

// The expected bytes to the letter: keys in alphabetical order, also inside fileID, no blanks, and
// each slash written with a backslash before it.
const char *fullLine = R"({"action":"trashed","bytes":1048576,"cleanupID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
                       R"("date":"2025-03-01T09:30:00Z","fileID":{"device":2049,"inode":1234567},)"
                       R"("markerDir":"\/home\/u\/dev\/web","originalPath":"\/home\/u\/dev\/web\/node_modules",)"
                       R"("projectPath":"\/home\/u\/dev\/web","ruleID":"node.node_modules",)"
                       R"("trashPath":"\/home\/u\/.local\/share\/Trash\/files\/node_modules"})";

// "0,0,…,0" with `count` zeros.
std::string zeros(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i == 0 ? "0" : ",0";
    return text;
}

} // namespace

TEST(CleanupLog, LineIsCompactSortedWithEscapedSlashes)
{
    EXPECT_EQ(CleanupLog::encodeLine(fullEntry()), fullLine);
    // Absent values are left out, never written as null.
    EXPECT_EQ(CleanupLog::encodeLine(minimalEntry()),
        R"({"action":"trashed","bytes":0,"date":"2024-12-31T23:59:59Z","originalPath":"\/home\/u\/dev\/api\/target",)"
        R"("ruleID":"rust.target"})");
    // Fractions of a second are dropped.
    CleanupLogEntry fractional = minimalEntry();
    // Rounding 23:59:59.75 to the nearest second would carry the date into the next year, so this
    // tells dropping from rounding.
    fractional.date = fractional.date.addingSeconds(0.75);
    EXPECT_NE(CleanupLog::encodeLine(fractional).find(R"("date":"2024-12-31T23:59:59Z")"), std::string::npos);
}

TEST(CleanupLog, BothFormsOfSlashRead)
{
    std::string plain = fullLine;
    // After the backslash is erased, position at holds the slash itself, so the search goes on
    // from there without skipping a pair.
    for (size_t at = plain.find("\\/"); at != std::string::npos; at = plain.find("\\/", at))
        plain.erase(at, 1);
    // No backslash left means that the plain form has no escape of any kind.
    ASSERT_EQ(plain.find('\\'), std::string::npos);

    const auto escaped = CleanupLog::decodeLine(fullLine);
    const auto unescaped = CleanupLog::decodeLine(plain);
    ASSERT_TRUE(escaped) << escaped.error;
    ASSERT_TRUE(unescaped) << unescaped.error;
    EXPECT_EQ(*escaped.value, fullEntry());
    EXPECT_EQ(*unescaped.value, fullEntry());
}

TEST(CleanupLog, LinesThatDoNotDecode)
{
    // A valid line but for the missing size. Most cases add a size and one fault, so that the
    // fault alone can be the reason for the refusal.
    const std::string base = R"("date":"2025-03-01T09:30:00Z","originalPath":"/a/b","ruleID":"r")";
    // The size limit is 2 to the power of 50, so 1125899906842625 is one byte too many. For the
    // depth the outer object counts as a level: with 8 arrays inside it there are 9. For the
    // values the object and its five members count as 6, and 1019 zeros bring them to 1025.
    const std::string lines[] = {
        // not a JSON object
        "garbage",
        R"({"date":"2025-03-01T09:30:00Z","originalPath":"/a/b")",
        "[1,2]",
        R"("text")",
        "42",
        "null",
        "   ",
        "{" + base + R"(,"bytes":1}{})",
        // a required member missing or null
        R"({"originalPath":"/a/b","ruleID":"r","bytes":1})",
        R"({"date":"2025-03-01T09:30:00Z","ruleID":"r","bytes":1})",
        R"({"date":"2025-03-01T09:30:00Z","originalPath":"/a/b","bytes":1})",
        "{" + base + "}",
        R"({"date":null,"originalPath":"/a/b","ruleID":"r","bytes":1})",
        R"({"date":"2025-03-01T09:30:00Z","originalPath":null,"ruleID":"r","bytes":1})",
        "{" + base + R"(,"bytes":null})",
        // a date not in the one form
        R"({"date":"2025-03-01 09:30:00Z","originalPath":"/a/b","ruleID":"r","bytes":1})",
        R"({"date":"2025-03-01T09:30:00.5Z","originalPath":"/a/b","ruleID":"r","bytes":1})",
        R"({"date":"2025-03-01T09:30:00+01:00","originalPath":"/a/b","ruleID":"r","bytes":1})",
        R"({"date":"2025-02-30T09:30:00Z","originalPath":"/a/b","ruleID":"r","bytes":1})",
        R"({"date":1740821400,"originalPath":"/a/b","ruleID":"r","bytes":1})",
        // an unknown action
        "{" + base + R"(,"bytes":1,"action":"deleted"})",
        "{" + base + R"(,"bytes":1,"action":"Trashed"})",
        "{" + base + R"(,"bytes":1,"action":1})",
        // implausible or mistyped sizes, huge numbers
        "{" + base + R"(,"bytes":-1})",
        "{" + base + R"(,"bytes":1125899906842625})",
        "{" + base + R"(,"bytes":99999999999999999999})",
        "{" + base + R"(,"bytes":1e400})",
        "{" + base + R"(,"bytes":1.5})",
        "{" + base + R"(,"bytes":"12"})",
        // an optional member of the wrong type
        "{" + base + R"(,"bytes":1,"trashPath":5})",
        "{" + base + R"(,"bytes":1,"fileID":"x"})",
        "{" + base + R"(,"bytes":1,"fileID":{"device":1}})",
        "{" + base + R"(,"bytes":1,"fileID":{"device":1,"inode":-1}})",
        "{" + base + R"(,"bytes":1,"fileID":{"device":1e30,"inode":1}})",
        "{" + base + R"(,"bytes":1,"cleanupID":false})",
        "{" + base + R"(,"bytes":1,"projectPath":[]})",
        "{" + base + R"(,"bytes":1,"markerDir":{}})",
        // bytes that are no UTF-8, nesting that is too deep
        "{" + base + ",\"bytes\":1,\"markerDir\":\"/a/\xFF\"}",
        "{" + base + ",\"bytes\":1,\"x\":" + std::string(300, '[') + std::string(300, ']') + "}",
        // a NUL byte after the object, or in it: the JSON library would stop reading there
        std::string(fullLine) + '\0' + "garbage",
        std::string(fullLine) + '\0',
        "{" + base + ",\"bytes\":1" + '\0' + "}",
        // nesting or values that no real line holds (8 levels and 1024 values at most)
        "{" + base + ",\"bytes\":1,\"x\":" + std::string(8, '[') + std::string(8, ']') + "}",
        "{" + base + ",\"bytes\":1,\"x\":[" + zeros(1019) + "]}", // 1025 values with the object and its members
    };
    for (const auto &line : lines)
        EXPECT_FALSE(CleanupLog::decodeLine(line)) << line;

    // The message begins with the name of the member at fault.
    EXPECT_EQ(CleanupLog::decodeLine("{" + base + R"(,"bytes":1125899906842625})").error, "bytes: Implausible size");
}

TEST(CleanupLog, LinesThatDecode)
{
    const std::string base = R"("date":"2025-03-01T09:30:00Z","originalPath":"/a/b","ruleID":"r")";

    // Each line comes with its own check, as the cases look at different fields.
    struct {
        std::string line;
        std::function<void(const CleanupLogEntry &)> check;
    } cases[] = {
        {"{" + base + R"(,"bytes":1125899906842624})",
            [](const CleanupLogEntry &e) {
                // Exactly 2 to the power of 50 is still accepted, and a missing action means
                // trashed.
                EXPECT_EQ(e.bytes, maximumLoggedBytes);
                EXPECT_EQ(e.action, CleanupLogEntry::Action::trashed);
            }},
        {"{" + base + R"(,"bytes":0,"action":null,"trashPath":null,"fileID":null,"cleanupID":null})",
            [](const CleanupLogEntry &e) {
                // A null counts as absent for optional members, while the required ones in the
                // test above fail on it.
                EXPECT_EQ(e.action, CleanupLogEntry::Action::trashed);
                EXPECT_FALSE(e.trashPath);
                EXPECT_FALSE(e.fileID);
                EXPECT_FALSE(e.cleanupID);
            }},
        {"{" + base + R"(,"bytes":7,"action":"restored","future":{"key":[1,2]}})",
            [](const CleanupLogEntry &e) {
                // The unknown member is passed over, so a line with additional keys still reads.
                EXPECT_EQ(e.action, CleanupLogEntry::Action::restored);
                EXPECT_EQ(e.bytes, 7);
                EXPECT_EQ(e.originalPath, "/a/b");
                EXPECT_EQ(e.date, at("2025-03-01T09:30:00Z"));
            }},
        {"{" + base + R"(,"bytes":1,"fileID":{"device":-5,"inode":18446744073709551615,"extra":1}}  )" + "\r",
            [](const CleanupLogEntry &e) {
                // Unknown keys are ignored inside fileID too, and blanks and a carriage return may
                // follow the object. The inode is the largest 64-bit number, which a double could
                // not hold exactly.
                EXPECT_EQ(e.fileID, (FileID{-5, 18446744073709551615ull}));
            }},
        // at the limits: 8 levels, 1024 values
        {"{" + base + R"(,"bytes":2,"x":)" + std::string(7, '[') + std::string(7, ']') + "}",
            [](const CleanupLogEntry &e) {
                // The object and 7 arrays make 8 levels, one fewer than the refused line above.
                EXPECT_EQ(e.bytes, 2);
            }},
        {"{" + base + R"(,"bytes":3,"x":[)" + zeros(1018) + "]}",
            [](const CleanupLogEntry &e) {
                // The object, its five members and 1018 zeros make 1024 values.
                EXPECT_EQ(e.bytes, 3);
            }},
    };

    for (const auto &c : cases) {
        const auto decoded = CleanupLog::decodeLine(c.line);
        // Ends the test before the value is dereferenced below.
        ASSERT_TRUE(decoded) << c.line << ": " << decoded.error;
        c.check(*decoded.value);
    }
}

TEST(CleanupLog, AppendAndReadRoundTrip)
{
    TempDir dir;
    // The folder Quarnel does not exist yet; the first append has to create it.
    const CleanupLog log{dir / "Quarnel/cleanup-log.jsonl"};
    // A quote, a backslash, a tab and a two-byte letter each have to come back unchanged through
    // the JSON escapes.
    CleanupLogEntry restored = minimalEntry("/home/u/dev/caf\xC3\xA9 \"quoted\" back\\slash\ttab/target");
    restored.action = CleanupLogEntry::Action::restored;
    restored.bytes = maximumLoggedBytes;
    restored.fileID = FileID{-1, 18446744073709551615ull};
    const std::vector<CleanupLogEntry> first = {fullEntry(), minimalEntry()};

    log.append(first);
    // Each entry is followed by one line feed, the last one included.
    EXPECT_EQ(readFile(log.fileURL), std::string(fullLine) + "\n" + CleanupLog::encodeLine(minimalEntry()) + "\n");
    log.append({restored});

    const CleanupLog::Contents contents = log.read();
    // The second append adds to the first, and the entries come back in the order written.
    EXPECT_EQ(contents.entries, (std::vector<CleanupLogEntry>{fullEntry(), minimalEntry(), restored}));
    EXPECT_EQ(contents.unreadableLines, 0);
    EXPECT_FALSE(contents.readError);
}

TEST(CleanupLog, ReadingIsLenientLineByLine)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    const std::string good = CleanupLog::encodeLine(fullEntry());
    const std::string other = CleanupLog::encodeLine(minimalEntry());

    writeFile(log.fileURL, "\n\n\n");
    // Blank lines count neither as entries nor as unreadable.
    EXPECT_EQ(log.read(), CleanupLog::Contents{});

    // Damaged lines between good ones, blank lines, and a last line cut short by a crash.
    writeFile(log.fileURL,
        good + "\n\n{\"date\":\xFF\xFE}\n" + other + "\n{]\n" + good + "\n" + good.substr(0, good.size() / 2));
    const CleanupLog::Contents contents = log.read();
    EXPECT_EQ(contents.entries, (std::vector<CleanupLogEntry>{fullEntry(), minimalEntry(), fullEntry()}));
    // The three are the line with invalid bytes, the one with mismatched brackets and the half
    // line at the end. The blank line is not among them.
    EXPECT_EQ(contents.unreadableLines, 3);
    EXPECT_FALSE(contents.readError);

    // A last line complete but without its line feed reads.
    writeFile(log.fileURL, good + "\n" + other);
    // The missing line feed alone does not make the last line unreadable; what counts is whether
    // it decodes.
    EXPECT_EQ(log.read().entries, (std::vector<CleanupLogEntry>{fullEntry(), minimalEntry()}));
}

TEST(CleanupLog, LinesLongerThanAnyRealOneAreCountedUnreadUnparsed)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    const std::string good = CleanupLog::encodeLine(fullEntry());

    // A valid entry padded with blanks to exactly the limit reads; one byte more and it is unreadable.
    const auto padded = [&](size_t length) {
        std::string line = good;
        // The blanks go in after the opening brace, where JSON allows them. The length must not be
        // below that of good, or the unsigned difference would wrap round to a huge count.
        line.insert(1, length - good.size(), ' ');
        return line;
    };
    // Makes sure the helper hits the limit exactly, since the cases below differ by a single byte.
    ASSERT_EQ(padded(CleanupLog::maximumLineBytes).size(), CleanupLog::maximumLineBytes);
    // A damaged log: a line of nested arrays several read chunks long, and a last line that never ends.
    const std::string huge = "[" + std::string((size_t{3} << 20) - 2, '[') + "]";
    writeFile(log.fileURL,
        good + "\n" + padded(CleanupLog::maximumLineBytes) + "\n" + padded(CleanupLog::maximumLineBytes + 1) + "\n"
            + huge + "\n" + good + "\n" + std::string(CleanupLog::maximumLineBytes + 1, 'x'));
    const CleanupLog::Contents contents = log.read();
    EXPECT_EQ(contents.entries, (std::vector<CleanupLogEntry>{fullEntry(), fullEntry(), fullEntry()}));
    // Unreadable are the line one byte over the limit, the nested arrays and the unfinished last
    // line. The good line after the arrays still reads, so the reader finds its way back at the
    // next line feed.
    EXPECT_EQ(contents.unreadableLines, 3);
    EXPECT_FALSE(contents.readError);
}

TEST(CleanupLog, ReadOfAMissingOrWrongFile)
{
    TempDir dir;
    // A log that was never written is empty and no error, even when its folder is missing as well.
    EXPECT_EQ(CleanupLog{dir / "cleanup-log.jsonl"}.read(), CleanupLog::Contents{});
    EXPECT_EQ(CleanupLog{dir / "missing/folder/cleanup-log.jsonl"}.read(), CleanupLog::Contents{});

    makeDirs(dir / "folder/cleanup-log.jsonl");
    const CleanupLog::Contents folder = CleanupLog{dir / "folder/cleanup-log.jsonl"}.read();
    EXPECT_TRUE(folder.entries.empty());
    // What stands in the log's place but is no file is reported, so it cannot be mistaken for an
    // empty log.
    EXPECT_EQ(folder.readError, "Is a directory");

    writeFile(dir / "file", "x");
    EXPECT_EQ(CleanupLog{dir / "file/cleanup-log.jsonl"}.read().readError, "Not a directory");

    // Opening a pipe for reading normally waits for a writer, so the read has to refuse it without
    // hanging.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(CleanupLog{dir / "pipe"}.read().readError, "Invalid argument");

    // The link points to itself, so following it can never end. Just the presence of an error is
    // checked, not its text.
    makeSymlink("loop", dir / "loop");
    EXPECT_TRUE(CleanupLog{dir / "loop"}.read().readError);
}

TEST(CleanupLog, AppendEndsAnUnterminatedLastLineFirst)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    const std::string good = CleanupLog::encodeLine(fullEntry());

    // An empty file has no unfinished line, so no line feed may be put in front of the first
    // entry.
    writeFile(log.fileURL, "");
    log.append({fullEntry()});
    EXPECT_EQ(readFile(log.fileURL), good + "\n");

    // The first 40 bytes of a line stand for a write that was cut off.
    writeFile(log.fileURL, good + "\n" + good.substr(0, 40));
    log.append({minimalEntry()});
    // The torn line stays as it is and is only closed. Without that line feed the new entry would
    // be glued to it, and both would be lost as one unreadable line.
    EXPECT_EQ(
        readFile(log.fileURL), good + "\n" + good.substr(0, 40) + "\n" + CleanupLog::encodeLine(minimalEntry()) + "\n");
    const CleanupLog::Contents contents = log.read();
    EXPECT_EQ(contents.entries, (std::vector<CleanupLogEntry>{fullEntry(), minimalEntry()}));
    EXPECT_EQ(contents.unreadableLines, 1);
}

TEST(CleanupLog, AppendOfNothingTouchesNothing)
{
    TempDir dir;
    CleanupLog{dir / "Quarnel/cleanup-log.jsonl"}.append({});
    // Not even the log's folder is created for an empty list.
    EXPECT_TRUE(entryNames(dir.path()).empty());
}

TEST(CleanupLog, NoLineIsWrittenWithBytesThatAreNotUTF8)
{
    TempDir dir;
    const CleanupLog log{dir / "Quarnel/cleanup-log.jsonl"};
    CleanupLogEntry bad = minimalEntry("/home/u/dev/caf\xE9/target");
    // The first entry is valid, yet it is not written either: the batch is checked as a whole
    // before the folder or the file is made.
    EXPECT_EQ(errorCodeThrownBy([&] {
        log.append({fullEntry(), bad});
    }),
        EILSEQ);
    EXPECT_TRUE(entryNames(dir.path()).empty());

    log.append({fullEntry()});
    // Pointers to members let one loop damage each of the optional text fields in turn.
    for (auto field : {&CleanupLogEntry::trashPath,
             &CleanupLogEntry::projectPath,
             &CleanupLogEntry::markerDir,
             &CleanupLogEntry::cleanupID}) {
        CleanupLogEntry entry = fullEntry();
        // The first byte of a two-byte character without its second.
        entry.*field = "\xC3";
        EXPECT_EQ(errorCodeThrownBy([&] {
            log.append({entry});
        }),
            EILSEQ);
    }
    CleanupLogEntry badRule = fullEntry();
    badRule.ruleID = "node.\xED\xA0\x80"; // an encoded surrogate
    EXPECT_EQ(errorCodeThrownBy([&] {
        log.append({badRule});
    }),
        EILSEQ);
    // The five refused appends left the file exactly as the one good append made it.
    EXPECT_EQ(readFile(log.fileURL), std::string(fullLine) + "\n");
}

TEST(CleanupLog, AppendRefusesWhatIsNotItsFile)
{
    TempDir dir;
    const std::string good = CleanupLog::encodeLine(fullEntry()) + "\n";

    writeFile(dir / "elsewhere.jsonl", good);
    makeSymlink(dir / "elsewhere.jsonl", dir / "link.jsonl");
    makeDirs(dir / "folder.jsonl");
    writeFile(dir / "file", "");
    ASSERT_EQ(mkfifo((dir / "pipe.jsonl").c_str(), 0644), 0);
    writeFile(dir / "locked.jsonl", good);
    // Setting the flag needs privileges and a file system that supports it, so the result decides
    // below whether the last case runs.
    const bool locked = setImmutable(dir / "locked.jsonl", true);

    // Each path has its own code: a link is not followed, a folder is no file, a file cannot be a
    // parent folder, and a pipe is not a regular file.
    struct {
        std::string path;
        int error;
    } cases[] = {
        {dir / "link.jsonl", ELOOP},
        {dir / "folder.jsonl", EISDIR},
        {dir / "file/cleanup-log.jsonl", ENOTDIR},
        {dir / "pipe.jsonl", EINVAL},
    };

    for (const auto &c : cases) {
        EXPECT_EQ(errorCodeThrownBy([&] {
            CleanupLog{c.path}.append({minimalEntry()});
        }),
            c.error)
            << c.path;
    }
    // The refusal came before anything was written through the link.
    EXPECT_EQ(readFile(dir / "elsewhere.jsonl"), good);
    // Reading, unlike appending, follows the link.
    EXPECT_EQ(CleanupLog{dir / "link.jsonl"}.read().entries, std::vector<CleanupLogEntry>{fullEntry()});
    // Comes after the checks that need no privileges, so those have run even where the test is
    // skipped.
    if (!locked)
        GTEST_SKIP() << "chattr +i is not possible here";
    EXPECT_EQ(errorCodeThrownBy([&] {
        CleanupLog{dir / "locked.jsonl"}.append({minimalEntry()});
    }),
        EPERM);
    // The flag has to be cleared again, as a file that has it cannot be deleted with the temporary
    // folder. EXPECT_EQ does not end the test, so this is reached even if the check above fails.
    setImmutable(dir / "locked.jsonl", false);
    EXPECT_EQ(readFile(dir / "locked.jsonl"), good);
}

TEST(CleanupLog, FullDiskRaisesAndTheNextAppendRecovers)
{
    TempDir dir;
    makeDirs(dir / "volume");
    // A small volume of its own, so that filling it up does not affect the real disk.
    ScopedMount volume = ScopedMount::tmpfs(dir / "volume");
    if (!volume.active())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const CleanupLog log{dir / "volume/Quarnel/cleanup-log.jsonl"};
    // Written while there is room, so that the folder, the file and one good entry exist before
    // the disk is full.
    log.append({fullEntry()});

    // Fill the volume: what is left is less than the next append, so its first write is cut short.
    const int filler = ::open((dir / "volume/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(65536, 'x');
    // Large blocks fill most of the volume quickly; the single bytes after them use up what is too
    // small for a block.
    while (::write(filler, block.data(), block.size()) > 0) { }
    while (::write(filler, block.data(), 1) > 0) { }
    ::close(filler);
    // One such line takes 129 bytes with its line feed, so 200 of them need 25800 bytes.
    const std::vector<CleanupLogEntry> many(200, minimalEntry());

    EXPECT_EQ(errorCodeThrownBy([&] {
        log.append(many);
    }),
        ENOSPC);

    ASSERT_EQ(::unlink((dir / "volume/filler").c_str()), 0);
    // A path of its own tells this entry from the 200 before it.
    log.append({minimalEntry("/home/u/dev/after/target")});
    const CleanupLog::Contents contents = log.read();
    ASSERT_GE(contents.entries.size(), 2u);
    EXPECT_EQ(contents.entries.front(), fullEntry());
    EXPECT_EQ(contents.entries.back(), minimalEntry("/home/u/dev/after/target"));
    // The interrupted write can leave one torn line at most, which this append has to close first.
    EXPECT_LE(contents.unreadableLines, 1);
    // One entry, 200 and one more would make 202; fewer shows that part of the large append was
    // really lost.
    EXPECT_LT(contents.entries.size(), 202u);
}

TEST(CleanupLog, LongLogReadsWholeInFileOrder)
{
    TempDir dir;
    const CleanupLog log{dir / "cleanup-log.jsonl"};
    std::vector<CleanupLogEntry> written;
    for (int i = 0; i < 6000; ++i) {
        CleanupLogEntry entry = fullEntry();
        // A different number at the end of each path makes a lost, repeated or misplaced entry
        // show up in the comparison.
        entry.originalPath.append(1, '/').append(std::to_string(i));
        written.push_back(entry);
    }
    log.append(std::vector<CleanupLogEntry>(written.begin(), written.begin() + 3000));
    // The start of a line without a line feed, which ends up in the middle of the log. The second
    // append has to close it, or the entry numbered 3000 would be lost with it.
    writeFile(dir / "damage", "{\"date\":");
    const std::string damaged = readFile(log.fileURL) + readFile(dir / "damage");
    writeFile(log.fileURL, damaged);
    log.append(std::vector<CleanupLogEntry>(written.begin() + 3000, written.end()));
    // Guards the purpose of the test: if lines became shorter, the log might fit into fewer chunks
    // and no longer show that lines split between two of them read correctly.
    ASSERT_GT(readFile(log.fileURL).size(), size_t{2} << 20); // several read chunks

    const CleanupLog::Contents contents = log.read();
    // The damage in the middle costs just itself; the 3000 entries on either side are complete and
    // in order.
    EXPECT_EQ(contents.unreadableLines, 1);
    EXPECT_EQ(contents.entries, written);
}
