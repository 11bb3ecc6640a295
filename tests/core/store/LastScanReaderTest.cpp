#include "core/store/LastScanReader.h"

#include "core/base/Json.h"
#include "core/rules/ProjectJson.h"
#include "core/rules/RuleCatalog.h"
#include "core/store/SettingsStore.h"
#include "core/store/SettingsStoreJson.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// What the tree reader makes of a text: the reference every answer of the fast reader is held to.
std::optional<SettingsStore::CachedScan> treeDecode(std::string_view text, const JsonRead::Limits &limits)
{
    const std::optional<Json> json = JsonRead::parse(text, nullptr, limits);
    if (!json)
        return std::nullopt;
    Decoded<SettingsStore::CachedScan> decoded = decodeCachedScan(*json);
    if (!decoded || !decoded.value->isPlausible())
        return std::nullopt;
    for (Project &project : decoded.value->projects) {
        std::erase_if(project.artifacts, [](const Artifact &artifact) {
            return RuleCatalog::rule(artifact.ruleID) == nullptr;
        });
    }
    return std::move(decoded.value);
}

std::string describe(const std::optional<SettingsStore::CachedScan> &scan)
{
    return scan ? toJson(*scan).dump() : std::string("no cache");
}

// One project with every member, `extra` spliced in among them.
std::string projectText(std::string_view extra = "", std::string_view artifactExtra = "")
{
    return R"({"path": "/h/dev/web", "scanRoot": "/h/dev", "ecosystems": ["node", "python"], )"
           R"("isGitRepository": true, "lastModified": 760000000.5, "lastGitActivity": 759999999, )"
        + std::string(extra)
        + R"("sourceBytes": 4096, "usesFlutter": false, "unsupportedStacks": ["go", "elixir-or-other"], )"
          R"("sourceBytesByEcosystem": {"node": 4000, "python": 96, "cobol": 5}, "artifacts": [)"
          R"({"path": "/h/dev/web/node_modules", "ruleID": "node.node_modules", "markerDir": "/h/dev/web", )"
        + std::string(artifactExtra)
        + R"("fileID": {"device": 2049, "inode": 77}, "size": {"reclaimableBytes": 1048576, )"
          R"("sharedBytes": 4096, "itemCount": 310}, "trackedFiles": 3, "gitTrackingUnknown": true}, )"
          R"({"path": "/h/dev/web/.next", "ruleID": "node.next", "markerDir": "/h/dev/web", )"
          R"("fileID": {"device": 1, "inode": 18446744073709551615}}]})";
}

// `text` with the first `from` replaced by `to`.
std::string replacing(std::string text, std::string_view from, std::string_view to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::string scanText(std::string_view projects, std::string_view date = "761234567.25")
{
    return R"({"date": )" + std::string(date) + R"(, "projects": [)" + std::string(projects) + "]}";
}

} // namespace

// Every answer, accepted or refused, equals the tree reader's, over documents of every shape the file may take and
// the ways it may be damaged.
TEST(LastScanReader, AnswersAsTheTreeReaderDoes)
{
    const std::string good = scanText(projectText() + ", " + projectText());
    const std::string minimal = R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, )"
                                R"("sourceBytes": 0, "artifacts": []})";
    const auto withSource = [&](std::string_view bytes) {
        return scanText(R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, )"
                        R"("sourceBytes": )"
            + std::string(bytes) + R"(, "artifacts": []})");
    };
    const auto withInode = [&](std::string_view inode) {
        return scanText(R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, )"
                        R"("sourceBytes": 0, "artifacts": [{"path": "/a/target", "ruleID": "rust.target", )"
                        R"("markerDir": "/a", "fileID": {"device": -1, "inode": )"
            + std::string(inode) + "}}]}");
    };
    const auto withUnknown = [&](std::string_view value) {
        return scanText(projectText(R"("future": )" + std::string(value) + ", "));
    };

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"full", good},
        {"minimal", scanText(minimal)},
        {"no projects", scanText("")},
        {"members in another order",
            R"({"projects": [{"artifacts": [], "sourceBytes": 1, "isGitRepository": false, "ecosystems": ["rust"], )"
            R"("scanRoot": "/", "path": "/b"}], "date": -5})"},
        {"escaped names and texts",
            scanText(R"({"pa\u0074h": "/caf\u00e9\n", "scanRoot": "\/", "ecosystems": [], )"
                     R"("isGitRepository": false, "sourceBytes": 0, "artifacts": []})")},
        {"byte-order mark", "\xEF\xBB\xBF" + good},
        {"white space around", " \n\t" + good + "\r\n "},
        {"nulls for optional members",
            scanText(
                R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, )"
                R"("lastModified": null, "lastGitActivity": null, "usesFlutter": null, "unsupportedStacks": null, )"
                R"("sourceBytesByEcosystem": null, "sourceBytes": 0, "artifacts": [{"path": "/a/target", )"
                R"("ruleID": "rust.target", "markerDir": "/a", "fileID": {"device": 1, "inode": 2}, )"
                R"("size": null, "trackedFiles": null, "gitTrackingUnknown": null}]})")},
        {"repeated member: the last counts", scanText(projectText(R"("sourceBytes": 1, "path": "/first", )"))},
        {"unknown rule dropped", scanText(replacing(projectText(), "node.next", "gone.rule"))},
        {"unknown members of every kind",
            withUnknown(R"({"a": [1, -2, 3.5e10, true, false, null, "x\u00e9", {"b": []}], "c": {}})")},
        {"whole numbers written as floats", withSource("1.0e3")},
        {"negative zero", withSource("-0")},
        {"largest size", withSource("9223372036854775807")},
        {"size of 2^63", withSource("9223372036854775808")},
        {"size 2^63 as a float", withSource("9.223372036854775808e18")},
        {"size beyond 64 bits", withSource("18446744073709551616")},
        {"fractional size", withSource("1.5")},
        {"negative size", withSource("-1")},
        {"size as text", withSource("\"1\"")},
        {"size true", withSource("true")},
        {"largest inode", withInode("18446744073709551615")},
        {"inode beyond 64 bits", withInode("18446744073709551616")},
        {"negative inode", withInode("-1")},
        {"inode as a whole float", withInode("4.0")},
        {"sizes past the plausible sum", scanText(replacing(projectText(), "1048576", "1125899906842624"))},
        {"a dropped artifact's size still counts",
            scanText(replacing(
                replacing(projectText(), "node.node_modules", "gone.node_modules"), "1048576", "1125899906842624"))},
        {"empty", ""},
        {"only white space", "  \n"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"last brace missing", good.substr(0, good.size() - 1)},
        {"text after the document", good + " {}"},
        {"a second value after the document", good + " 1"},
        {"NUL after the document", good + std::string(1, '\0') + "x"},
        {"NUL inside a text", scanText(projectText(std::string("\"n\": \"a") + '\0' + "b\", "))},
        {"raw tab inside a text", withUnknown("\"a\tb\"")},
        {"raw newline inside a key", scanText(projectText("\"a\nb\": 1, "))},
        {"malformed unknown member", withUnknown("[1,,2]")},
        {"unknown member missing a value", withUnknown(R"({"a": })")},
        {"misspelt literal in an unknown member", withUnknown("nul")},
        {"misspelt true", withUnknown("tru")},
        {"bad number in an unknown member", withUnknown("01")},
        {"number beyond double in an unknown member", withUnknown("1e400")},
        {"lone surrogate in an unknown text", withUnknown(R"("\ud800")")},
        {"lone low surrogate", withUnknown(R"("\udc00x")")},
        {"bad escape", withUnknown(R"("\q")")},
        {"invalid UTF-8 in an unknown text", withUnknown("\"\xC3\x28\"")},
        {"invalid UTF-8 in a key", scanText(projectText("\"\xFF\": 1, "))},
        {"overlong UTF-8", withUnknown("\"\xC0\xAF\"")},
        {"single quotes", withUnknown("'a'")},
        {"trailing comma", withUnknown("[1, 2,]")},
        {"comment", withUnknown("/* no */ 1")},
        {"unknown ecosystem", scanText(replacing(projectText(), "\"python\"", "\"fortran\""))},
        {"ecosystem not a text", scanText(replacing(projectText(), "\"python\"", "7"))},
        {"missing path",
            scanText(R"({"scanRoot": "/", "ecosystems": [], "isGitRepository": false, "sourceBytes": 0, )"
                     R"("artifacts": []})")},
        {"missing fileID",
            scanText(R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, "sourceBytes": 0, )"
                     R"("artifacts": [{"path": "/a/t", "ruleID": "rust.target", "markerDir": "/a"}]})")},
        {"size missing a count", scanText(replacing(projectText(), ", \"itemCount\": 310", ""))},
        {"project not an object", scanText("[]")},
        {"artifacts not an array",
            scanText(replacing(projectText(), "\"artifacts\": [", "\"artifacts\": {}, \"a\": ["))},
        {"flag as a number", scanText(replacing(projectText(), R"("usesFlutter": false)", R"("usesFlutter": 1)"))},
        {"date null", scanText("", "null")},
        {"date as text", scanText("", "\"now\"")},
        {"date beyond double", scanText("", "1e400")},
        {"top value an array", "[" + good + "]"},
        {"top value a number", "1"},
        {"nesting as deep as allowed", withUnknown(std::string(13, '[') + std::string(13, ']'))},
        {"nesting one deeper", withUnknown(std::string(14, '[') + std::string(14, ']'))},
        {"deep nesting", withUnknown(std::string(5000, '[') + std::string(5000, ']'))},
        // A text left unread would be skipped by the brackets alone, over whatever follows it up to a closing one.
        {"a text followed by a colon and more, at the top", R"({"a": "projects": "]\"["}, "date": 1, "projects": []})"},
        {"a text followed by a colon and more, in a project",
            scanText(projectText(R"("x": {"a": "y": "z"}, "b": 1}, )"))},
        {"a path followed by a colon and more",
            scanText(replacing(projectText(), R"("/h/dev/web", )", R"("/h/dev/web": 1}, )"))},
    };
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    for (const auto &[name, text] : cases) {
        const std::optional<SettingsStore::CachedScan> expected = treeDecode(text, limits);
        const std::optional<SettingsStore::CachedScan> read =
            LastScanReader::decode(LastScanReader::padded(text), limits);
        EXPECT_EQ(read, expected) << name << "\n  read:     " << describe(read)
                                  << "\n  expected: " << describe(expected);
    }

    // The cases above that are meant to be read, are.
    ASSERT_TRUE(treeDecode(good, limits));
    EXPECT_EQ(treeDecode(good, limits)->projects.size(), 2U);
    EXPECT_EQ(treeDecode(good, limits)->projects[0].artifacts.size(), 2U);
}

// The one difference, for files the application never writes: of a repeated member the last one counts, as for the
// tree reader, but an earlier one that does not decode refuses the file even where the tree reader forgets it.
TEST(LastScanReader, ARepeatedMemberMustDecodeEachTime)
{
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    const std::string text = scanText(projectText(R"("usesFlutter": 1, )"));
    EXPECT_TRUE(treeDecode(text, limits));
    EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits), std::nullopt);
}

TEST(LastScanReader, ValueLimitCountsAsTheTreeReaderDoes)
{
    // 1 top value + date + projects + one project of 7 members holding 2 ecosystems.
    const std::string text = scanText(R"({"path": "/a", "scanRoot": "/", "ecosystems": ["node", "rust"], )"
                                      R"("isGitRepository": false, "sourceBytes": 0, "artifacts": [], "x": [1]})");
    const std::size_t values = 1 + 2 + 1 + 7 + 2 + 1;
    for (const std::size_t maximum : {values - 1, values, values + 1}) {
        const JsonRead::Limits limits{16, maximum};
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits), treeDecode(text, limits)) << maximum;
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits).has_value(), maximum >= values)
            << maximum;
    }
}

TEST(LastScanReader, ArtifactsKnowTheirRuleByItsPlace)
{
    const std::string text = scanText(projectText());
    const std::optional<SettingsStore::CachedScan> read =
        LastScanReader::decode(LastScanReader::padded(text), SettingsStore::lastScanJsonLimits);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->projects.at(0).artifacts.size(), 2U);
    for (const Artifact &artifact : read->projects[0].artifacts) {
        const CleanupRule *byID = RuleCatalog::rule(artifact.ruleID);
        ASSERT_NE(byID, nullptr);
        ASSERT_NE(artifact.ruleSlot.index, RuleSlot::none) << artifact.ruleID;
        EXPECT_EQ(&RuleCatalog::all().at(artifact.ruleSlot.index), byID);
        EXPECT_EQ(artifact.rule(), byID);
    }

    // Without a slot the id is looked up; a slot set again with a new id names the new rule.
    Artifact changed = read->projects[0].artifacts[0];
    changed.ruleID = "rust.target";
    changed.ruleSlot = {};
    EXPECT_EQ(changed.rule(), RuleCatalog::rule("rust.target"));
    changed.ruleSlot = RuleSlot::of(changed.ruleID);
    EXPECT_NE(changed.ruleSlot.index, read->projects[0].artifacts[0].ruleSlot.index);
    EXPECT_EQ(changed.rule(), RuleCatalog::rule("rust.target"));
    changed.ruleID = "no.such.rule";
    changed.ruleSlot = RuleSlot::of(changed.ruleID);
    EXPECT_EQ(changed.ruleSlot.index, RuleSlot::none);
    EXPECT_EQ(changed.rule(), nullptr);
}

TEST(LastScanReader, ReadsTheFileRefusingOneBeyondTheCapFromItsSize)
{
    TempDir dir;
    const std::string path = dir.path() + "/last-scan.json";
    const std::string text = scanText(projectText());
    writeFile(path, text);

    const std::optional<LastScanReader::PaddedBytes> bytes = LastScanReader::readPadded(path, text.size());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->text(), text);
    EXPECT_GE(bytes->buffer.size(), text.size() + 64);
    EXPECT_EQ(LastScanReader::readPadded(path, text.size() - 1), std::nullopt);
    EXPECT_EQ(LastScanReader::readPadded(dir.path() + "/absent.json", 1 << 20), std::nullopt);
    EXPECT_EQ(LastScanReader::readPadded(dir.path(), 1 << 20), std::nullopt);

    // A buffer without the room after the text is refused rather than read past its end.
    LastScanReader::PaddedBytes unpadded{text, text.size()};
    EXPECT_EQ(LastScanReader::decode(unpadded, SettingsStore::lastScanJsonLimits), std::nullopt);
}
