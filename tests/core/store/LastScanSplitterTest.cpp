#include "core/store/LastScanSplitter.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace quarnel;

namespace
{

// Every call as it came: 'm' for members, 'b' for the beginning of a "projects" array, 'p' for its elements.
class Recorder final : public LastScanSplitter::Sink
{
public:
    explicit Recorder(std::size_t padding = 0)
        : m_padding(padding)
    {
    }

    std::vector<std::pair<char, std::string>> calls;
    bool paddedWithSpaces = true;

    bool isProjects(std::string_view quotedKey) override { return quotedKey == R"("pro\u006aects")"; }

    void members(std::string_view object) override { record('m', object); }

    void projectsBegin() override { calls.emplace_back('b', ""); }

    void projects(std::string_view array) override { record('p', array); }

private:
    void record(char kind, std::string_view piece)
    {
        const std::string_view after(piece.data() + piece.size(), m_padding);
        paddedWithSpaces = paddedWithSpaces && after.find_first_not_of(' ') == std::string_view::npos;
        calls.emplace_back(kind, std::string(piece));
    }

    std::size_t m_padding;
};

// Reads `text` as a file would be read, at most `failAfter` bytes before an error.
LastScanSplitter::Read reading(std::string_view text, std::size_t failAfter = std::string_view::npos)
{
    return [text, failAfter, offset = std::size_t{0}](char *buffer, std::size_t bytes) mutable -> std::ptrdiff_t {
        if (offset >= failAfter)
            return -1;
        const std::size_t n = std::min({bytes, text.size() - offset, failAfter - offset});
        std::memcpy(buffer, text.data() + offset, n);
        offset += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

std::string joined(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : std::string(separator)) + part;
    return text;
}

} // namespace

// Members and projects come in runs that stop once they reach the piece's size: no piece holds more than that and
// one value, so that the parser never sees more than a little of the file. Together the runs hold every value's text
// exactly as the file has it, in the file's order, whatever lies across the blocks it is read in.
TEST(LastScanSplitter, HandsTheTextOnInRunsOfBoundedSize)
{
    std::vector<std::string> members;
    for (int i = 0; i < 100; ++i)
        members.push_back("\"k" + std::to_string(i) + R"(": [")" + std::string(i % 23, '}') + R"(\"", 1])");
    std::vector<std::string> projects;
    for (int i = 0; i < 300; ++i) {
        projects.push_back(R"({"path": "/p/)" + std::to_string(i) + R"(", "pad": [")"
            + std::string(static_cast<std::size_t>(i % 37), i % 2 ? ']' : '{') + R"(\\"]})");
    }
    const std::string text =
        "{" + joined(members, ", ") + R"(, "projects": [)" + joined(projects, ",\n ") + R"(], "last": [3]})";
    const std::size_t pieceBytes = 1000;
    const std::size_t longest = 100;

    for (const std::size_t blockBytes : {1, 7, 100, 65536}) {
        Recorder sink(8);
        ASSERT_TRUE(LastScanSplitter::split(reading(text), sink, {blockBytes, pieceBytes, 8})) << blockBytes;
        EXPECT_TRUE(sink.paddedWithSpaces);
        std::vector<std::string> memberRuns;
        std::vector<std::string> projectRuns;
        std::string calls;
        for (const auto &[kind, piece] : sink.calls) {
            if (calls.empty() || calls.back() != kind)
                calls += kind;
            if (kind == 'b')
                continue;
            EXPECT_LE(piece.size(), pieceBytes + longest) << blockBytes;
            EXPECT_EQ(piece.front(), kind == 'm' ? '{' : '[');
            EXPECT_EQ(piece.back(), kind == 'm' ? '}' : ']');
            (kind == 'm' ? memberRuns : projectRuns).push_back(piece.substr(1, piece.size() - 2));
        }
        EXPECT_EQ(calls, "mbpm") << blockBytes;
        EXPECT_EQ(joined(memberRuns, ", "), joined(members, ", ") + R"(, "last": [3])");
        EXPECT_EQ(joined(projectRuns, ",\n "), joined(projects, ",\n "));
        EXPECT_GE(projectRuns.size(), 10U) << "a run must stop at the piece's size";
    }
    Recorder sink;
    EXPECT_EQ(LastScanSplitter::countProjects(reading(text), sink, 7), std::vector<std::size_t>{300});
}

// Only arrays of the top object's "projects" members count, each in turn, however the key is written; one inside
// another member is a value like any other.
TEST(LastScanSplitter, CountsTheElementsOfEachProjectsArray)
{
    const std::string text = R"({"projects": [1, [2, 3], {"projects": [4]}], "x": {"projects": []}, )"
                             R"("pro\u006aects": [], "projects": ["]", "[\"", 5]})";
    Recorder counting;
    EXPECT_EQ(LastScanSplitter::countProjects(reading(text), counting, 3), (std::vector<std::size_t>{3, 0, 3}));
    EXPECT_TRUE(counting.calls.empty());

    Recorder sink;
    ASSERT_TRUE(LastScanSplitter::split(reading(text), sink, {3, 1 << 20, 0}));
    const std::vector<std::pair<char, std::string>> expected = {
        {'b', ""},
        {'p', R"([1, [2, 3], {"projects": [4]}])"},
        {'m', R"({"x": {"projects": []}})"},
        {'b', ""},
        {'b', ""},
        {'p', R"(["]", "[\"", 5])"},
    };
    EXPECT_EQ(sink.calls, expected);
}

// A read error anywhere ends the split as malformed text does; so does text that cannot be split.
TEST(LastScanSplitter, AReadErrorOrMalformedTextRefuses)
{
    const std::string text = R"({"date": 1, "projects": [{"a": 1}, {"b": 2}]})";
    for (const std::size_t failAfter :
        {std::size_t{0}, std::size_t{1}, std::size_t{20}, text.size() - 1, text.size()}) {
        Recorder sink;
        EXPECT_FALSE(LastScanSplitter::split(reading(text, failAfter), sink, {4, 8, 0})) << failAfter;
        EXPECT_EQ(LastScanSplitter::countProjects(reading(text, failAfter), sink, 4), std::nullopt) << failAfter;
    }
    for (const std::string_view malformed : {R"({"date": 1, "projects": [{"a": 1} {"b": 2}]})",
             R"({"date": 1, "projects": {}})",
             R"({"date": 1, "projects": [{"a": 1}]} [])",
             R"({"date": 1, "projects": [{"a": "1}]})"}) {
        Recorder sink;
        EXPECT_FALSE(LastScanSplitter::split(reading(malformed), sink, {4, 8, 0})) << malformed;
        EXPECT_EQ(LastScanSplitter::countProjects(reading(malformed), sink, 4), std::nullopt) << malformed;
    }
}
