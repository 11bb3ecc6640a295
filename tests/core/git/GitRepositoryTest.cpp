/*
 * Builds real and hand-made Git repositories in temporary folders and checks what GitRepository
 * reads from them. Work trees are laid out through the git command or by writing files under .git;
 * GitRepository::discover then finds the Git folder, and the result is asked for lastActivity,
 * read from logs/HEAD, or trackedFileCounts, read from the index. An empty optional means that
 * nothing could be read, which is kept apart from a count of zero. Several tests first assert the
 * raw form of the index, so that a git with other defaults fails there and not in the counts.
 */
#include "core/git/GitRepository.h"

#include "tests/support/TestSupport.h"

#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// A repository with one commit holding `files` (each with its own name as contents).
void makeRepository(
    const std::string &path, const std::vector<std::string> &files, const std::vector<std::string> &initOptions = {})
{
    // The folder has to exist before git is pointed at it. Names such as "a/one" also need a
    // parent folder, which is left to writeFile.
    makeDirs(path);
    std::vector<std::string> init = {"init", "-q"};
    // Options have to reach "init" itself: the object format, for one, is fixed when the
    // repository is created.
    init.insert(init.end(), initOptions.begin(), initOptions.end());
    git(path, init);
    for (const auto &file : files)
        writeFile(path + "/" + file, file + "\n");
    git(path, {"add", "-A"});
    git(path, {"commit", "-q", "-m", "initial"});
}

// A failed discovery is recorded with EXPECT because ASSERT cannot be used in a function that
// returns a value. The fallback assumes a plain .git folder, so the caller can go on without
// dereferencing an empty optional.
GitRepository repositoryAt(const std::string &path)
{
    auto repository = GitRepository::discover(path);
    EXPECT_TRUE(repository) << path;
    return repository.value_or(GitRepository{path, path + "/.git"});
}

// The index header holds a 4-byte signature, a 4-byte big-endian version and a 4-byte entry count.
// Byte 7 is the low byte of the version, which is enough for the small numbers compared here. A
// file too short to hold a version gives 0, which matches no expected version.
std::uint32_t indexVersion(const std::string &repository)
{
    const std::string index = readFile(repository + "/.git/index");
    if (index.size() < 8)
        return 0;
    return static_cast<std::uint8_t>(index[7]);
}

// Finds out by trying: a git without SHA-256 support rejects the option and exits with a nonzero
// code.
bool haveSha256()
{
    TempDir dir;
    return run({"git", "init", "-q", "--object-format=sha256", dir.path()}).exitCode == 0;
}

} // namespace

// An empty .git folder is enough for discovery, since its contents are not checked at this point.
// A folder without .git and a path that does not exist both give an empty result.
TEST(GitRepository, DiscoversAGitFolderAsItIs)
{
    TempDir dir;
    makeDirs(dir / "project/.git");
    const auto repository = GitRepository::discover(dir / "project");
    ASSERT_TRUE(repository);
    EXPECT_EQ(*repository, (GitRepository{dir / "project", dir / "project/.git"}));

    makeDirs(dir / "plain");
    EXPECT_FALSE(GitRepository::discover(dir / "plain"));
    EXPECT_FALSE(GitRepository::discover(dir / "missing"));
}

TEST(GitRepository, DiscoversAGitFileAndRefusesEverythingElse)
{
    TempDir dir;
    // Both targets must exist as folders, because a .git file that names a missing target is
    // refused (see "missing-target").
    makeDirs(dir / "super/.git/modules/lib");
    makeDirs(dir / "elsewhere/repo.git");

    struct Case {
        std::string name;
        std::string contents;
        std::optional<std::string> gitDir;
    };

    // A relative target is resolved against the folder that holds the .git file and then
    // normalised. For "dot-dot", super/dot-dot/../../elsewhere/./repo.git/ becomes
    // elsewhere/repo.git, without the trailing slash. Blanks around the target are dropped and
    // leading empty lines are skipped, but the first line with content must begin with "gitdir:".
    // The contents are judged as a whole: a bad byte or too much text after a good first line
    // still refuses the file.
    const std::vector<Case> cases = {
        {"relative", "gitdir: ../.git/modules/lib\n", dir / "super/.git/modules/lib"},
        {"blanks", "gitdir: \t ../.git/modules/lib \t\n", dir / "super/.git/modules/lib"},
        {"no-newline", "gitdir:" + (dir / "elsewhere/repo.git"), dir / "elsewhere/repo.git"},
        {"after-empty-lines", "\n\ngitdir: " + (dir / "elsewhere/repo.git") + "\nmore\n", dir / "elsewhere/repo.git"},
        {"dot-dot", "gitdir: ../../elsewhere/./repo.git/\n", dir / "elsewhere/repo.git"},
        {"crlf", "gitdir: ../.git/modules/lib\r\n", std::nullopt}, // the carriage return is kept
        {"other-first-line", "# comment\ngitdir: ../.git/modules/lib\n", std::nullopt},
        {"indented", " gitdir: ../.git/modules/lib\n", std::nullopt},
        {"missing-target", "gitdir: ../.git/modules/absent\n", std::nullopt},
        {"empty-target", "gitdir:   \n", std::nullopt},
        {"empty", "", std::nullopt},
        {"not-utf8", "gitdir: ../.git/modules/lib\n\xFF\n", std::nullopt},
        {"too-long", "gitdir: ../.git/modules/lib\n" + std::string(4096, '#'), std::nullopt},
        // Cut at the NUL, each of these would name a real repository.
        {"nul-in-target",
            "gitdir: " + (dir / "elsewhere/repo.git") + std::string(1, '\0') + "/no/such\n",
            std::nullopt},
        {"nul-at-end", "gitdir: ../.git/modules/lib" + std::string(1, '\0') + "\n", std::nullopt},
    };
    for (const auto &c : cases) {
        // The case name doubles as the folder name, so each .git file sits one level below super
        // and "../.git" leads to super/.git.
        const std::string project = dir / ("super/" + c.name);
        writeFile(project + "/.git", c.contents);
        const auto repository = GitRepository::discover(project);
        EXPECT_EQ(repository ? std::optional(repository->gitDir) : std::nullopt, c.gitDir) << c.name;
        if (repository) {
            EXPECT_EQ(repository->workTree, project);
        }
    }

    // Exactly 4096 bytes is still read.
    std::string padded = "gitdir: ../.git/modules/lib\n";
    // The newlines fill the file up to the limit without changing the target. The "too-long" case
    // has the same first line of 28 bytes plus 4096 more, which puts it over.
    padded.resize(4096, '\n');
    writeFile(dir / "super/at-limit/.git", padded);
    EXPECT_TRUE(GitRepository::discover(dir / "super/at-limit"));
}

// Each link leads to a working repository, so following it would succeed; the refusal has to come
// from the type of the .git entry itself. The FIFO has no writer, so a plain blocking open for
// reading would hang the test instead of failing it.
TEST(GitRepository, RefusesALinkOrSpecialFileAsGitEntry)
{
    TempDir dir;
    makeRepository(dir / "real", {"file"});
    makeDirs(dir / "linked");
    makeSymlink(dir / "real/.git", dir / "linked/.git");
    writeFile(dir / "gitfile", "gitdir: " + (dir / "real/.git") + "\n");
    makeDirs(dir / "linked-file");
    makeSymlink(dir / "gitfile", dir / "linked-file/.git");
    makeDirs(dir / "fifo");
    ASSERT_EQ(mkfifo((dir / "fifo/.git").c_str(), 0644), 0);

    EXPECT_FALSE(GitRepository::discover(dir / "linked"));
    EXPECT_FALSE(GitRepository::discover(dir / "linked-file"));
    EXPECT_FALSE(GitRepository::discover(dir / "fifo"));
}

// In an added worktree, .git is a file that points to main/.git/worktrees/tree, and that folder
// has its own HEAD log and index. The activity and the counts must therefore be found there, not
// directly in main/.git.
TEST(GitRepository, WorktreeFileLeadsToItsOwnIndexAndReflog)
{
    TempDir dir;
    makeRepository(dir / "main", {"a/one", "a/two", "b"});
    git(dir / "main", {"worktree", "add", "-q", dir / "tree"});
    const std::string before = git(dir / "tree", {"rev-parse", "--git-dir"});

    const auto repository = GitRepository::discover(dir / "tree");
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->workTree, dir / "tree");
    EXPECT_EQ(repository->gitDir, dir / "main/.git/worktrees/tree");
    // git's own answer serves as the reference. It ends with a newline, which is added to the
    // other side for the comparison.
    EXPECT_EQ(repository->gitDir + "\n", before);
    EXPECT_TRUE(repository->lastActivity());
    EXPECT_EQ(repository->trackedFileCounts({"a", "b"}), (TrackedFileCounts{{"a", 2}, {"b", 1}}));
}

TEST(GitRepository, LastActivityOfARealCommit)
{
    TempDir dir;
    const double before = Date::now().secondsSince1970();
    makeRepository(dir / "project", {"file"});
    const double after = Date::now().secondsSince1970();
    const auto activity = repositoryAt(dir / "project").lastActivity();
    ASSERT_TRUE(activity);
    // Git stores whole seconds, so a commit made at 1000.9 is logged as 1000, earlier than the
    // measured start. Rounding down allows for that, and one more second on either side leaves
    // some slack.
    EXPECT_GE(activity->secondsSince1970(), std::floor(before) - 1);
    EXPECT_LE(activity->secondsSince1970(), after + 1);
}

TEST(GitRepository, LastActivityIsTheNewestReadableReflogLine)
{
    const std::string a = std::string(40, 'a'), b = std::string(40, 'b');
    // The name may hold a varying number of words, so the time cannot be found by counting fields
    // from the left. It is the last field but one before the tab; what follows the tab is the
    // message.
    const std::string good = a + " " + b + " Jane Q Public <jane@example.org> 1700000000 +0100\tcommit: one\n";

    struct Case {
        std::string name;
        std::string reflog;
        std::optional<double> seconds;
    };

    // Lines are tried from the newest back, and one without a usable time is passed over. With
    // "hex", accepting 0x10 would give 16 instead of the 1700000000 of the line before. In
    // "overflow", a 1 with 400 zeros is beyond the range of a double. Bytes that are not UTF-8 are
    // treated differently: they void the whole log, even when a good line comes first.
    const std::vector<Case> cases = {
        {"plain", good, 1700000000},
        {"newest-wins", good + a + " " + b + " J <j@x> 1700000500 -0700\tcheckout: moving\n", 1700000500},
        {"no-tab", a + " " + b + " J <j@x> 1700000100 +0000\n", 1700000100},
        {"fraction", a + " " + b + " J <j@x> 1700000000.25 +0000\tx\n", 1700000000.25},
        {"blank-runs", a + "  " + b + "   J <j@x>  1700000200  +0000\tx\n\n\n", 1700000200},
        {"too-few-fields", good + "1700009999 +0000 x\tmessage with 1 2 3 4 5\n", 1700000000},
        {"nan", good + a + " " + b + " J <j@x> nan +0000\tx\n", 1700000000},
        {"infinity", good + a + " " + b + " J <j@x> inf +0000\tx\n", 1700000000},
        {"overflow", good + a + " " + b + " J <j@x> 1" + std::string(400, '0') + " +0000\tx\n", 1700000000},
        {"exponent", good + a + " " + b + " J <j@x> 17e8 +0000\tx\n", 1700000000},
        {"trailing", good + a + " " + b + " J <j@x> 1700009999s +0000\tx\n", 1700000000},
        {"hex", good + a + " " + b + " J <j@x> 0x10 +0000\tx\n", 1700000000},
        {"nothing-readable", a + " " + b + " J <j@x> soon +0000\tx\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"not-utf8", good + "\xC3\n", std::nullopt},
    };
    for (const auto &c : cases) {
        TempDir dir;
        // A Git folder holding nothing but logs/HEAD is enough for lastActivity.
        makeDirs(dir / "p/.git/logs");
        writeFile(dir / "p/.git/logs/HEAD", c.reflog);
        const auto activity = repositoryAt(dir / "p").lastActivity();
        EXPECT_EQ(activity ? std::optional(activity->secondsSince1970()) : std::nullopt, c.seconds) << c.name;
    }
}

TEST(GitRepository, LastActivityReadsOnlyTheTail)
{
    const std::string a = std::string(40, 'a'), b = std::string(40, 'b');
    const std::string line = a + " " + b + " J <j@x> 1600000000 +0000\tcommit: \xC3\xA9t\xC3\xA9\n"; // 103 bytes
    std::string reflog;
    // The log has to be well over 8192 bytes, the size of the tail, so that reading starts
    // somewhere in the middle.
    while (reflog.size() < 20000)
        reflog += line;
    TempDir dir;
    makeDirs(dir / "p/.git/logs");
    const std::string head = dir / "p/.git/logs/HEAD";

    writeFile(head, reflog + a + " " + b + " J <j@x> 1700000000 +0000\tlast\n");
    EXPECT_EQ(repositoryAt(dir / "p").lastActivity(), Date::fromSecondsSince1970(1700000000));

    // Only lines without a time follow the cut first line of the tail: that cut line still counts.
    std::string tail = a + " " + b + " J <j@x> 1650000000 +0000\tcut\n";
    // The first line is 111 bytes long and the filler brings the file to 8247, so the tail starts
    // at byte 55, inside the second hash. What remains of that line still has five fields, with
    // the time as the last but one.
    while (tail.size() < 8192 + 50)
        tail += "garbage\n";
    writeFile(head, tail);
    EXPECT_EQ(repositoryAt(dir / "p").lastActivity(), Date::fromSecondsSince1970(1650000000));

    // A tail that starts inside "é" does not decode.
    std::string cut = reflog;
    // The search starts 200 bytes inside the tail. A log line is shorter than that, so the accent
    // found lies far enough back for the padding below not to go negative, which would wrap around
    // in size_t.
    const size_t accent = cut.rfind("\xC3\xA9", cut.size() - 8192 + 200);
    ASSERT_NE(accent, std::string::npos);
    cut += std::string(8192 - (cut.size() - accent - 1), 'x'); // the tail now begins at the accent's second byte
    writeFile(head, cut);
    EXPECT_FALSE(repositoryAt(dir / "p").lastActivity());
}

// The linked log holds a valid line, so an empty result shows that the link was not followed. For
// the FIFO, the test must also come back without waiting for a writer. That repository has no
// index either, so its counts are unknown.
TEST(GitRepository, ReflogThatIsALinkOrFifoIsNotRead)
{
    TempDir dir;
    writeFile(dir / "log", std::string(40, 'a') + " " + std::string(40, 'b') + " J <j@x> 1700000000 +0000\tx\n");
    makeDirs(dir / "linked/.git/logs");
    makeSymlink(dir / "log", dir / "linked/.git/logs/HEAD");
    makeDirs(dir / "fifo/.git/logs");
    ASSERT_EQ(mkfifo((dir / "fifo/.git/logs/HEAD").c_str(), 0644), 0);
    EXPECT_FALSE(repositoryAt(dir / "linked").lastActivity());
    EXPECT_FALSE(repositoryAt(dir / "fifo").lastActivity());
    EXPECT_FALSE(repositoryAt(dir / "fifo").trackedFileCounts({"x"}));
}

TEST(GitRepository, CountsIndexEntriesByWholeComponents)
{
    TempDir dir;
    makeRepository(dir / "p", {"a/b", "a/c", "ab", "deep/x/y/z", "deep/x/w"});
    ASSERT_EQ(indexVersion(dir / "p"), 2u);
    const auto repository = repositoryAt(dir / "p");

    struct Case {
        std::vector<std::string> request;
        TrackedFileCounts expected;
    };

    // A request matches an entry's full path or a whole leading part of it, so "a" counts a/b and
    // a/c but not ab. Case matters, and "a/" with its slash matches nothing. Overlapping requests
    // are counted independently: "deep" and "deep/x" both get the same two files. A path below a
    // file, such as deep/x/y/z/more, gets 0.
    const std::vector<Case> cases = {
        {{"a"}, {{"a", 2}}},
        {{"a/b"}, {{"a/b", 1}}},
        {{"x"}, {{"x", 0}}},
        {{"a", "a/b"}, {{"a", 2}, {"a/b", 1}}},
        {{"ab", "A", "a/"}, {{"ab", 1}, {"A", 0}, {"a/", 0}}},
        {{"deep", "deep/x", "deep/x/y", "deep/x/y/z/more"},
            {{"deep", 2}, {"deep/x", 2}, {"deep/x/y", 1}, {"deep/x/y/z/more", 0}}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(repository.trackedFileCounts(c.request), c.expected) << ::testing::PrintToString(c.request);
    }
}

TEST(GitRepository, ReadsIndexVersionsAndObjectFormats)
{
    const bool sha256 = haveSha256();
    // The loop variable is a std::string so that the comparison below looks at the text, not at
    // pointers. SHA-256 ids take 32 bytes in an entry instead of 20, which moves the fields after
    // them.
    for (const std::string format : {"sha1", "sha256"}) {
        if (format == "sha256" && !sha256)
            continue;
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string p = dir / "p";
        makeRepository(p, {"src/a.c", "src/b.c", "src/lib/x.c", "README"}, {"--object-format=" + format});
        // One object is kept while git rewrites the index underneath it. The count for "new" must
        // go from 0 to 1, so the index has to be read again on each call.
        const auto repository = repositoryAt(p);
        const std::vector<std::string> request = {"src", "src/lib", "README", "new"};

        ASSERT_EQ(indexVersion(p), 2u);
        EXPECT_EQ(repository.trackedFileCounts(request),
            (TrackedFileCounts{{"src", 3}, {"src/lib", 1}, {"README", 1}, {"new", 0}}));

        // An intent-to-add entry carries extended flags, which makes the index version 3; it still counts.
        writeFile(p + "/new/file", "n");
        git(p, {"add", "-N", "new/file"});
        ASSERT_EQ(indexVersion(p), 3u);
        EXPECT_EQ(repository.trackedFileCounts(request),
            (TrackedFileCounts{{"src", 3}, {"src/lib", 1}, {"README", 1}, {"new", 1}}));

        // Version 4 compresses each path against the one before (src/a.c, then "3" + "b.c", …).
        git(p, {"update-index", "--index-version", "4"});
        ASSERT_EQ(indexVersion(p), 4u);
        EXPECT_EQ(repository.trackedFileCounts(request),
            (TrackedFileCounts{{"src", 3}, {"src/lib", 1}, {"README", 1}, {"new", 1}}));
    }
    // Skipping comes last so that the SHA-1 checks have already run.
    if (!sha256)
        GTEST_SKIP() << "this git cannot create SHA-256 repositories";
}

TEST(GitRepository, CollapsedFoldersOfASparseIndexLeaveTheirCountsUnknown)
{
    TempDir dir;
    const std::string p = dir / "p";
    makeRepository(p,
        {"README",
            "app/a.txt",
            "app/node_modules/m.js",
            "lib/x/b.txt",
            "lib/node_modules/pkg/c.js",
            "tools/build/t.txt"});
    // Outside the cone, "lib/node_modules/" and "tools/" each become one entry standing for the files below them.
    git(p, {"sparse-checkout", "set", "--sparse-index", "app", "lib/x"});
    const std::string listed = git(p, {"ls-files", "--sparse"});
    // These checks make sure that git really collapsed the folders; otherwise the counts would be
    // known and the expectations below would not apply.
    ASSERT_NE(listed.find("lib/node_modules/\n"), std::string::npos) << listed;
    ASSERT_NE(listed.find("tools/\n"), std::string::npos) << listed;

    // A count is unknown when a collapsed folder lies at, above or below the requested path, since
    // its files are not listed. "toolsx" merely shares its first letters with "tools/", so its 0
    // is certain.
    const std::vector<std::string> request = {"app",
        "app/node_modules",
        "lib/x",
        "lib", // holds a collapsed folder
        "lib/node_modules", // is one
        "lib/node_modules/pkg/deeper", // lies below one
        "tools/build",
        "toolsx",
        "missing"};
    const TrackedFileCounts expected = {{"app", 2},
        {"app/node_modules", 1},
        {"lib/x", 1},
        {"lib", std::nullopt},
        {"lib/node_modules", std::nullopt},
        {"lib/node_modules/pkg/deeper", std::nullopt},
        {"tools/build", std::nullopt},
        {"toolsx", 0},
        {"missing", 0}};
    // Collapsed entries carry the skip-worktree bit, an extended flag, so version 2 cannot hold
    // them.
    for (const std::string version : {"3", "4"}) {
        git(p, {"update-index", "--index-version", version});
        ASSERT_EQ(indexVersion(p), static_cast<std::uint32_t>(std::stoi(version)));
        EXPECT_EQ(repositoryAt(p).trackedFileCounts(request), expected) << "version " << version;
    }

    // Once the whole tree is checked out again, every count is known.
    git(p, {"sparse-checkout", "disable"});
    EXPECT_EQ(repositoryAt(p).trackedFileCounts({"lib", "lib/node_modules", "tools/build"}),
        (TrackedFileCounts{{"lib", 2}, {"lib/node_modules", 1}, {"tools/build", 1}}));
}

TEST(GitRepository, LongPathsAndConflictStages)
{
    for (const std::string version : {"2", "4"}) {
        SCOPED_TRACE("version " + version);
        TempDir dir;
        const std::string p = dir / "p";
        makeRepository(p, {"z"});
        // Cutting at 40 characters drops the newline and leaves the SHA-1 id.
        const std::string blob = git(p, {"hash-object", "-w", "z"}).substr(0, 40);
        // Sorted first, longer than the 12-bit name length can hold.
        const std::string longPath = "a-long/" + std::string(4200, 'x');
        // The entry is added straight to the index because a file name of 4200 characters could
        // not be created on common file systems. Its path has 4207 bytes, while the length field
        // stops at 4095, so the end must be found from the terminating NUL. In version 4, the next
        // path shares no prefix with it, so 4207 bytes are dropped, a number too large for one
        // byte of the variable-length encoding.
        git(p, {"update-index", "--add", "--cacheinfo", "100644," + blob + "," + longPath});
        // Three stages of one conflicted path.
        const std::string info =
            "100644 " + blob + " 1\tc/conflict\n100644 " + blob + " 2\tc/conflict\n100644 " + blob + " 3\tc/conflict\n";
        writeFile(dir / "info", info);
        // The shell is needed for the input redirection. Both paths are passed as arguments, $0
        // and $1, so they need no quoting inside the script.
        ASSERT_EQ(run({"sh", "-c", "git -C \"$0\" update-index --index-info < \"$1\"", p, dir / "info"}).exitCode, 0);
        git(p, {"update-index", "--index-version", version});

        // Each stage is an index entry of its own, so the conflicted path counts three times.
        EXPECT_EQ(repositoryAt(p).trackedFileCounts({"a-long", "c", "c/conflict", "z"}),
            (TrackedFileCounts{{"a-long", 1}, {"c", 3}, {"c/conflict", 3}, {"z", 1}}));
    }
}

TEST(GitRepository, EmptyIndexAndEmptyRequest)
{
    TempDir dir;
    makeRepository(dir / "p", {"file"});
    git(dir / "p", {"rm", "-q", "--cached", "file"});
    // Bytes 8 to 11 hold the entry count. The index still exists after the last file is removed
    // from it, so the counts are a known 0.
    ASSERT_EQ(readFile(dir / "p/.git/index").substr(8, 4), std::string(4, '\0'));
    EXPECT_EQ(repositoryAt(dir / "p").trackedFileCounts({"file", "x"}), (TrackedFileCounts{{"file", 0}, {"x", 0}}));

    makeDirs(dir / "fresh");
    git(dir / "fresh", {"init", "-q"});
    // An empty request is answered with an empty map even though a fresh repository has no index
    // yet. The same repository gives no answer once a path is asked for.
    EXPECT_EQ(repositoryAt(dir / "fresh").trackedFileCounts({}), TrackedFileCounts{});
    EXPECT_FALSE(repositoryAt(dir / "fresh").trackedFileCounts({"x"})); // no index at all
}

// A split index keeps entries in a separate shared file and names it in a "link" extension.
// Counting the main file alone could give numbers that are too low, so the result must be empty.
TEST(GitRepository, SplitIndexIsNotUsed)
{
    TempDir dir;
    makeRepository(dir / "p", {"a/one", "a/two"});
    git(dir / "p", {"update-index", "--split-index"});
    const std::string index = readFile(dir / "p/.git/index");
    ASSERT_NE(index.find("link"), std::string::npos);
    EXPECT_FALSE(repositoryAt(dir / "p").trackedFileCounts({"a"}));
}

TEST(GitRepository, DamagedIndexGivesNoCounts)
{
    TempDir dir;
    makeRepository(dir / "p", {"a/one", "a/two", "b"});
    const std::string indexPath = dir / "p/.git/index";
    const std::string original = readFile(indexPath);
    const auto repository = repositoryAt(dir / "p");
    // Shows that the untouched index can be read, so that the refusals below are due to the
    // damage.
    ASSERT_EQ(repository.trackedFileCounts({"a"}), (TrackedFileCounts{{"a", 2}}));

    // Works on a copy, so the damage of one case does not carry over into the next.
    auto withByte = [&](size_t at, char value) {
        std::string changed = original;
        changed[at] = value;
        return changed;
    };
    // The header takes 12 bytes. An entry takes 62 bytes plus its path, padded with NULs to a
    // multiple of 8: 72 for a/one and a/two. The first cut, at byte 82, therefore falls into the
    // padding of the first entry, and the second, at 206, lies 50 bytes into the entry for b,
    // which starts at 156.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"cut inside the first entry", original.substr(0, 12 + 70)},
        {"cut inside the last entry", original.substr(0, 12 + 2 * 72 + 50)},
        {"header only, claiming entries", original.substr(0, 12)},
        {"shorter than a header", original.substr(0, 7)},
        {"empty", ""},
        {"bad signature", withByte(0, 'X')},
        {"version 1", withByte(7, 1)},
        {"version 5", withByte(7, 5)},
        {"one byte more", original + "\n"},
    };
    for (const auto &[name, bytes] : damaged) {
        writeFile(indexPath, bytes);
        EXPECT_FALSE(repository.trackedFileCounts({"a"})) << name;
    }

    // An index of more than 256 MiB is refused before anything is read (sparse, so it costs no space).
    writeFile(indexPath, original);
    ASSERT_EQ(truncate(indexPath.c_str(), 268435456 + 1), 0);
    EXPECT_FALSE(repository.trackedFileCounts({"a"}));

    // Neither a link nor a FIFO in place of the index is opened.
    ASSERT_EQ(unlink(indexPath.c_str()), 0);
    writeFile(dir / "elsewhere", original);
    makeSymlink(dir / "elsewhere", indexPath);
    EXPECT_FALSE(repository.trackedFileCounts({"a"}));
    ASSERT_EQ(unlink(indexPath.c_str()), 0);
    ASSERT_EQ(mkfifo(indexPath.c_str(), 0644), 0);
    EXPECT_FALSE(repository.trackedFileCounts({"a"}));
}
