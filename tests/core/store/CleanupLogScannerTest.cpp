/*
 * Checks a quick scanner for log lines against the general JSON decoder. The scanner may decline a
 * line by returning nothing, but an entry it does return has to equal the one the general decoder
 * finds. Lines from the writer must be accepted, unusual ones are left to the general decoder, and
 * randomly damaged ones test the agreement on a large scale. CleanupLog::decodeLine is held to the
 * general decoder's value as well, whether or not the scanner took the line.
 */
#include "core/store/CleanupLogScanner.h"

#include "core/store/CleanupLogJson.h"

#include <gtest/gtest.h>
#include <random>

using namespace quarnel;

namespace
{

// The general decoder alone, the reference for the scanner.
Decoded<CleanupLogEntry> decodeGenerally(std::string_view line)
{
    std::string error;
    const std::optional<Json> json = JsonRead::parse(line, &error);
    if (!json)
        return {std::nullopt, error};
    return decodeCleanupLogEntry(*json);
}

// Three entries at the edges of the format: one with each optional field set, one with none of
// them and the largest size, and one with characters that need escaping.
std::vector<CleanupLogEntry> sampleEntries()
{
    std::vector<CleanupLogEntry> entries;
    CleanupLogEntry full;
    full.date = *parseISO8601("2025-03-01T09:30:00Z");
    full.originalPath = "/home/u/dev/web/node_modules";
    full.trashPath = "/home/u/.local/share/Trash/files/node_modules.2";
    full.bytes = 1048576;
    full.ruleID = "node.node_modules";
    full.projectPath = "/home/u/dev/web";
    full.markerDir = "/home/u/dev/web/packages/ui";
    full.fileID = FileID{-2049, 18446744073709551615ull};
    full.cleanupID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    entries.push_back(full);

    CleanupLogEntry minimal;
    minimal.date = *parseISO8601("0001-01-01T00:00:00Z");
    minimal.action = CleanupLogEntry::Action::restored;
    minimal.bytes = maximumLoggedBytes;
    minimal.ruleID = full.ruleID;
    entries.push_back(minimal);

    CleanupLogEntry awkward = full;
    // The NUL is added as a separate char, because a string built from a literal ends at the first
    // NUL.
    awkward.originalPath =
        std::string("/home/u/dev/\"quoted\"\\back\tslash\x01\x1f\x7f/caf\xC3\xA9/\xF0\x9F\x93\xA6") + '\0';
    awkward.fileID = FileID{std::numeric_limits<std::int64_t>::min(), 0};
    awkward.bytes = 0;
    entries.push_back(awkward);
    return entries;
}

} // namespace

TEST(CleanupLogScanner, ReadsEverythingTheWriterWrites)
{
    for (const auto &entry : sampleEntries()) {
        const std::string line = CleanupLog::encodeLine(entry);
        EXPECT_EQ(CleanupLogScanner::scan(line), entry) << line;
    }
}

TEST(CleanupLogScanner, LeavesUnusualLinesToTheGeneralDecoder)
{
    const std::string lines[] = {
        R"({"bytes":1,"date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r"})",
        R"({"bytes":1, "date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r"})",
        R"({"bytes":1,"date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r","x":1})",
        R"({"bytes":1,"date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r","trashPath":null})",
        R"({"bytes":1,"date":"2025-03-01T09:30:00Z","originalPath":"/\u00e9","ruleID":"r"})",
        R"({"bytes":1.0,"date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r"})",
        R"({"bytes":1,"bytes":2,"date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r"})",
        R"({"bytes":1,"date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r"} )",
    };
    EXPECT_TRUE(CleanupLogScanner::scan(lines[0]));
    for (size_t i = 1; i < std::size(lines); ++i) {
        EXPECT_FALSE(CleanupLogScanner::scan(lines[i])) << lines[i];
        // Only the values are compared, so the two decoders may word an error differently.
        EXPECT_EQ(CleanupLog::decodeLine(lines[i]).value, decodeGenerally(lines[i]).value) << lines[i];
    }
}

// Random damage to real lines: whatever the scanner accepts, the general decoder must decode to the same entry, and
// the combined decoder must agree with the general one on every line.
TEST(CleanupLogScanner, AgreesWithTheGeneralDecoderOnDamagedLines)
{
    std::vector<std::string> seeds;
    for (const auto &entry : sampleEntries())
        seeds.push_back(CleanupLog::encodeLine(entry));
    // These two hold valid JSON that the writer would not produce: a negative zero, keys out of
    // order and an escaped letter. Inside the raw strings the backslashes reach the decoder as
    // they stand.
    seeds.push_back(
        R"({"bytes":-0,"date":"2025-03-01T09:30:00Z","originalPath":"/a","ruleID":"r","action":"trashed"})");
    seeds.push_back(R"({"fileID":{"inode":7,"device":-9223372036854775808},"bytes":9,"date":"2024-02-29T23:59:59Z",)"
                    R"("ruleID":"x","originalPath":"/p\u0041\n"})");

    static constexpr char interesting[] = "\"\\/{}[]:,.-+eEu0123456789 nulltrue\x01\x7f\xC3\xA9\xFF\xED\xA0\x80";
    // The explicit length drops the terminating NUL of the literal.
    const std::string alphabet(interesting, sizeof interesting - 1);
    // The fixed seed lets a failing line come up again in the next run.
    std::mt19937 random(20250301);
#ifdef QUARNEL_SANITIZED_BUILD
    // Sanitizers slow the code down, so fewer rounds are run.
    constexpr int rounds = 8000;
#else
    constexpr int rounds = 40000;
#endif
    int scanned = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string line = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 3);
        // Erasing can empty a short line, and taking the remainder by a size of zero is undefined,
        // hence the second condition.
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const size_t at = random() % line.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 4) {
            case 0:
                line[at] = c;
                break;
            case 1:
                line.erase(at, 1);
                break;
            case 2:
                line.insert(at, 1, c);
                break;
            default: {
                // Copies up to 11 bytes from elsewhere in the line, which can double digits,
                // quotes or parts of keys.
                const std::string piece = line.substr(random() % line.size(), random() % 12);
                line.insert(at, piece);
                break;
            }
            }
        }
        const auto general = decodeGenerally(line);
        if (const auto fast = CleanupLogScanner::scan(line)) {
            ++scanned;
            // Has to stop the test on failure, as the next line dereferences the value.
            ASSERT_TRUE(general.value) << line << ": " << general.error;
            ASSERT_EQ(*fast, *general.value) << line;
        }
        ASSERT_EQ(CleanupLog::decodeLine(line).value, general.value) << line;
    }
    // The damage must leave enough valid lines for the comparison to mean something.
    EXPECT_GT(scanned, rounds / 40);
}
