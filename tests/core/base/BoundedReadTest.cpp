/*
 * Pins down what readFileLimited returns for real files built in a temporary folder. For the whole
 * part the limit is a ceiling, and a longer file gives nothing; for head and tail it is the length
 * of the cut. Refusal is std::nullopt, kept apart from the empty string that an empty file or a
 * zero limit gives.
 */
#include "core/base/BoundedRead.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;

TEST(BoundedRead, ReadsWithinTheLimitByPart)
{
    TempDir dir;
    const std::string file = dir / "file";
    writeFile(file, "0123456789");

    struct Case {
        ReadPart part;
        size_t limit;
        std::optional<std::string> expected;
    };

    // The file holds 10 bytes, so limits 9 and 10 lie on either side of the ceiling, and 100 shows
    // that a limit past the end adds nothing.
    const Case cases[] = {
        {ReadPart::whole, 10, "0123456789"},
        {ReadPart::whole, 100, "0123456789"},
        {ReadPart::whole, 9, std::nullopt}, // refused whole, never cut
        {ReadPart::head, 4, "0123"},
        {ReadPart::head, 100, "0123456789"},
        {ReadPart::tail, 4, "6789"},
        {ReadPart::tail, 10, "0123456789"},
        {ReadPart::tail, 100, "0123456789"},
        {ReadPart::head, 0, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(readFileLimited(file, c.limit, c.part), c.expected)
            << "part " << static_cast<int>(c.part) << " limit " << c.limit;
    }

    writeFile(dir / "empty", "");
    EXPECT_EQ(readFileLimited(dir / "empty", 10, ReadPart::whole), "");
    EXPECT_EQ(readFileLimited(dir / "empty", 10, ReadPart::tail), "");
}

TEST(BoundedRead, LargeTailIsTheEndOfTheFile)
{
    TempDir dir;
    std::string contents;
    for (int i = 0; i < 100000; ++i)
        contents += std::to_string(i) + "\n";
    writeFile(dir / "log", contents);
    // The contents come to 588,890 bytes (488,890 digits and 100,000 newlines), so this tail
    // starts at offset 580,698.
    EXPECT_EQ(readFileLimited(dir / "log", 8192, ReadPart::tail), contents.substr(contents.size() - 8192));
    EXPECT_EQ(readFileLimited(dir / "log", 65536, ReadPart::head), contents.substr(0, 65536));
    EXPECT_EQ(readFileLimited(dir / "log", contents.size(), ReadPart::whole), contents);
}

TEST(BoundedRead, FinalSymbolicLinkIsOpenedOnlyWhenAllowed)
{
    TempDir dir;
    writeFile(dir / "target", "data");
    makeSymlink("target", dir / "link");
    EXPECT_EQ(readFileLimited(dir / "link", 100, ReadPart::whole), std::nullopt);
    EXPECT_EQ(readFileLimited(dir / "link", 100, ReadPart::whole, FinalLink::follow), "data");
}

TEST(BoundedRead, OnlyRegularFilesAreRead)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    makeSymlink(dir / "fifo", dir / "to-fifo");
    makeDirs(dir / "folder");

    // A FIFO with no writer would block a plain open or read forever.
    EXPECT_EQ(readFileLimited(dir / "fifo", 100, ReadPart::whole), std::nullopt);
    // Following the link is allowed here, so the refusal has to come from the kind of file behind
    // it.
    EXPECT_EQ(readFileLimited(dir / "to-fifo", 100, ReadPart::tail, FinalLink::follow), std::nullopt);
    EXPECT_EQ(readFileLimited(dir / "folder", 100, ReadPart::whole), std::nullopt);
    // A head of 100 bytes could be read from this endless device, so a bounded length is not
    // enough to accept it.
    EXPECT_EQ(readFileLimited("/dev/zero", 100, ReadPart::head, FinalLink::follow), std::nullopt);
    EXPECT_EQ(readFileLimited(dir / "missing", 100, ReadPart::whole), std::nullopt);
    EXPECT_EQ(readFileLimited(dir / "folder/missing/below", 100, ReadPart::whole), std::nullopt);
}
