/*
 * Checks that a scan survives the trip through its JSON file, and that a file which cannot be
 * believed counts as no cache at all. The helpers build scans that the tests save through
 * SettingsStore, then damage, enlarge or replace on disk before loading again. A load answers with
 * an empty optional for a missing, broken, oversized or implausible file, whereas a save that
 * cannot be done throws and leaves the previous file in place. Caps are tested at their exact
 * edges on both sides, because whatever the writer accepts the reader has to take back.
 */
#include "core/rules/ProjectJson.h"
#include "core/store/SettingsStore.h"
#include "core/store/SettingsStoreJson.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The largest sum of sizes, in bytes, that a plausible scan may reach; the sum may equal it but
// not pass it.
constexpr std::int64_t limit = std::int64_t{1} << 50;

// An empty size is an artifact that was not measured; it adds 0 to the plausibility sum.
Artifact cachedArtifact(std::string path, std::string ruleID, std::optional<ArtifactSize> size)
{
    Artifact a;
    a.path = std::move(path);
    a.ruleID = std::move(ruleID);
    a.markerDir = "/home/u/dev/web";
    a.fileID = FileID{2049, 77};
    a.size = size;
    return a;
}

Project cachedProject(std::string path, std::int64_t sourceBytes, std::vector<Artifact> artifacts = {})
{
    Project p;
    p.path = std::move(path);
    p.scanRoot = "/home/u/dev";
    p.ecosystems = {Ecosystem::node};
    p.sourceBytes = sourceBytes;
    p.artifacts = std::move(artifacts);
    return p;
}

// One project fills the optional fields and the others leave them empty, so a value that the JSON
// code loses or invents breaks the round trip. The number of projects matters as well: the message
// tested at the end of the file names 3.
SettingsStore::CachedScan fullScan()
{
    Project web = cachedProject("/home/u/dev/web",
        4096,
        {
            cachedArtifact("/home/u/dev/web/.next", "node.next", ArtifactSize{1 << 20, 4096, 310}),
            cachedArtifact("/home/u/dev/web/node_modules", "node.node_modules", ArtifactSize{250 << 20, 0, 40000}),
        });
    web.ecosystems = {Ecosystem::node, Ecosystem::python};
    web.isGitRepository = true;
    // Has more digits than a double can hold at this size, where neighbouring values lie about
    // 0.00000012 apart. The load must give back the very same double, so the writer may not round
    // to milliseconds, for example.
    web.lastModified = Date::fromReferenceSeconds(760000000.123456789);
    web.lastGitActivity = Date::fromReferenceSeconds(759999999.5);
    web.artifacts[1].trackedFiles = 3;
    web.artifacts[0].gitTrackingUnknown = true;
    web.unsupportedStacks = {UnsupportedStack::go};
    web.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{Ecosystem::node, 4000}, {Ecosystem::python, 96}};

    Project api =
        cachedProject("/home/u/dev/api", 0, {cachedArtifact("/home/u/dev/api/target", "rust.target", std::nullopt)});
    api.ecosystems = {Ecosystem::rust};
    return {Date::fromReferenceSeconds(761234567.25), {web, api, cachedProject("/home/u/dev/empty", 0)}};
}

std::string repeated(std::string_view text, size_t count)
{
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

} // namespace

namespace quarnel
{

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// CachedScan; a failed comparison then shows the scan as JSON instead of raw bytes.
void PrintTo(const SettingsStore::CachedScan &scan, std::ostream *out)
{
    *out << toJson(scan).dump();
}

} // namespace quarnel

TEST(LastScanCache, SaveAndLoadRoundTrip)
{
    TempDir dir;
    const SettingsStore store{dir / "Quarnel"};
    // Neither the folder nor the file exists yet, which is an empty answer and not an error.
    EXPECT_EQ(store.loadCachedScan(), std::nullopt);
    store.saveCachedScan(fullScan());
    EXPECT_EQ(store.loadCachedScan(), fullScan());
    // A single entry also shows that the save leaves no temporary file behind.
    EXPECT_EQ(entryNames(store.directory), std::vector<std::string>{"last-scan.json"});

    const std::optional<Json> file = JsonRead::parse(readFile(store.lastScanURL()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 2u);
    EXPECT_TRUE((*file)["date"].is_number_float());
    // This value has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ((*file)["date"].get<double>(), 761234567.25);
    EXPECT_EQ((*file)["projects"].size(), 3u);
    // Pretty-printed with indentation 2, keys sorted.
    EXPECT_TRUE(readFile(store.lastScanURL()).starts_with("{\n  \"date\": 761234567.25,\n  \"projects\": [\n    {\n"));
}

TEST(LastScanCache, PlausibilityBoundary)
{
    const auto sized = [](std::int64_t reclaimable, std::int64_t shared) {
        return cachedArtifact(
            "/home/u/dev/web/node_modules", "node.node_modules", ArtifactSize{reclaimable, shared, 1});
    };
    // The split is added on top of the source bytes although it divides the same bytes: limit / 2
    // + limit / 4 + limit / 4 reaches the limit exactly.
    const auto split = [](std::int64_t source, std::int64_t node, std::int64_t python) {
        Project p = cachedProject("/home/u/dev/web", source);
        p.sourceBytesByEcosystem =
            std::map<Ecosystem, std::int64_t>{{Ecosystem::node, node}, {Ecosystem::python, python}};
        return p;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();

    // The sum runs over the whole scan: the two-project case adds 1/4 + 1/4 + 1/8 and 1/4 + 1/8 of
    // the limit. A negative value fails by itself, even where the sum stays positive, as with 11
    // and -1. Two maximum values would wrap to -2 in 64 bits and look small, so the sum has to be
    // held against the limit while it grows, not only at the end.
    const struct {
        const char *name;
        std::vector<Project> projects;
        bool plausible;
    } cases[] = {
        {"no projects", {}, true},
        {"exactly 2^50 in one value", {cachedProject("/a", limit)}, true},
        {"2^50 + 1 in one value", {cachedProject("/a", limit + 1)}, false},
        {"exactly 2^50 across projects and artifacts",
            {cachedProject("/a", limit / 4, {sized(limit / 4, limit / 8)}),
                cachedProject("/b", limit / 4, {sized(limit / 8, 0)})},
            true},
        {"one byte more across projects", {cachedProject("/a", limit / 2), cachedProject("/b", limit / 2 + 1)}, false},
        {"split values count", {split(limit / 2, limit / 4, limit / 4)}, true},
        {"split values count, one byte more", {split(limit / 2, limit / 4, limit / 4 + 1)}, false},
        {"negative source bytes", {cachedProject("/a", -1)}, false},
        {"negative reclaimable", {cachedProject("/a", 0, {sized(-1, 0)})}, false},
        {"negative shared", {cachedProject("/a", 0, {sized(5, -1)})}, false},
        {"negative split value", {split(10, 11, -1)}, false},
        {"unsized artifacts count 0",
            {cachedProject("/a", limit, {cachedArtifact("/a/target", "rust.target", std::nullopt)})},
            true},
        {"item counts are not sizes", {cachedProject("/a", limit, {sized(0, 0)})}, true},
        {"sum beyond 64 bits", {cachedProject("/a", max), cachedProject("/b", max)}, false},
        {"largest value", {cachedProject("/a", max)}, false},
    };

    for (const auto &c : cases) {
        const SettingsStore::CachedScan scan{Date(), c.projects};
        EXPECT_EQ(scan.isPlausible(), c.plausible) << c.name;
    }
}

TEST(LastScanCache, ImplausibleFileIsNoCache)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    // limit - 10 and 10 give exactly the limit, so this scan loads; a single shared byte then tips
    // it over.
    SettingsStore::CachedScan scan{Date(),
        {cachedProject("/home/u/dev/a",
            limit - 10,
            {cachedArtifact("/home/u/dev/a/node_modules", "node.node_modules", ArtifactSize{10, 0, 1})})}};
    store.saveCachedScan(scan);
    EXPECT_EQ(store.loadCachedScan(), scan);
    scan.projects[0].artifacts[0].size->sharedBytes = 1;
    // The save takes an implausible scan, and it is the load that refuses it. Had nothing been
    // written, the earlier scan would come back here.
    store.saveCachedScan(scan);
    EXPECT_EQ(store.loadCachedScan(), std::nullopt);
    scan.projects[0].artifacts[0].size->sharedBytes = 0;
    scan.projects[0].sourceBytes = -1;
    store.saveCachedScan(scan);
    EXPECT_EQ(store.loadCachedScan(), std::nullopt);
}

TEST(LastScanCache, UnknownRulesAreDroppedAfterThePlausibilityTest)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    const Artifact keptFirst = cachedArtifact("/home/u/dev/a/.next", "node.next", ArtifactSize{10, 0, 1});
    // Stands for a rule the program does not know. Its limit - 10 bytes and the 10 of keptFirst
    // fill the limit exactly.
    const Artifact gone = cachedArtifact("/home/u/dev/a/cache", "node.retired-rule", ArtifactSize{limit - 10, 0, 1});
    const Artifact keptLast = cachedArtifact("/home/u/dev/a/node_modules", "node.node_modules", std::nullopt);
    SettingsStore::CachedScan scan{Date::fromReferenceSeconds(1.5),
        {cachedProject("/home/u/dev/a", 0, {keptFirst, gone, keptLast}),
            cachedProject("/home/u/dev/b", 0, {cachedArtifact("/home/u/dev/b/x", "fortran.objects", std::nullopt)})}};
    store.saveCachedScan(scan);

    const std::optional<SettingsStore::CachedScan> loaded = store.loadCachedScan();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->date, scan.date);
    ASSERT_EQ(loaded->projects.size(), 2u);
    EXPECT_EQ(loaded->projects[0].artifacts, (std::vector<Artifact>{keptFirst, keptLast}));
    // The project stays when all its artifacts go.
    EXPECT_EQ(loaded->projects[1].path, "/home/u/dev/b");
    EXPECT_TRUE(loaded->projects[1].artifacts.empty());

    // The unknown rule's bytes still count: one more byte elsewhere makes the file implausible.
    scan.projects[0].artifacts[0].size->sharedBytes = 1;
    // With the unknown artifact dropped first, only 11 bytes would remain and the file would load,
    // so the empty answer proves the order of the two steps.
    store.saveCachedScan(scan);
    EXPECT_EQ(store.loadCachedScan(), std::nullopt);
}

TEST(LastScanCache, FilesThatGiveNoCache)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    store.saveCachedScan(fullScan());
    const std::string good = readFile(store.lastScanURL());
    const std::string path = store.lastScanURL();

    // The texts fail in form, in a required member, in a type or in a range. 18446744073709551616
    // is 2^64, one more than an unsigned 64-bit value holds, and 1e400 exceeds the largest double.
    // The deep lists could exhaust the stack of a parser that recurses without a depth limit, and
    // the padding alone holds one empty list more than the cap on values.
    const std::pair<const char *, std::string> files[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"truncated by one byte", good.substr(0, good.size() - 2)},
        {"not an object", R"([{"date": 1, "projects": []}])"},
        {"no date", R"({"projects": []})"},
        {"no projects", R"({"date": 1})"},
        {"null date", R"({"date": null, "projects": []})"},
        {"date as text", R"({"date": "2025-01-01T00:00:00Z", "projects": []})"},
        {"date beyond double", R"({"date": 1e400, "projects": []})"},
        {"projects not a list", R"({"date": 1, "projects": {}})"},
        {"unknown ecosystem",
            R"({"date": 1, "projects": [{"path": "/a", "scanRoot": "/", "ecosystems": ["fortran"],
                "isGitRepository": false, "sourceBytes": 0, "artifacts": []}]})"},
        {"size beyond 64 bits",
            R"({"date": 1, "projects": [{"path": "/a", "scanRoot": "/", "ecosystems": [],
                "isGitRepository": false, "sourceBytes": 18446744073709551616, "artifacts": []}]})"},
        {"invalid UTF-8",
            "{\"date\": 1, \"projects\": [{\"path\": \"/caf\xE9\", \"scanRoot\": \"/\", \"ecosystems\": [],"
            " \"isGitRepository\": false, \"sourceBytes\": 0, \"artifacts\": []}]}"},
        {"deep nesting", "{\"date\": 1, \"projects\": " + std::string(50000, '[') + std::string(50000, ']') + "}"},
        {"NUL after the document", good + '\0' + "garbage"},
        {"more values than a real file", // the tree would take about a hundred times the text
            R"({"date": 1, "projects": [], "padding": [)"
                + repeated("[],", SettingsStore::lastScanJsonLimits.maximumValues) + "[]]}"},
    };
    for (const auto &[name, text] : files) {
        writeFile(path, text);
        EXPECT_EQ(store.loadCachedScan(), std::nullopt) << name;
    }

    removeTree(path);
    makeDirs(path);
    EXPECT_EQ(store.loadCachedScan(), std::nullopt) << "folder";
    removeTree(path);
    // Nothing writes to this FIFO, so a load that opened it in the ordinary blocking way would
    // hang instead of giving an answer.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(store.loadCachedScan(), std::nullopt) << "FIFO";
}

TEST(LastScanCache, FailedSaveLeavesThePreviousCache)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    store.saveCachedScan(fullScan());
    // An immutable folder refuses new and renamed entries even to root, which permission bits
    // would not do. Setting the flag needs privileges and a file system that supports it, hence
    // the skip.
    if (!setImmutable(dir.path(), true))
        GTEST_SKIP() << "chattr +i is not possible here";
    // The code is kept and compared further down, because the flag has to come off first or the
    // folder could not be removed. It stays 0 when the save does not throw.
    int error = 0;
    try {
        store.saveCachedScan(SettingsStore::CachedScan{Date(), {}});
    } catch (const std::system_error &e) {
        error = e.code().value();
    }
    setImmutable(dir.path(), false);
    EXPECT_EQ(error, EPERM);
    EXPECT_EQ(store.loadCachedScan(), fullScan());
    EXPECT_EQ(entryNames(dir.path()), std::vector<std::string>{"last-scan.json"});

    SettingsStore::CachedScan odd = fullScan();
    // The byte 0xFF occurs in no valid UTF-8 text, so JSON cannot carry this path. The save must
    // report that as a system_error too and leave the old file as it was.
    odd.projects[0].artifacts[0].markerDir = "/home/u/dev/\xFF";
    EXPECT_THROW(store.saveCachedScan(odd), std::system_error);
    EXPECT_EQ(store.loadCachedScan(), fullScan());
}

namespace
{

// A project as scans find them: a few artifacts, sized, with a Git count and the source split.
Project typicalProject(int index)
{
    // The length of the paths matters: they are repeated in each artifact and make up much of the
    // text that is measured against the byte cap.
    const std::string path = "/home/someone/development/clients/acme/services/project-" + std::to_string(index);
    Project p = cachedProject(path,
        123456789,
        {
            cachedArtifact(path + "/node_modules", "node.node_modules", ArtifactSize{987654321, 12345678, 54321}),
            cachedArtifact(path + "/target", "rust.target", ArtifactSize{1234567890, 0, 9876}),
            cachedArtifact(path + "/.venv", "python.venv", ArtifactSize{234567890, 0, 4321}),
        });
    p.scanRoot = "/home/someone/development";
    p.ecosystems = {Ecosystem::node, Ecosystem::python, Ecosystem::rust};
    p.isGitRepository = true;
    p.lastModified = Date::fromReferenceSeconds(760000000.123456789);
    p.lastGitActivity = Date::fromReferenceSeconds(759999999.5);
    p.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{
        {Ecosystem::node, 100000}, {Ecosystem::python, 20000}, {Ecosystem::rust, 3456}};
    for (Artifact &a : p.artifacts) {
        a.markerDir = path;
        a.trackedFiles = 0;
    }
    return p;
}

} // namespace

TEST(LastScanCache, TheCapsHoldTwoHundredThousandTypicalProjects)
{
    // A thousandth of the capacity, measured as the reader measures it.
    constexpr std::size_t sample = SettingsStore::lastScanProjectCapacity / 1000;
    TempDir dir;
    const SettingsStore store{dir.path()};
    SettingsStore::CachedScan scan{Date::fromReferenceSeconds(761234567.25), {}};
    for (std::size_t i = 0; i < sample; ++i)
        scan.projects.push_back(typicalProject(static_cast<int>(i)));
    store.saveCachedScan(scan);
    const std::string text = readFile(store.lastScanURL());
    EXPECT_LE(text.size() * 1000, SettingsStore::maximumLastScanBytes);
    // The depth limit stays whole, as nesting does not grow with the number of projects; the value
    // cap shrinks by the same factor as the sample.
    const JsonRead::Limits sampleLimits{
        SettingsStore::lastScanJsonLimits.maximumDepth, SettingsStore::lastScanJsonLimits.maximumValues / 1000};
    EXPECT_TRUE(JsonRead::parse(text, nullptr, sampleLimits)) << "more values than a thousandth of the cap";
}

TEST(LastScanCache, AFileBeyondTheCapIsNotEvenRead)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    store.saveCachedScan(fullScan());
    // Sparse: one byte more than the cap costs no disk.
    const std::string path = store.lastScanURL();
    // Growing the file keeps the valid document at the front and fills the rest with zero bytes.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(SettingsStore::maximumLastScanBytes + 1)), 0);
    EXPECT_EQ(store.loadCachedScan(), std::nullopt);
}

TEST(LastScanCache, TheWriterRefusesWhatTheReaderWouldRefuse)
{
    TempDir dir;
    const SettingsStore store{dir.path()};
    const SettingsStore::CachedScan scan = fullScan();
    store.saveCachedScan(scan);
    const std::string document = readFile(store.lastScanURL());
    const std::size_t bytes = document.size();
    const std::optional<Json> parsed = JsonRead::parse(document);
    ASSERT_TRUE(parsed);
    const SettingsStore::CachedScan previous{Date::fromReferenceSeconds(5), {}};

    // Values as the reader counts them: the document itself, every element and every member's value.
    std::size_t values = 0;
    // A std::function, because a plain lambda cannot call itself by name. Iterating over an object
    // gives its members' values without the keys, so an object with one member that is a list of
    // two numbers counts 4.
    const std::function<void(const Json &)> count = [&](const Json &value) {
        ++values;
        if (value.is_structured()) {
            for (const Json &element : value)
                count(element);
        }
    };
    count(*parsed);

    // Wide enough that in the byte cases only the byte cap can refuse; the value cases allow 1 <<
    // 20 bytes for the same reason.
    const JsonRead::Limits roomy{16, 1'000'000};

    const struct {
        const char *name;
        std::size_t maximumBytes;
        JsonRead::Limits limits;
        bool written;
    } cases[] = {
        {"exactly the byte cap", bytes, roomy, true},
        {"one byte over", bytes - 1, roomy, false},
        {"exactly the value cap", 1 << 20, JsonRead::Limits{16, values}, true},
        {"one value over", 1 << 20, JsonRead::Limits{16, values - 1}, false},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A different scan goes in first, so the load afterwards can tell a new write from a
        // refused one.
        store.saveCachedScan(previous);
        if (c.written) {
            // Just below the caps, or at them: written, and read back under the same caps.
            store.saveCachedScan(scan, c.maximumBytes, c.limits);
            EXPECT_EQ(store.loadCachedScan(c.maximumBytes, c.limits), scan);
            continue;
        }
        // Just above: the reader refuses such a file, so the writer does not write it.
        writeFile(store.lastScanURL(), document);
        EXPECT_EQ(store.loadCachedScan(c.maximumBytes, c.limits), std::nullopt) << "the reader takes it";
        store.saveCachedScan(previous);
        try {
            store.saveCachedScan(scan, c.maximumBytes, c.limits);
            // Reached only when the save returns normally; it records the failure without leaving
            // the test, so the check of the file still runs.
            ADD_FAILURE() << "written";
        } catch (const std::length_error &error) {
            // Said so that the user can tell what happened.
            EXPECT_TRUE(std::string(error.what()).starts_with("its 3 projects ")) << error.what();
            EXPECT_TRUE(std::string(error.what()).ends_with(" Quarnel can read back")) << error.what();
        }
        EXPECT_EQ(store.loadCachedScan(), previous) << "the previous file stays";
    }
}
