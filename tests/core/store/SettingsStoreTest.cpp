/*
 * Exercises loading, saving and setting aside of settings against a real file system, with
 * temporary folders, links, FIFOs, immutable flags and a small mount of its own. Loading reports
 * trouble through a status beside default settings, while saving and setting aside report it by
 * throwing an error code, which the tests catch and compare with errno values. The usual path
 * after a bad load is to set the file aside and then save anew. Tests of failed writes compare the
 * old file's bytes and the folder's entries before and after, so that both damage and leftover
 * files show. Those that need an immutable flag or a mount skip themselves where the system
 * refuses it.
 */
#include "core/store/SettingsStore.h"

#include "core/base/Json.h"
#include "core/store/AppSettingsJson.h"
#include "core/store/Bookmark.h"
#include "core/store/SettingsStoreJson.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The switches, activity and percentage all differ from the defaults that
// FileIsPrettyWithSortedKeys pins, such as 5 against 3 percent. A field lost on the way to disk
// and back would return as its default and break the comparison. A new setting should get a
// non-default value here too.
AppSettings sampleSettings()
{
    AppSettings settings;
    // One root has a bookmark and one has none, so both states of the optional go through the
    // round trip.
    settings.scanRoots = {
        ScanRoot{"/home/u/dev", Bookmark::encode({"/home/u/dev", FileID{2049, 42}})},
        ScanRoot{"/home/u/work", std::nullopt},
    };
    settings.ignored = {{"/home/u/dev/old", IgnoreEntry::Kind::project}};
    settings.disabledCategories = {RuleCategory::rustBuildOutput, RuleCategory::nodeDependencies};
    settings.dryRun = true;
    settings.showMenuBarExtra = false;
    settings.activity = ActivitySettings(3, 90, ActivitySource::fileModification);
    settings.minorEcosystemPercent = 5;
    return settings;
}

// Has to return void because ASSERT_GE returns from the function it stands in. A failed assertion
// therefore ends only this helper, and the calling test goes on.
void fillVolume(const std::string &path)
{
    const int filler = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(65536, 'x');
    // Whole blocks fill the volume quickly until a write brings nothing more; a short write still
    // counts as progress. Single bytes then use up whatever was too small for a block.
    while (::write(filler, block.data(), block.size()) > 0) { }
    while (::write(filler, block.data(), 1) > 0) { }
    ::close(filler);
}

} // namespace

namespace quarnel
{

// gtest finds PrintTo through the argument's namespace, so it has to stand in quarnel rather than
// in the anonymous namespace above. The status value is the index into the names, so their order
// must follow the enumerators, and a new enumerator needs a name here.
void PrintTo(SettingsFileStatus status, std::ostream *out)
{
    const char *names[] = {"absent", "read", "unreadable", "undecodable"};
    *out << names[static_cast<int>(status)];
}

} // namespace quarnel

TEST(SettingsStore, FolderAndFileNames)
{
    TestHome home;
    EXPECT_EQ(SettingsStore::defaultDirectory(), home.dataHome() + "/Quarnel");
    {
        // The braces end this object's life before the store below is built, so the fallback to
        // .local/share is checked on its own.
        const ScopedEnv noDataHome("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(SettingsStore::defaultDirectory(), home.home() + "/.local/share/Quarnel");
    }
    const SettingsStore store{home.dataHome() + "/Quarnel"};
    EXPECT_EQ(store.settingsURL(), home.dataHome() + "/Quarnel/settings.json");
    EXPECT_EQ(store.lastScanURL(), home.dataHome() + "/Quarnel/last-scan.json");
    EXPECT_EQ(store.logURL(), home.dataHome() + "/Quarnel/cleanup-log.jsonl");
}

TEST(SettingsStore, SaveCreatesTheFolderAndRoundTrips)
{
    TempDir dir;
    const SettingsStore store{dir / "a/b/Quarnel"};
    // Neither the folder nor its parents exist yet, and that counts as a fresh start: defaults
    // with the status absent.
    EXPECT_EQ(store.load(), (SettingsStore::LoadResult{AppSettings(), SettingsFileStatus::absent}));

    store.save(sampleSettings());
    EXPECT_EQ(store.load(), (SettingsStore::LoadResult{sampleSettings(), SettingsFileStatus::read}));
    // The exact list also shows that a finished save leaves no temporary file beside the settings.
    EXPECT_EQ(entryNames(dir / "a/b/Quarnel"), std::vector<std::string>{"settings.json"});

    // This save replaces an existing file. The settings then equal those of the first load, and
    // only the status tells a file holding defaults from no file.
    store.save(AppSettings());
    EXPECT_EQ(store.load(), (SettingsStore::LoadResult{AppSettings(), SettingsFileStatus::read}));
}

// Compares the file byte for byte: two-space indent, sorted keys and a newline at the end. A root
// without a bookmark leaves the key out instead of writing null. Fields not set here come from
// AppSettings, so changing a default such as 7 active days changes the expected text as well.
TEST(SettingsStore, FileIsPrettyWithSortedKeys)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    AppSettings settings;
    settings.scanRoots = {ScanRoot{"/home/u/work", std::nullopt}};
    settings.ignored = {{"/home/u/work/vendor", IgnoreEntry::Kind::folder}};
    settings.disabledCategories = {RuleCategory::cocoaPods};
    store.save(settings);
    EXPECT_EQ(readFile(dir / "settings.json"), R"({
  "activity": {
    "activeDays": 7,
    "inactiveDays": 21,
    "source": "gitActivity"
  },
  "disabledCategories": [
    "cocoaPods"
  ],
  "dryRun": false,
  "ignored": [
    {
      "kind": "folder",
      "path": "/home/u/work/vendor"
    }
  ],
  "minorEcosystemPercent": 3,
  "scanRoots": [
    {
      "path": "/home/u/work"
    }
  ],
  "showMenuBarExtra": true
}
)");
}

// Runs one table of bad files through load, which must return plain defaults for each. The status
// is undecodable where the text was read but makes no valid settings, and unreadable where the
// path yields no text to decode, as with a folder, a FIFO or a file over the size limit.
TEST(SettingsStore, LoadTellsWhatItFound)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    const std::string path = store.settingsURL();

    const struct {
        const char *name;
        std::function<void()> prepare;
        SettingsFileStatus status;
    } cases[] = {
        {"empty file",
            [&] {
                // An empty file is still a file, so it must not pass for absent.
                writeFile(path, "");
            },
            SettingsFileStatus::undecodable},
        {"not JSON",
            [&] {
                writeFile(path, "dryRun = true\n");
            },
            SettingsFileStatus::undecodable},
        {"truncated",
            [&] {
                writeFile(path, R"({"dryRun": true, "scanRoots": [{"path": "/home/u/de)");
            },
            SettingsFileStatus::undecodable},
        {"wrong type",
            [&] {
                // Sound JSON with one wrong type refuses the whole file; the field does not
                // quietly fall back to its default.
                writeFile(path, R"({"dryRun": "yes"})");
            },
            SettingsFileStatus::undecodable},
        {"invalid UTF-8",
            [&] {
                // In UTF-8 the byte E9 opens a three-byte sequence, but a quote follows it.
                writeFile(path, "{\"scanRoots\": [{\"path\": \"/home/u/caf\xE9\"}]}");
            },
            SettingsFileStatus::undecodable},
        {"deep nesting",
            [&] {
                // The brackets balance, so depth is what is tested: a parser that recursed once
                // per bracket could run out of stack.
                writeFile(path, "{\"ignored\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
            },
            SettingsFileStatus::undecodable},
        {"number beyond double",
            [&] {
                // The largest double is about 1.8e308, so this number has no finite value.
                writeFile(path, R"({"minorEcosystemPercent": 1e999})");
            },
            SettingsFileStatus::undecodable},
        {"NUL after the JSON",
            [&] {
                // The NUL is appended as a character, since a plain literal would end there when
                // turned into a string. Decoding must cover the file's full length; stopping at
                // the NUL would accept the valid object before it.
                writeFile(path, std::string(R"({"dryRun": true})") + '\0' + "garbage");
            },
            SettingsFileStatus::undecodable},
        {"more values than a real file",
            [&] {
                std::string names;
                // The loop gives 100,000 strings; the last "x", the array and the object around it
                // make 100,003. At about 400 kB the file must stay under the size limit, or the
                // status would be unreadable instead.
                for (int i = 0; i < 100'000; ++i)
                    names += R"("x",)";
                writeFile(path, R"({"disabledCategories": [)" + names + R"("x"]})"); // 100,003 values
            },
            SettingsFileStatus::undecodable},
        {"folder",
            [&] {
                makeDirs(path);
            },
            SettingsFileStatus::unreadable},
        {"FIFO",
            [&] {
                // Opening a FIFO for reading normally waits for a writer. None ever comes here, so
                // a load that opened it that way would hang the test.
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            },
            SettingsFileStatus::unreadable},
        {"link to a FIFO",
            [&] {
                // The link's target decides, so a check of the link alone would not catch this
                // one.
                ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
                makeSymlink(dir / "fifo", path);
            },
            SettingsFileStatus::unreadable},
        {"dangling link",
            [&] {
                // Opening this path fails with ENOENT just as a missing file does, yet the link is
                // there and must not be reported as absent.
                makeSymlink(dir / "nowhere", path);
            },
            SettingsFileStatus::unreadable},
        {"too large",
            [&] {
                // The object takes 16 bytes, so the file is 16 over the limit. Trailing spaces are
                // valid JSON, which leaves size as the only reason to refuse.
                writeFile(path, R"({"dryRun": true})" + std::string(SettingsStore::maximumSettingsBytes, ' '));
            },
            SettingsFileStatus::unreadable},
    };

    for (const auto &c : cases) {
        // Cases leave files, folders or links at the same path, so each starts by clearing it. The
        // FIFO lies outside that path and needs its own removal.
        removeTree(path);
        removeTree(dir / "fifo");
        c.prepare();
        EXPECT_EQ(store.load(), (SettingsStore::LoadResult{AppSettings(), c.status})) << c.name;
    }

    // A file where the store's folder should be: something is there, so this is no fresh start.
    writeFile(dir / "store-file", "{}");
    EXPECT_EQ(SettingsStore{dir / "store-file"}.load().status, SettingsFileStatus::unreadable);
}

TEST(SettingsStore, LoadFollowsALinkToARealFile)
{
    TempDir dir;
    const SettingsStore store{dir / "Quarnel"};
    writeFile(dir / "dotfiles/quarnel.json", R"({"dryRun": true, "minorEcosystemPercent": 250})");
    makeDirs(store.directory);
    makeSymlink(dir / "dotfiles/quarnel.json", store.settingsURL());
    AppSettings expected;
    expected.dryRun = true;
    // A number out of range is limited, 250 to 100, and the file still counts as read, unlike a
    // value of the wrong type.
    expected.minorEcosystemPercent = 100;
    EXPECT_EQ(store.load(), (SettingsStore::LoadResult{expected, SettingsFileStatus::read}));

    // Saving replaces the link and leaves the file it led to alone.
    store.save(AppSettings());
    // lstat looks at the entry itself; a stat through a surviving link would report a regular file
    // too.
    EXPECT_EQ(FileStat::lstat(store.settingsURL())->kind, FileKind::regularFile);
    EXPECT_EQ(readFile(dir / "dotfiles/quarnel.json"), R"({"dryRun": true, "minorEcosystemPercent": 250})");
}

TEST(SettingsStore, SetAsideKeepsEveryFileThatCouldNotBeRead)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    const std::string copy = dir / "settings.json.unreadable";

    // Nothing there: nothing to keep.
    store.setAsideUnreadableSettings();
    EXPECT_TRUE(entryNames(dir.path()).empty());

    // The wrong type of dryRun makes the file undecodable although its scan root is intact, which
    // is the kind of content worth keeping.
    const std::string first = R"({"scanRoots": [{"path": "/home/u/dev"}], "dryRun": "yes"})";
    writeFile(store.settingsURL(), first);
    ASSERT_EQ(store.load().status, SettingsFileStatus::undecodable);
    store.setAsideUnreadableSettings();
    store.save(sampleSettings());
    EXPECT_EQ(readFile(copy), first);
    EXPECT_EQ(store.load().settings, sampleSettings());

    // A second damaged file is kept beside the first, never over it.
    writeFile(store.settingsURL(), "not JSON");
    store.setAsideUnreadableSettings();
    EXPECT_EQ(readFile(copy), first);
    EXPECT_EQ(readFile(copy + ".2"), "not JSON");

    // A folder in the way moves as a whole to the next free name, also past an entry of any kind.
    makeDirs(copy + ".3");
    // Works only because the previous call moved the damaged file away and left the name free.
    makeDirs(store.settingsURL());
    writeFile(store.settingsURL() + "/inside", "kept");
    ASSERT_EQ(store.load().status, SettingsFileStatus::unreadable);
    store.setAsideUnreadableSettings();
    EXPECT_EQ(readFile(copy + ".4/inside"), "kept");
    // A plain rename may replace an empty folder with another folder, so the entry at .3 must be
    // seen as taken and passed over, not overwritten.
    EXPECT_EQ(entryNames(copy + ".3"), std::vector<std::string>{});
    store.save(AppSettings());
    EXPECT_EQ(store.load().status, SettingsFileStatus::read);
    EXPECT_EQ(entryNames(dir.path()),
        (std::vector<std::string>{"settings.json",
            "settings.json.unreadable",
            "settings.json.unreadable.2",
            "settings.json.unreadable.3",
            "settings.json.unreadable.4"}));
}

TEST(SettingsStore, SetAsideFailsWithoutMovingAnything)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    const std::string copy = dir / "settings.json.unreadable";
    writeFile(store.settingsURL(), "not JSON");

    // Every name taken: the file stays where it is.
    writeFile(copy, "older");
    // The copy without a number is the first, so numbering starts at 2 and the maximum is also the
    // last suffix tried.
    for (int i = 2; i <= SettingsStore::maximumUnreadableSettingsCopies; ++i)
        writeFile(copy + "." + std::to_string(i), "older");
    EXPECT_EQ(errorCodeThrownBy([&] {
        store.setAsideUnreadableSettings();
    }),
        EEXIST);
    EXPECT_EQ(readFile(store.settingsURL()), "not JSON");
    EXPECT_EQ(readFile(copy + "." + std::to_string(SettingsStore::maximumUnreadableSettingsCopies)), "older");

    // Only the numbered copies go, so .2 is free again and the locked folder is the one thing left
    // to stop the move.
    for (int i = 2; i <= SettingsStore::maximumUnreadableSettingsCopies; ++i)
        ASSERT_EQ(::unlink((copy + "." + std::to_string(i)).c_str()), 0);
    if (!setImmutable(dir.path(), true))
        GTEST_SKIP() << "chattr +i is not available here";
    // The error is stored first so that the flag comes off before anything is checked; nothing can
    // be removed from an immutable folder, not even by root.
    const int error = errorCodeThrownBy([&] {
        store.setAsideUnreadableSettings();
    });
    setImmutable(dir.path(), false);
    EXPECT_EQ(error, EPERM);
    EXPECT_EQ(readFile(store.settingsURL()), "not JSON");
    EXPECT_EQ(entryNames(dir.path()), (std::vector<std::string>{"settings.json", "settings.json.unreadable"}));
}

TEST(SettingsStore, NothingIsWrittenThatIsNotUTF8)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    store.save(sampleSettings());
    const std::string before = readFile(store.settingsURL());

    AppSettings settings = sampleSettings();
    settings.scanRoots.push_back(ScanRoot{"/home/u/caf\xE9", std::nullopt});
    EXPECT_EQ(errorCodeThrownBy([&] {
        store.save(settings);
    }),
        EILSEQ);
    settings = sampleSettings();
    // C0 AF is an overlong form of the slash, which UTF-8 forbids. Starting again from the sample
    // keeps the bad root above from causing this error.
    settings.ignored.push_back({"/home/u/\xC0\xAF", IgnoreEntry::Kind::folder});
    EXPECT_EQ(errorCodeThrownBy([&] {
        store.save(settings);
    }),
        EILSEQ);
    // JSON has no notation for NaN or infinity, so writing must fail rather than put something
    // else in their place.
    EXPECT_EQ(errorCodeThrownBy([&] {
        store.writeJSON(Json{{"date", std::numeric_limits<double>::quiet_NaN()}}, dir / "nan.json");
    }),
        EDOM);
    EXPECT_EQ(errorCodeThrownBy([&] {
        // The infinity sits inside an array, so checking only the top object's direct values would
        // miss it.
        store.writeJSON(Json{{"x", {1.0, std::numeric_limits<double>::infinity()}}}, dir / "inf.json");
    }),
        EDOM);

    EXPECT_EQ(readFile(store.settingsURL()), before);
    // Neither nan.json nor inf.json appears: a refused value leaves no file, not even an empty
    // one.
    EXPECT_EQ(entryNames(dir.path()), std::vector<std::string>{"settings.json"});
}

// Each way a save can fail leaves the old file whole and no temporary file behind.
TEST(SettingsStore, FailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const SettingsStore store{dir / "Quarnel"};
    store.save(sampleSettings());
    const std::string before = readFile(store.settingsURL());
    const std::vector<std::string> names{"settings.json"};

    if (!setImmutable(store.directory, true))
        GTEST_SKIP() << "chattr +i is not possible here";
    const int lockedFolder = errorCodeThrownBy([&] {
        store.save(AppSettings());
    });
    // Must come before the second half, which needs a folder that accepts new files.
    setImmutable(store.directory, false);
    EXPECT_EQ(lockedFolder, EPERM);
    EXPECT_EQ(readFile(store.settingsURL()), before);
    EXPECT_EQ(entryNames(store.directory), names);

    // The folder takes the temporary file, but the locked file refuses to be replaced.
    ASSERT_TRUE(setImmutable(store.settingsURL(), true));
    const int lockedFile = errorCodeThrownBy([&] {
        store.save(AppSettings());
    });
    setImmutable(store.settingsURL(), false);
    EXPECT_EQ(lockedFile, EPERM);
    EXPECT_EQ(readFile(store.settingsURL()), before);
    EXPECT_EQ(entryNames(store.directory), names);
}

// A save must not replace a folder or anything in it. Unlike load, which reports such obstacles as
// a status, save throws, and the code tells a folder at the file's name (EISDIR) from a file at
// the folder's name (ENOTDIR).
TEST(SettingsStore, FolderInTheWayFailsTheSave)
{
    TempDir dir;
    const SettingsStore store{dir / "Quarnel"};
    makeDirs(store.settingsURL());
    writeFile(store.settingsURL() + "/inside", "x");
    EXPECT_EQ(errorCodeThrownBy([&] {
        store.save(AppSettings());
    }),
        EISDIR);
    EXPECT_EQ(readFile(store.settingsURL() + "/inside"), "x");
    EXPECT_EQ(entryNames(store.directory), std::vector<std::string>{"settings.json"});

    // A file where the store's folder should be.
    writeFile(dir / "file", "x");
    const SettingsStore blocked{dir / "file"};
    EXPECT_EQ(errorCodeThrownBy([&] {
        blocked.save(AppSettings());
    }),
        ENOTDIR);
    EXPECT_EQ(readFile(dir / "file"), "x");
}

// Uses a tmpfs of its own, so that filling it to the last byte does not touch the disk the tests
// run on.
TEST(SettingsStore, FullDiskLeavesTheOldFile)
{
    TempDir dir;
    makeDirs(dir / "volume");
    ScopedMount volume = ScopedMount::tmpfs(dir / "volume");
    if (!volume.active())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    const SettingsStore store{dir / "volume/Quarnel"};
    store.save(sampleSettings());
    const std::string before = readFile(store.settingsURL());
    fillVolume(dir / "volume/filler");

    // The 2,000 added paths have at least 21 characters each, over 40,000 bytes in all, which
    // cannot fit on the filled volume.
    AppSettings large = sampleSettings();
    for (int i = 0; i < 2000; ++i)
        large.ignored.push_back({"/home/u/dev/project-" + std::to_string(i), IgnoreEntry::Kind::project});
    EXPECT_EQ(errorCodeThrownBy([&] {
        store.save(large);
    }),
        ENOSPC);
    EXPECT_EQ(readFile(store.settingsURL()), before);
    EXPECT_EQ(entryNames(store.directory), std::vector<std::string>{"settings.json"});

    // Deleting the filler frees its space at once because fillVolume closed its descriptor. The
    // same settings then save and load, which shows that space was the only obstacle and that the
    // failed save left nothing in the way.
    ASSERT_EQ(::unlink((dir / "volume/filler").c_str()), 0);
    store.save(large);
    EXPECT_EQ(store.load().settings, large);
}
