/*
 * Checks how the settings record is read from JSON, written back and compared, and how a scan root
 * is made from a path. Decoding goes from text through the JSON parser to a typed record, and the
 * tests separate faults that reject the whole record from those where a single key falls back to
 * its default. Encoding is checked by its exact keys and by decoding the result again. The scan
 * root tests work on real folders in a temporary directory, because links and file IDs have to
 * come from the disk.
 */
#include "core/store/AppSettings.h"

#include "core/base/Base64.h"
#include "core/rules/ActivitySettingsJson.h"
#include "core/store/AppSettingsJson.h"
#include "core/store/Bookmark.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// For texts that must decode. It returns a value, so it can't use the ASSERT macros, which need a
// void function. After a failure it goes on with substitutes: text that doesn't parse is decoded
// as JSON null, which is rejected too, and the caller gets default settings.
AppSettings decodedOrFail(const char *text)
{
    const std::optional<Json> json = JsonRead::parse(text);
    EXPECT_TRUE(json) << text;
    Decoded<AppSettings> decoded = decodeAppSettings(json ? *json : Json());
    EXPECT_TRUE(decoded) << text;
    return decoded.value.value_or(AppSettings());
}

// The Base64 form of one fixed record. The tests below build the same path and file ID by hand, so
// the values here and there must change together.
std::string bookmarkBase64()
{
    return Base64::encode(Bookmark::encode({"/home/u/dev", FileID{2049, 42}}));
}

} // namespace

TEST(AppSettings, Defaults)
{
    const AppSettings settings;
    EXPECT_TRUE(settings.scanRoots.empty());
    EXPECT_TRUE(settings.ignored.empty());
    EXPECT_TRUE(settings.disabledCategories.empty());
    EXPECT_FALSE(settings.dryRun);
    EXPECT_TRUE(settings.showMenuBarExtra);
    EXPECT_EQ(settings.activity, ActivitySettings(7, 21, ActivitySource::gitActivity));
    EXPECT_EQ(settings.minorEcosystemPercent, 3);
    // The percentage divided by 100: 3 gives 0.03, compared with the tolerance a floating-point
    // result needs.
    EXPECT_DOUBLE_EQ(settings.minorEcosystemFraction(), 0.03);
    // With nothing disabled this is the number of all categories, so a new category changes it,
    // and also the 16 in the next test.
    EXPECT_EQ(settings.enabledCategories().size(), 18u);
    EXPECT_EQ(AppSettings::minorEcosystemPercentChoices, (std::array<int, 6>{0, 1, 2, 3, 5, 10}));
}

TEST(AppSettings, EnabledCategoriesLeaveOutTheDisabledOnes)
{
    AppSettings settings;
    settings.disabledCategories = {RuleCategory::rustBuildOutput, RuleCategory::cocoaPods};
    const std::set<RuleCategory> enabled = settings.enabledCategories();
    // The 18 categories less the two disabled.
    EXPECT_EQ(enabled.size(), 16u);
    EXPECT_FALSE(enabled.contains(RuleCategory::rustBuildOutput));
    EXPECT_FALSE(enabled.contains(RuleCategory::cocoaPods));
    EXPECT_TRUE(enabled.contains(RuleCategory::nodeDependencies));
}

TEST(AppSettings, IgnoreEntryKindRawValues)
{
    EXPECT_EQ(rawValue(IgnoreEntry::Kind::project), "project");
    EXPECT_EQ(rawValue(IgnoreEntry::Kind::folder), "folder");
    EXPECT_EQ(ignoreEntryKindFromRaw("project"), IgnoreEntry::Kind::project);
    EXPECT_EQ(ignoreEntryKindFromRaw("folder"), IgnoreEntry::Kind::folder);
    // Raw values are matched with their case, and an unknown one gives no kind instead of a
    // default.
    EXPECT_EQ(ignoreEntryKindFromRaw("Folder"), std::nullopt);
    EXPECT_EQ(ignoreEntryKindFromRaw(""), std::nullopt);
}

// A wrong type in a list or flag fails the whole record; the loader then uses the defaults.
TEST(AppSettings, DecodingFailsTheWholeRecord)
{
    // A named string because the table below holds only pointers: it must live as long as the
    // table does.
    const std::string badBase64 = R"({"scanRoots": [{"path": "/a", "bookmark": "not base64!"}]})";
    const char *cases[] = {
        R"([])",
        R"("settings")",
        R"(null)",
        R"({"scanRoots": "/home/u/dev"})",
        R"({"scanRoots": {"path": "/a"}})",
        R"({"scanRoots": [5]})",
        R"({"scanRoots": [{"bookmark": "AAAA"}]})",
        R"({"scanRoots": [{"path": 5}]})",
        R"({"scanRoots": [{"path": null}]})",
        R"({"scanRoots": [{"path": "/a", "bookmark": 5}]})",
        R"({"scanRoots": [{"path": "/a", "bookmark": ["AAAA"]}]})",
        badBase64.c_str(),
        R"({"scanRoots": [{"path": "/a"}, 7]})",
        R"({"ignored": {}})",
        R"({"ignored": [{"path": "/a"}]})",
        R"({"ignored": [{"kind": "folder"}]})",
        R"({"ignored": [{"path": "/a", "kind": "file"}]})",
        R"({"ignored": [{"path": "/a", "kind": 1}]})",
        R"({"ignored": [{"path": "/a", "kind": null}]})",
        R"({"disabledCategories": "rustBuildOutput"})",
        R"({"disabledCategories": ["rustBuildOutput", 5]})",
        R"({"disabledCategories": [null]})",
        R"({"dryRun": "yes"})",
        R"({"dryRun": 1})",
        R"({"showMenuBarExtra": "no"})",
        R"({"showMenuBarExtra": []})",
    };
    for (const char *text : cases) {
        const std::optional<Json> json = JsonRead::parse(text);
        // An assertion that ends the test, since the next line dereferences the result. It also
        // shows that each text is valid JSON, so that the rejection comes from the decoder and not
        // from the parser.
        ASSERT_TRUE(json) << text;
        const Decoded<AppSettings> decoded = decodeAppSettings(*json);
        EXPECT_FALSE(decoded) << text;
        EXPECT_FALSE(decoded.error.empty()) << text;
    }
}

// Keys that fall back on their own, while "dryRun": true shows that the rest of the file still counts.
TEST(AppSettings, PerKeyFallbacks)
{
    AppSettings dryRun;
    dryRun.dryRun = true;
    // Builds an expected value from a copy of `dryRun`, so no row sees another row's change.
    auto with = [&](auto change) {
        AppSettings settings = dryRun;
        change(settings);
        return settings;
    };

    const struct {
        const char *text;
        AppSettings expected;
    } cases[] = {
        {R"({})", AppSettings()},
        {R"({"dryRun": true, "unknownKey": [1, 2, {"x": null}]})", dryRun},
        {R"({"dryRun": true, "scanRoots": null, "ignored": null, "disabledCategories": null, "activity": null,
             "minorEcosystemPercent": null, "showMenuBarExtra": null})",
            dryRun},
        {R"({"dryRun": true, "activity": "weekly"})", dryRun},
        {R"({"dryRun": true, "activity": {"activeDays": "7"}})", dryRun},
        {R"({"dryRun": true, "activity": {"activeDays": 30, "inactiveDays": 10, "source": "fileModification"}})",
            with([](AppSettings &s) {
                // The inactive limit can't lie below the active one: 10 is raised to 30.
                s.activity = ActivitySettings(30, 30, ActivitySource::fileModification);
            })},
        {R"({"dryRun": true, "activity": {"source": "weekly", "activeDays": 3}})", with([](AppSettings &s) {
             // Inside the activity object keys fall back one by one too: the unknown source and
             // the absent inactive days take their defaults, while the 3 is kept.
             s.activity = ActivitySettings(3, 21, ActivitySource::gitActivity);
         })},
        {R"({"dryRun": true, "minorEcosystemPercent": 250})", with([](AppSettings &s) {
             // A whole number out of range is clamped to 0 to 100, not replaced by the default of
             // 3.
             s.minorEcosystemPercent = 100;
         })},
        {R"({"dryRun": true, "minorEcosystemPercent": -5})", with([](AppSettings &s) {
             s.minorEcosystemPercent = 0;
         })},
        {R"({"dryRun": true, "minorEcosystemPercent": 10})", with([](AppSettings &s) {
             s.minorEcosystemPercent = 10;
         })},
        {R"({"dryRun": true, "minorEcosystemPercent": 5.0})", with([](AppSettings &s) {
             // A number written with a fraction counts if its value is whole; 5.5, further down,
             // leaves the default.
             s.minorEcosystemPercent = 5;
         })},
        {R"({"dryRun": true, "minorEcosystemPercent": -9223372036854775808})", with([](AppSettings &s) {
             s.minorEcosystemPercent = 0;
         })},
        {R"({"dryRun": true, "minorEcosystemPercent": 9223372036854775807})", with([](AppSettings &s) {
             // The largest signed 64-bit value. It has to be clamped before it is narrowed: cut to
             // 32 bits first it would be -1 and end as 0. The larger numbers further down don't
             // fit that type and leave the default of 3 instead of giving 100.
             s.minorEcosystemPercent = 100;
         })},
        {R"({"dryRun": true, "minorEcosystemPercent": "5"})", dryRun},
        {R"({"dryRun": true, "minorEcosystemPercent": 5.5})", dryRun},
        {R"({"dryRun": true, "minorEcosystemPercent": true})", dryRun},
        {R"({"dryRun": true, "minorEcosystemPercent": 18446744073709551615})", dryRun},
        {R"({"dryRun": true, "minorEcosystemPercent": 123456789012345678901234567890})", dryRun},
        {R"({"dryRun": true, "disabledCategories": ["rustBuildOutput", "fortranBuildOutput", "rustBuildOutput",
             "RustBuildOutput", "cocoaPods "]})",
            with([](AppSettings &s) {
                // The repeated name counts once. The unknown name, the one with another case and
                // the one with a trailing space are dropped without failing the record, unlike an
                // entry that isn't a string.
                s.disabledCategories = {RuleCategory::rustBuildOutput};
            })},
        {R"({"dryRun": true, "showMenuBarExtra": false})", with([](AppSettings &s) {
             s.showMenuBarExtra = false;
         })},
        {R"({"dryRun": true, "scanRoots": [{"path": "/home/u/dev", "bookmark": null, "extra": 1}]})",
            with([](AppSettings &s) {
                // A null bookmark is the same as an absent one, and unknown keys inside a root are
                // ignored.
                s.scanRoots = {ScanRoot{"/home/u/dev", std::nullopt}};
            })},
        {R"({"dryRun": true, "ignored": [{"path": "/home/u/dev/a", "kind": "project"},
             {"path": "/home/u/dev/b", "kind": "folder"}]})",
            with([](AppSettings &s) {
                s.ignored = {
                    {"/home/u/dev/a", IgnoreEntry::Kind::project}, {"/home/u/dev/b", IgnoreEntry::Kind::folder}};
            })},
    };

    for (const auto &c : cases)
        EXPECT_EQ(decodedOrFail(c.text), c.expected) << c.text;
}

TEST(AppSettings, BookmarkIsReadFromBase64)
{
    const std::string text = R"({"scanRoots": [{"path": "/home/u/dev", "bookmark": ")" + bookmarkBase64() + R"("}]})";
    const AppSettings settings = decodedOrFail(text.c_str());
    ASSERT_EQ(settings.scanRoots.size(), 1u);
    // The setting holds the decoded bytes; Base64 exists only in the JSON.
    EXPECT_EQ(settings.scanRoots[0].bookmark, Bookmark::encode({"/home/u/dev", FileID{2049, 42}}));
}

TEST(AppSettings, EncodesEveryKeyAndRoundTrips)
{
    AppSettings settings;
    // One root with a bookmark and one without, to show both written forms.
    settings.scanRoots = {
        ScanRoot{"/home/u/dev", Bookmark::encode({"/home/u/dev", FileID{2049, 42}})},
        ScanRoot{"/home/u/work", std::nullopt},
    };
    settings.ignored = {
        {"/home/u/dev/old", IgnoreEntry::Kind::project}, {"/home/u/dev/vendor", IgnoreEntry::Kind::folder}};
    settings.disabledCategories = {RuleCategory::unityLibrary, RuleCategory::nodeDependencies};
    settings.dryRun = true;
    settings.showMenuBarExtra = false;
    settings.activity = ActivitySettings(14, 60, ActivitySource::fileModification);
    settings.minorEcosystemPercent = 10;

    const Json json = toJson(settings);
    EXPECT_EQ(json["scanRoots"][0]["bookmark"], bookmarkBase64());
    // A missing bookmark leaves its key out; it isn't written as null.
    EXPECT_FALSE(json["scanRoots"][1].contains("bookmark"));
    // The order written doesn't follow the order assigned above, so equal settings give the same
    // list.
    EXPECT_EQ(json["disabledCategories"], Json::parse(R"(["nodeDependencies", "unityLibrary"])"));
    EXPECT_EQ(json["ignored"][0], Json::parse(R"({"kind": "project", "path": "/home/u/dev/old"})"));
    EXPECT_EQ(json["activity"], Json::parse(R"({"activeDays": 14, "inactiveDays": 60, "source": "fileModification"})"));
    // The decoded value is optional, so a failed decoding compares unequal and is caught here as
    // well.
    EXPECT_EQ(decodeAppSettings(json).value, settings);

    // Every key is written, also with the defaults.
    const Json defaults = toJson(AppSettings());
    std::vector<std::string> keys;
    for (const auto &item : defaults.items())
        keys.push_back(item.key());
    // The complete list in alphabetical order, so a key added to or dropped from the encoding
    // fails here until the list is updated.
    EXPECT_EQ(keys,
        (std::vector<std::string>{"activity",
            "disabledCategories",
            "dryRun",
            "ignored",
            "minorEcosystemPercent",
            "scanRoots",
            "showMenuBarExtra"}));
    EXPECT_EQ(decodeAppSettings(defaults).value, AppSettings());
}

TEST(AppSettings, EqualityAndHashingCoverEveryField)
{
    const ScanRoot plain{"/home/u/dev", std::nullopt};
    const ScanRoot emptyBookmark{"/home/u/dev", std::string()};
    // No bookmark and an empty bookmark are different values.
    EXPECT_NE(plain, emptyBookmark);
    EXPECT_EQ(std::hash<ScanRoot>{}(plain), std::hash<ScanRoot>{}(ScanRoot{"/home/u/dev", std::nullopt}));
    // Unequal values may share a hash in general; for these fixed ones, different hashes show that
    // the bookmark enters the hash.
    EXPECT_NE(std::hash<ScanRoot>{}(plain), std::hash<ScanRoot>{}(emptyBookmark));
    const IgnoreEntry project{"/a", IgnoreEntry::Kind::project};
    const IgnoreEntry folder{"/a", IgnoreEntry::Kind::folder};
    EXPECT_NE(project, folder);
    EXPECT_NE(std::hash<IgnoreEntry>{}(project), std::hash<IgnoreEntry>{}(folder));

    AppSettings a, b;
    a.scanRoots = {plain};
    // The two settings differ only in the root's bookmark, so their comparison must reach into the
    // list's entries.
    b.scanRoots = {emptyBookmark};
    EXPECT_NE(a, b);
    b.scanRoots = {plain};
    EXPECT_EQ(a, b);
    b.activity.setSource(ActivitySource::fileModification);
    EXPECT_NE(a, b);
}

TEST(ScanRoot, FromPathResolvesLinksAndStandardizesMissingPaths)
{
    TempDir dir;
    makeDirs(dir / "real/projects");
    makeSymlink(dir / "real", dir / "link");

    const ScanRoot linked = ScanRoot::fromPath(dir / "link/projects");
    // The stored path is the folder's real one, without the link it was given through.
    EXPECT_EQ(linked.path, dir / "real/projects");
    ASSERT_TRUE(linked.bookmark);
    const std::optional<Bookmark::Record> record = Bookmark::decode(*linked.bookmark);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->path, dir / "real/projects");
    // The recorded ID is that of the real folder on disk.
    EXPECT_EQ(record->fileID, FileStat::lstat(dir / "real/projects")->fileID);

    // Paths that don't exist can only be tidied as text. In the third, `gone/x/../..` steps back
    // to the temporary directory and leaves `gone2`; in the last, the second `..` is already at
    // the root and stays there.
    const struct {
        std::string given;
        std::string stored;
    } missing[] = {
        {dir / "gone/./a/../b", dir / "gone/b"},
        {dir / "gone//b/", dir / "gone/b"},
        {dir / "gone/x/../../gone2/.", dir / "gone2"},
        {"/nonexistent-quarnel/../../nonexistent-quarnel-2", "/nonexistent-quarnel-2"},
    };

    for (const auto &c : missing) {
        const ScanRoot root = ScanRoot::fromPath(c.given);
        EXPECT_EQ(root.path, c.stored) << c.given;
        // No folder exists, so there is no file ID to record.
        EXPECT_EQ(root.bookmark, std::nullopt) << c.given;
    }
}

TEST(ScanRoot, NoBookmarkForANameThatIsNotUTF8)
{
    TempDir dir;
    // A lone byte E9 opens a three-byte sequence in UTF-8, and here the name ends after it.
    const std::string name = dir / "caf\xE9";
    // The folder exists, so the absent bookmark below is due to its name and not to a missing
    // folder.
    makeDirs(name);
    const ScanRoot root = ScanRoot::fromPath(name);
    // The path is still kept byte for byte.
    EXPECT_EQ(root.path, name);
    EXPECT_EQ(root.bookmark, std::nullopt);
}
