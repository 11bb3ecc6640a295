/*
 * Holds the answers of a reader that cuts a cached scan into pieces to those of a plain decoder
 * that builds the whole JSON tree first. Small builders write the JSON texts by hand, so that odd
 * number spellings, stray bytes and damage reach both decoders exactly as typed. One table of
 * named texts is decoded from memory with the default blocks, from memory with several block
 * sizes, and from a file on disk. Further tests cut or alter texts, step through the limits, and
 * check rule slots and file sizes. Expected answers mostly come from the reference at run time,
 * not from values written here.
 */
#include "core/store/LastScanReader.h"

#include "core/base/Json.h"
#include "core/rules/ProjectJson.h"
#include "core/rules/RuleCatalog.h"
#include "core/store/SettingsStore.h"
#include "core/store/SettingsStoreJson.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// What the tree reader makes of a text: the reference every answer of the fast reader is held to.
std::optional<SettingsStore::CachedScan> treeDecode(std::string_view text, const JsonRead::Limits &limits)
{
    // A text that does not parse, or that goes past `limits`, ends with the same empty answer as
    // one that parses but does not decode. The tests therefore compare whether a file is refused,
    // not the reason.
    const std::optional<Json> json = JsonRead::parse(text, nullptr, limits);
    if (!json)
        return std::nullopt;
    Decoded<SettingsStore::CachedScan> decoded = decodeCachedScan(*json);
    // Plausibility is judged before artifacts of unknown rules are erased, so their sizes still
    // count. With `gone.node_modules` at 1125899906842624 bytes, the scan is judged with that size
    // in it, although the loop below would take the artifact out. Erasing first would change what
    // the reference says of such a file.
    if (!decoded || !decoded.value->isPlausible())
        return std::nullopt;
    // An id the catalogue does not know costs the artifact, not its project, which stays even when
    // its list ends up empty. With `node.next` replaced by `gone.rule`, the sample project keeps
    // one artifact of two.
    for (Project &project : decoded.value->projects) {
        std::erase_if(project.artifacts, [](const Artifact &artifact) {
            return RuleCatalog::rule(artifact.ruleID) == nullptr;
        });
    }
    // `decoded.value` is a member of a local, not a local itself, so without `std::move` the
    // return would copy the whole scan.
    return std::move(decoded.value);
}

// Used in failure messages alone. GoogleTest evaluates what is streamed into an expectation just
// when the expectation fails, so a passing run never pays for dumping the scans.
std::string describe(const std::optional<SettingsStore::CachedScan> &scan)
{
    return scan ? toJson(*scan).dump() : std::string("no cache");
}

// One project with every member, `extra` spliced in among them.
std::string projectText(std::string_view extra = "", std::string_view artifactExtra = "")
{
    // `extra` and `artifactExtra` go in raw and must each end in a comma and a space, or the text
    // breaks where they are joined on. The place of `extra` decides which of two repeated members
    // comes last: given `"sourceBytes": 1, "path": "/first", `, its path follows the fixed one and
    // wins, while its size precedes the fixed 4096 and loses.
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
    // If `from` does not occur, `find` gives `npos` and `replace` throws `std::out_of_range`, so a
    // case that no longer matches the sample project fails loudly instead of testing an unchanged
    // text. The first match alone changes: `"python"` is replaced in the list of ecosystems, not
    // in the sizes further on.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// `projects` is what stands between the array's brackets, so an empty string gives an empty array
// and several projects need their commas written by the caller. `date` goes in unquoted and
// unchecked, which lets a case pass `null`, `"now"` with its quotes, or `1e400`.
std::string scanText(std::string_view projects, std::string_view date = "761234567.25")
{
    return R"({"date": )" + std::string(date) + R"(, "projects": [)" + std::string(projects) + "]}";
}

// Nothing is put between the copies: a caller that needs commas has them at the end of `text`, and
// then adds a last element without one. The reservation keeps thousands of appends from growing
// the string again and again.
std::string copies(std::string_view text, std::size_t count)
{
    std::string result;
    result.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

} // namespace

namespace
{

// The two projects are identical on purpose of the count: both must come back, so a reader that
// merged equal projects would fail the check for two of them.
std::string goodText()
{
    return scanText(projectText() + ", " + projectText());
}

// Documents of every shape the file may take and the ways it may be damaged, each with its name.
std::vector<std::pair<std::string, std::string>> casesForTheTreeReader()
{
    // The damaged cases further down are cut from this text or added to it, so it has to be one
    // that the tree reader accepts; the first test asserts that it is.
    const std::string good = goodText();
    // Leaves out the members that the case with nulls treats as optional. It is also the short
    // filler between, before and after other projects where a case is about the punctuation around
    // them and not about their content.
    const std::string minimal = R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, )"
                                R"("sourceBytes": 0, "artifacts": []})";
    // The number goes in as text because its spelling is what is tested: `1.0e3`, `-0` and
    // `9.223372036854775808e18` would lose their form if a JSON library wrote them. The cases step
    // over the edge of a signed 64-bit number, from 9223372036854775807, which is 2^63 - 1, to
    // 9223372036854775808.
    const auto withSource = [&](std::string_view bytes) {
        return scanText(R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, )"
                        R"("sourceBytes": )"
            + std::string(bytes) + R"(, "artifacts": []})");
    };
    // Here the edge is that of an unsigned 64-bit number: 18446744073709551615 is 2^64 - 1, and
    // the next case is one more. The device stays at -1 throughout, so a negative device is read
    // along with each inode.
    const auto withInode = [&](std::string_view inode) {
        return scanText(R"({"path": "/a", "scanRoot": "/", "ecosystems": [], "isGitRepository": false, )"
                        R"("sourceBytes": 0, "artifacts": [{"path": "/a/target", "ruleID": "rust.target", )"
                        R"("markerDir": "/a", "fileID": {"device": -1, "inode": )"
            + std::string(inode) + "}}]}");
    };
    // Puts a value under a key that the decoder has no use for. The tree reader parses the whole
    // document, so damage in such a value matters as much as elsewhere, and a reader that merely
    // skipped it would differ. The value already lies three levels deep, in the top object, the
    // array and the project, so 13 brackets reach level 16 and 14 reach level 17. Directly under
    // the top object, 15 and 16 brackets do the same.
    const auto withUnknown = [&](std::string_view value) {
        return scanText(projectText(R"("future": )" + std::string(value) + ", "));
    };

    // A new case needs just a name and a text, since the expected answer is worked out from the
    // text. It must not repeat a member whose earlier value fails to decode, because the two
    // readers differ there. A NUL has to be added as a character or a counted string: a plain
    // literal turned into a `std::string` ends at its first NUL. Cases named as larger than a
    // piece must stay larger than the default block sizes; the 20000 copies of 8 characters, for
    // example, come to 160000 bytes.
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

        // Where the reader cuts the document into pieces, each of which may lie across blocks of the file: around and
        // between the top-level members and the projects.
        {"other members before and after the projects",
            R"({"a": [1, {"projects": []}], "projects": [)" + projectText() + R"(], "b": {"projects": 5}, "date": 3})"},
        {"projects only inside another member", R"({"date": 1, "x": {"projects": [)" + minimal + "]}}"},
        {"a key \"projects\" with an escape", R"({"date": 1, "pro\u006aects": [)" + minimal + "]}"},
        {"a key \"projects\" all escapes", R"({"date": 1, "\u0070\u0072\u006f\u006a\u0065\u0063\u0074\u0073": []})"},
        {"keys that only begin as projects", R"({"date": 1, "projects\u0000": [1], "projectsx": {}, "projects": []})"},
        {"an escaped quote in a top-level key", R"({"date": 1, "pro\"jects": [], "projects": []})"},
        {"a bad escape in a top-level key", R"({"date": 1, "pro\jects": []})"},
        {"a lone surrogate in a top-level key", R"({"date": 1, "\ud800": 1, "projects": []})"},
        {"projects twice: the last counts",
            R"({"date": 1, "projects": [)" + projectText() + ", " + projectText() + R"(], "projects": [)" + minimal
                + "]}"},
        {"projects twice, the last empty", R"({"date": 1, "projects": [)" + minimal + R"(], "projects": []})"},
        {"projects twice with the date between",
            R"({"projects": [)" + minimal + R"(], "date": 1, "projects": [)" + projectText() + "]}"},
        {"the date after the projects", R"({"projects": [], "date": 2})"},
        {"the date twice around the projects", R"({"date": 1, "projects": [], "date": 2})"},
        {"empty projects with white space", "{\"date\": 1, \"projects\": [ \n\t\r ]}"},
        {"white space everywhere",
            " \t\n\r{ \t\n\r\"date\" \t\n\r: \t\n\r1 \t\n\r, \t\n\r\"projects\" \t\n\r: \t\n\r[ \t\n\r" + minimal
                + " \t\n\r, \t\n\r" + minimal
                + " \t\n\r] \t\n\r, \t\n\r\"z\" \t\n\r: \t\n\r[ 1 , { } ] \t\n\r} \t\n\r"},
        {"no white space at all",
            R"({"date":1,"projects":[{"path":"/a","scanRoot":"/","ecosystems":[],"isGitRepository":false,)"
            R"("sourceBytes":0,"artifacts":[]},{"path":"/b","scanRoot":"/","ecosystems":["rust"],)"
            R"("isGitRepository":true,"sourceBytes":7,"artifacts":[]}],"z":0})"},
        {"other white space between members", "{\"date\": 1,\f\"projects\": []}"},
        {"other white space between projects", scanText(minimal + "\v," + minimal)},
        {"texts with brackets, quotes and backslashes",
            R"({"x": "]}\\\"{[", "date": 1, "projects": [{"path": "/h/a\"]},{[\\", "scanRoot": "/h/[{\\", )"
            R"("ecosystems": [], "isGitRepository": false, "sourceBytes": 0, "artifacts": [], "y": ["\\", "\""]}, )"
            R"({"path": "\\\\", "scanRoot": "}", "ecosystems": [], "isGitRepository": false, "sourceBytes": 0, )"
            R"("artifacts": []}], "z": "\\"})"},
        {"a project that is a number", scanText("1")},
        {"a project that is null", scanText(minimal + ", null")},
        {"a project that is a text", scanText("\"{}\"")},
        {"projects an object", R"({"date": 1, "projects": {}})"},
        {"projects null", R"({"date": 1, "projects": null})"},
        {"projects a text", R"({"date": 1, "projects": "[]"})"},
        {"projects a number", R"({"date": 1, "projects": 5})"},
        {"projects without a value", R"({"date": 1, "projects": })"},
        {"projects without a value at the end", R"({"date": 1, "projects":)"},
        {"comma missing between members", R"({"date": 1 "projects": []})"},
        {"comma doubled between members", R"({"date": 1,, "projects": []})"},
        {"comma after the last member", R"({"date": 1, "projects": [],})"},
        {"comma before the first member", R"({, "date": 1, "projects": []})"},
        {"colon missing after projects", R"({"date": 1, "projects" []})"},
        {"colon doubled after projects", R"({"date": 1, "projects":: []})"},
        {"colon missing after another key", R"({"date" 1, "projects": []})"},
        {"comma for a colon", R"({"date", 1, "projects": []})"},
        {"a key that is no text", R"({date: 1, "projects": []})"},
        {"a member without a value", R"({"date": , "projects": []})"},
        {"a member without a value at the end", R"({"projects": [], "date": })"},
        {"two values for a member", R"({"date": 1 2, "projects": []})"},
        {"comma missing between projects", scanText(minimal + " " + minimal)},
        {"comma doubled between projects", scanText(minimal + ",, " + minimal)},
        {"comma after the last project", scanText(minimal + ",")},
        {"comma before the first project", scanText(", " + minimal)},
        {"colon between projects", scanText(minimal + ": " + minimal)},
        {"projects closed twice", R"({"date": 1, "projects": []]})"},
        {"projects closed by a brace", R"({"date": 1, "projects": [}})"},
        {"a project closed by a bracket", scanText(minimal.substr(0, minimal.size() - 1) + "]")},
        {"brackets crossed inside a project", scanText(projectText(R"("x": [1}, )"))},
        {"brackets crossed inside a member", R"({"date": 1, "x": {"a": [}], "projects": []})"},
        {"the top object closed by a bracket", R"({"date": 1, "projects": []])"},
        {"the top object not closed", R"({"date": 1, "projects": [])"},
        {"the top object not closed after white space", "{\"date\": 1, \"projects\": [] \n"},
        {"projects not closed", R"({"date": 1, "projects": [)"},
        {"a project not closed", R"({"date": 1, "projects": [)" + minimal.substr(0, minimal.size() - 1)},
        {"a text not closed in a project", R"({"date": 1, "projects": [{"path": "/a)"},
        {"a text not closed after an escape", R"({"date": 1, "projects": [{"path": "/a\)"},
        {"a number at the very end", R"({"projects": [], "date": 1)"},
        {"a literal at the very end", R"({"projects": [], "date": null)"},
        {"NUL between members", std::string(R"({"date": 1,)") + '\0' + R"("projects": []})"},
        {"NUL between projects", scanText(minimal + "," + std::string(1, '\0') + minimal)},
        {"NUL in a top-level key", std::string(R"({"date": 1, "projects)") + '\0' + R"(": []})"},
        {"invalid UTF-8 between members", "{\"date\": 1,\xFF\"projects\": []}"},
        {"invalid UTF-8 in a top-level key", "{\"date\": 1, \"\xFF\": 1, \"projects\": []}"},
        {"invalid UTF-8 in an escaped top-level key", "{\"date\": 1, \"\\u0041\xFF\": 1, \"projects\": []}"},
        {"a raw newline in a top-level key", "{\"date\": 1, \"pro\njects\": []}"},
        {"a raw tab in an escaped top-level key", "{\"date\": 1, \"\\u0070\trojects\": []}"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + good},
        {"a broken byte-order mark", "\xEF\xBB" + good},
        {"a byte-order mark alone", "\xEF\xBB\xBF"},
        {"a byte-order mark after white space", " \xEF\xBB\xBF" + good},
        {"a second document after the first", good + good},
        {"an empty top object", "{ }"},
        {"a text for the document", "\"projects\""},
        {"true for the document", "true"},
        {"an array at the top before the object", "[] " + good},
        {"a member nested as deep as allowed",
            R"({"date": 1, "projects": [], "x": )" + std::string(15, '[') + std::string(15, ']') + "}"},
        {"a member nested one deeper",
            R"({"date": 1, "x": )" + std::string(16, '[') + std::string(16, ']') + R"(, "projects": []})"},
        {"many projects, more than a piece", scanText(copies(projectText() + ", ", 150) + minimal)},
        {"a member larger than a piece before the projects",
            R"({"x": ")" + std::string(150000, 'a') + R"(", "date": 1, "projects": [)" + projectText() + "]}"},
        {"a project larger than a piece",
            scanText(
                minimal + ", " + projectText(R"("x": [)" + copies("\"]}\\\\\", ", 20000) + "0], ") + ", " + minimal)},
        {"many top-level members", "{" + copies(R"("k": [1], )", 10000) + R"("date": 1, "projects": []})"},
    };
    return cases;
}

} // namespace

// Every answer, accepted or refused, equals the tree reader's, over documents of every shape the file may take and
// the ways it may be damaged.
TEST(LastScanReader, AnswersAsTheTreeReaderDoes)
{
    const std::string good = goodText();
    const std::vector<std::pair<std::string, std::string>> cases = casesForTheTreeReader();
    // Both readers are given the same limits, so the cases that nest just up to the depth limit
    // and one past it are accepted or refused by the same measure.
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    for (const auto &[name, text] : cases) {
        // An empty optional equals another empty one, so a refusal is compared like an accepted
        // scan.
        const std::optional<SettingsStore::CachedScan> expected = treeDecode(text, limits);
        const std::optional<SettingsStore::CachedScan> read =
            LastScanReader::decode(LastScanReader::padded(text), limits);
        EXPECT_EQ(read, expected) << name << "\n  read:     " << describe(read)
                                  << "\n  expected: " << describe(expected);
    }

    // The cases above that are meant to be read, are.
    ASSERT_TRUE(treeDecode(good, limits));
    // Agreement alone would also hold if both readers refused everything, so the plain good text
    // is pinned to real counts. Two artifacts in the first project also show that both of its rule
    // ids are in the catalogue, as unknown ones would have been erased.
    EXPECT_EQ(treeDecode(good, limits)->projects.size(), 2U);
    EXPECT_EQ(treeDecode(good, limits)->projects[0].artifacts.size(), 2U);
}

// The same over blocks and pieces of many small sizes, so that every place the reader cuts at, and every block's end,
// falls everywhere: inside keys, escapes, numbers and the byte-order mark, between a value and its comma.
TEST(LastScanReader, AnswersAsTheTreeReaderDoesWhereverTheBlocksEnd)
{
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    // Either number is the larger in some pair, as in `{5, 64}` and `{64, 17}`, so a block can
    // hold several pieces and a piece can span several blocks. With a size of 1, every byte is a
    // boundary; the odd sizes shift the boundaries against the three-byte mark and the
    // six-character escapes.
    const LastScanReader::Blocks sizes[] = {{1, 1}, {2, 3}, {3, 1}, {5, 64}, {7, 300}, {64, 17}, {4096, 1}};
    for (const auto &[name, text] : casesForTheTreeReader()) {
        // Worked out once for each text, since the reference knows nothing of blocks: all seven
        // size pairs must give this one answer.
        const std::optional<SettingsStore::CachedScan> expected = treeDecode(text, limits);
        for (const LastScanReader::Blocks &blocks : sizes) {
            const std::optional<SettingsStore::CachedScan> read =
                LastScanReader::decode(LastScanReader::padded(text), limits, blocks);
            EXPECT_EQ(read, expected) << name << ", read " << blocks.read << " and parsed " << blocks.parse
                                      << " bytes at a time\n  read:     " << describe(read)
                                      << "\n  expected: " << describe(expected);
        }
    }
}

namespace
{

// A file with something at every kind of place the reader cuts at: a byte-order mark, members before and after the
// projects, an escaped "projects" key, brackets and escapes inside texts.
std::string mixedText()
{
    return "\xEF\xBB\xBF"
           R"({"a": {"projects": "]\"["}, "pro\u006aects": [)"
        + projectText() + ", " + projectText(R"("note": "}{\\", )")
        + R"(], "date": 1e2, "z": [true, null, "\\", -0.5]} )" + "\n";
}

} // namespace

// Cut short anywhere, the file is refused; only once the top object is closed is it read.
TEST(LastScanReader, AFileCutShortAnywhereIsRefused)
{
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    const std::string text = mixedText();
    // Finds the end of the top object. The braces inside texts do no harm here, because the last
    // one in the file is the one that closes the document. A cut at `closed` or later loses
    // nothing but white space.
    const std::size_t closed = text.rfind('}') + 1;
    // Runs from the empty text up to and including the whole one, so the step at `closed` is seen
    // from both sides.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string shorter = text.substr(0, cut);
        const std::optional<SettingsStore::CachedScan> expected = treeDecode(shorter, limits);
        // Checks the reference itself against the known position. Without this, two readers that
        // both accepted a truncated file would agree and the test would pass.
        EXPECT_EQ(expected.has_value(), cut >= closed) << cut;
        // The small pair makes the cut fall at many different places within a block and a piece;
        // the empty braces stand for the default sizes.
        for (const LastScanReader::Blocks &blocks : {LastScanReader::Blocks{3, 40}, LastScanReader::Blocks{}})
            EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(shorter), limits, blocks), expected) << cut;
    }
}

// Texts that differ from a good one in a byte, anywhere: changed, added or taken away. Every answer is the tree
// reader's, over blocks of several sizes.
TEST(LastScanReader, AnswersAsTheTreeReaderDoesForFilesChangedByAByte)
{
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    // Parsed and written again with indentation, the good text becomes a third base with line
    // breaks and runs of spaces between its tokens, which the handwritten ones have little of. The
    // added `later` is a top-level member that the decoder does not use.
    Json pretty = Json::parse(goodText());
    pretty["later"] = Json::array({1, "x"});
    const std::string bases[] = {goodText(), mixedText(), pretty.dump(2)};
    // Mostly bytes that mean something in JSON: quotes, backslash, punctuation, white space,
    // digits, signs and the letters of the literals. A few control and non-ASCII bytes complete
    // the set. Such bytes are likelier to give a text that nearly parses than bytes drawn from all
    // 256 would be. NUL is not among them, and could not simply be added, as the view measures the
    // literal up to its first NUL.
    constexpr std::string_view bytes = "\"\\,:[]{} \t\n0123456789-+.eEtrufalsnu/\xFF\x01\x7F\xC3";
    const LastScanReader::Blocks sizes[] = {{1, 1}, {3, 50}, {16, 200}, {}};
    // The fixed seed makes a failure repeatable with the same standard library. Another library
    // may draw other texts, because the standard fixes the engine's numbers but not how the
    // distributions use them.
    std::mt19937 random(38);
    // Counts the answers over 3 bases of 3000 rounds, 9000 texts in all, to show at the end that
    // neither kind was rare.
    std::size_t accepted = 0;
    std::size_t refused = 0;
    for (const std::string &base : bases) {
        for (int round = 0; round < 3000; ++round) {
            std::string text = base;
            // The bases are never empty, so `size() - 1` does not wrap. An inserted byte goes
            // before the one at `at`, so nothing is ever added after the last byte.
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            const char byte = bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
            switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0:
                // The drawn byte may be the one already there, which leaves the text as it was.
                // That round still counts and still has to agree.
                text[at] = byte;
                break;
            case 1:
                text.insert(at, 1, byte);
                break;
            default:
                text.erase(at, 1);
                break;
            }
            // The sizes take turns by round: round 5 uses index 1, the pair `{3, 50}`. Each of the
            // four thus serves 750 rounds of every base.
            const LastScanReader::Blocks &blocks = sizes[static_cast<std::size_t>(round) % std::size(sizes)];
            const std::optional<SettingsStore::CachedScan> expected = treeDecode(text, limits);
            const std::optional<SettingsStore::CachedScan> read =
                LastScanReader::decode(LastScanReader::padded(text), limits, blocks);
            EXPECT_EQ(read, expected) << "round " << round << ", blocks of " << blocks.read << ": " << text;
            // Both arms are variables of one type, so the conditional names one of them and the
            // increment changes that counter.
            ++(expected ? accepted : refused);
        }
    }
    // Both answers came often, so that the comparison says something about each.
    EXPECT_GT(accepted, 1000U);
    EXPECT_GT(refused, 1000U);
}

// The limits count over the whole text, whichever pieces it is cut into. (Without the byte-order mark, which the tree
// reader's count takes for a value.)
TEST(LastScanReader, LimitsCountOverEveryPiece)
{
    // The mark is three bytes long, so what is left begins with the opening brace.
    const std::string text = mixedText().substr(3);
    // Counts up to the smallest limit at which the tree reader accepts the text, which is the
    // number of values it finds there. The loop ends just because the text is otherwise good: were
    // it refused for another reason, no limit would help and the test would hang.
    const std::size_t values = [&] {
        std::size_t maximum = 0;
        while (!treeDecode(text, {16, maximum}))
            ++maximum;
        return maximum;
    }();
    // Below `values` each read must be refused, and from `values` on accepted. A count begun anew
    // for each piece would accept too early with the small blocks, which is why they are tried
    // beside the default ones.
    for (std::size_t maximum = 0; maximum <= values + 1; ++maximum) {
        const JsonRead::Limits limits{16, maximum};
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits, {5, 60}).has_value(), maximum >= values)
            << maximum;
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits).has_value(), maximum >= values)
            << maximum;
    }
    // The containers of this text nest six deep: top object, projects, project, artifacts,
    // artifact and its `fileID`. Depths from 0 to 8 therefore lie on both sides of what it needs,
    // and the whole answer is compared, not just its presence.
    for (int depth = 0; depth <= 8; ++depth) {
        const JsonRead::Limits limits{depth, SettingsStore::lastScanJsonLimits.maximumValues};
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits, {5, 60}), treeDecode(text, limits))
            << depth;
    }
}

// As with any other member, an earlier "projects" that does not decode refuses the file, where the tree reader
// forgets it.
TEST(LastScanReader, AnEarlierProjectsMemberMustDecodeToo)
{
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    // The earlier value is in turn no array, an array whose element is no project, and an object.
    // The last one is a valid empty array each time, so the refusal can come from the earlier
    // value alone.
    for (const std::string text : {R"({"date": 1, "projects": 5, "projects": []})",
             R"({"date": 1, "projects": [1], "projects": []})",
             R"({"date": 1, "projects": {"a": 1}, "projects": []})"}) {
        // Shows that the readers really differ: without this line, a text that both refused would
        // pass as well.
        EXPECT_TRUE(treeDecode(text, limits)) << text;
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits), std::nullopt) << text;
    }
}

// The one difference, for files the application never writes: of a repeated member the last one counts, as for the
// tree reader, but an earlier one that does not decode refuses the file even where the tree reader forgets it.
TEST(LastScanReader, ARepeatedMemberMustDecodeEachTime)
{
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    // The sample project has its own `"usesFlutter": false` further on, so the number 1 is the
    // earlier of two values and the last one decodes.
    const std::string text = scanText(projectText(R"("usesFlutter": 1, )"));
    EXPECT_TRUE(treeDecode(text, limits));
    EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits), std::nullopt);
}

// Pins the count of values to a number worked out by hand, beside the comparison with the tree
// reader, so that the two readers cannot drift together unnoticed.
TEST(LastScanReader, ValueLimitCountsAsTheTreeReaderDoes)
{
    // 1 top value + date + projects + one project of 7 members holding 2 ecosystems.
    const std::string text = scanText(R"({"path": "/a", "scanRoot": "/", "ecosystems": ["node", "rust"], )"
                                      R"("isGitRepository": false, "sourceBytes": 0, "artifacts": [], "x": [1]})");
    // Comes to 14. The last 1 is the number inside `x`, so members the decoder has no use for
    // count too, along with what they hold. Keys are not counted, and the empty `artifacts` counts
    // once, as one of the seven members.
    const std::size_t values = 1 + 2 + 1 + 7 + 2 + 1;
    // One value short, exactly enough and one to spare: 13 must be refused, 14 and 15 accepted.
    for (const std::size_t maximum : {values - 1, values, values + 1}) {
        const JsonRead::Limits limits{16, maximum};
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits), treeDecode(text, limits)) << maximum;
        EXPECT_EQ(LastScanReader::decode(LastScanReader::padded(text), limits).has_value(), maximum >= values)
            << maximum;
    }
}

// An artifact carries its rule both as an id and as a slot, an index into the catalogue's list.
// The test checks that the reader fills in a slot that agrees with the id, and then that the two
// stay in step when they are changed by hand.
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
        // Must come before the lookup below, because `none` marks the lack of a place and is no
        // index to look up.
        ASSERT_NE(artifact.ruleSlot.index, RuleSlot::none) << artifact.ruleID;
        // Compares addresses, not contents: the slot and the id have to lead to the same object in
        // the catalogue, not to two equal ones.
        EXPECT_EQ(&RuleCatalog::all().at(artifact.ruleSlot.index), byID);
        EXPECT_EQ(artifact.rule(), byID);
    }

    // Without a slot the id is looked up; a slot set again with a new id names the new rule.
    Artifact changed = read->projects[0].artifacts[0];
    changed.ruleID = "rust.target";
    // The slot still holds the place of the old rule after the id has changed, so it has to be
    // cleared or set again with every new id. Cleared, it sends `rule()` to the id.
    changed.ruleSlot = {};
    EXPECT_EQ(changed.rule(), RuleCatalog::rule("rust.target"));
    changed.ruleSlot = RuleSlot::of(changed.ruleID);
    // The untouched original still has the place of its first rule, so a different index shows
    // that the slot was worked out from the new id.
    EXPECT_NE(changed.ruleSlot.index, read->projects[0].artifacts[0].ruleSlot.index);
    EXPECT_EQ(changed.rule(), RuleCatalog::rule("rust.target"));
    changed.ruleID = "no.such.rule";
    // For an id that is not in the catalogue the slot is `none` and `rule()` gives null, so a
    // caller has to expect null.
    changed.ruleSlot = RuleSlot::of(changed.ruleID);
    EXPECT_EQ(changed.ruleSlot.index, RuleSlot::none);
    EXPECT_EQ(changed.rule(), nullptr);
}

// Checks reading the whole file into a padded buffer: the cap on its size, paths that are no
// readable file, and the room that decoding needs behind the text.
TEST(LastScanReader, ReadsTheFileRefusingOneBeyondTheCapFromItsSize)
{
    TempDir dir;
    const std::string path = dir.path() + "/last-scan.json";
    const std::string text = scanText(projectText());
    writeFile(path, text);

    // A cap equal to the file's size is still allowed; one byte less, as tried below, refuses the
    // file.
    const std::optional<LastScanReader::PaddedBytes> bytes = LastScanReader::readPadded(path, text.size());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->text(), text);
    // The buffer is longer than the text by at least 64 bytes, so its own size says nothing of
    // where the text ends. `text()` gives the part that was read.
    EXPECT_GE(bytes->buffer.size(), text.size() + 64);
    EXPECT_EQ(LastScanReader::readPadded(path, text.size() - 1), std::nullopt);
    EXPECT_EQ(LastScanReader::readPadded(dir.path() + "/absent.json", 1 << 20), std::nullopt);
    // A directory exists and has a size of its own, yet it has to be refused just as the absent
    // file is.
    EXPECT_EQ(LastScanReader::readPadded(dir.path(), 1 << 20), std::nullopt);

    // A buffer without the room after the text is refused rather than read past its end.
    LastScanReader::PaddedBytes unpadded{text, text.size()};
    EXPECT_EQ(LastScanReader::decode(unpadded, SettingsStore::lastScanJsonLimits), std::nullopt);
}

// Read from the file itself, a block at a time, every text gives the answer it gives in memory; the file is opened and
// refused as `readPadded` opens and refuses it.
TEST(LastScanReader, ReadsTheFileABlockAtATime)
{
    TempDir dir;
    const std::string path = dir.path() + "/last-scan.json";
    const JsonRead::Limits limits = SettingsStore::lastScanJsonLimits;
    // All cases go through one path in turn, each with a cap of exactly its own length. For the
    // empty text that is a cap of 0, and the answer must still be the reference's.
    for (const auto &[name, text] : casesForTheTreeReader()) {
        writeFile(path, text);
        EXPECT_EQ(LastScanReader::read(path, text.size(), limits, {7, 100}), treeDecode(text, limits)) << name;
    }

    const std::string text = mixedText();
    writeFile(path, text);
    const std::optional<SettingsStore::CachedScan> expected = treeDecode(text, limits);
    // Makes sure there is a real scan to compare with, so that the checks on the whole file and on
    // the link cannot pass with two empty answers.
    ASSERT_TRUE(expected);
    EXPECT_EQ(LastScanReader::read(path, text.size(), limits), expected);
    EXPECT_EQ(LastScanReader::read(path, text.size() - 1, limits), std::nullopt);
    // A link to the file is followed and gives the same scan as the file itself.
    makeSymlink(path, dir.path() + "/link.json");
    EXPECT_EQ(LastScanReader::read(dir.path() + "/link.json", text.size(), limits), expected);
    EXPECT_EQ(LastScanReader::read(dir.path() + "/absent.json", 1 << 20, limits), std::nullopt);
    EXPECT_EQ(LastScanReader::read(dir.path(), 1 << 20, limits), std::nullopt);
    const std::string fifo = dir.path() + "/fifo.json";
    // Asserted because a FIFO that was not created would be refused as an absent file, and the
    // next check would pass without testing anything. An ordinary blocking open of a FIFO waits
    // for a writer, so a reader that did that would hang here, not fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(LastScanReader::read(fifo, 1 << 20, limits), std::nullopt); // without waiting for a writer
}
