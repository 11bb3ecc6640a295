// A full scan, configured as the application configures it, must agree with the tools people check it with: for
// every artifact, reclaimable plus shared bytes equal `du -s -B1`, the item count equals what `find` lists, and the
// tracked files equal what `git ls-files` lists under it.

#include "core/base/PathUtil.h"
#include "core/scan/Scanner.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <variant>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// `du` prints the byte count, then the path; stoll reads the leading digits and stops at the first
// other character. Without --apparent-size the count is allocated blocks, and a file with several
// hard links below the path counts once.
std::int64_t duBytes(const std::string &path)
{
    const CommandResult result = run({"du", "-s", "-B1", path});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return std::stoll(result.output);
}

// Prints one dot per entry, so the length of the output is the count and no file name can distort
// it. The path itself is an entry: a folder with two files gives "...", which is 3.
std::int64_t findCount(const std::string &path)
{
    const CommandResult result = run({"find", path, "-printf", "."});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return static_cast<std::int64_t>(result.output.size());
}

// With -z each listed path ends in a NUL, so counting NULs counts files even when a name holds a
// newline. --literal-pathspecs keeps characters such as * or [ in the path from acting as a
// pattern.
std::int64_t lsFilesCount(const std::string &project, const std::string &relative)
{
    const std::string listing = git(project, {"--literal-pathspecs", "ls-files", "-z", "--", relative});
    return std::ranges::count(listing, '\0');
}

// A package with a few files and, below it, a nested dependency of its own.
void package(const std::string &folder, int files)
{
    writeFile(folder + "/package.json", "{}");
    // Sizes grow with the index: three files have 100, 1600 and 3100 bytes. With zero files the
    // package has nothing under lib.
    for (int i = 0; i < files; ++i)
        writeFileOfSize(folder + "/lib/f" + std::to_string(i) + ".js", 100 + 1500 * i);
    writeFile(folder + "/node_modules/inner/package.json", "{}");
    writeFileOfSize(folder + "/node_modules/inner/index.js", 5000);
}

// Projects of several ecosystems, with the cases that make sizes and counts go wrong: hard links inside one artifact
// and across projects, symbolic links, empty and sparse files, nested repositories inside artifacts, and files
// committed inside artifacts.
void buildTree(const std::string &dev)
{
    const std::string web = dev + "/web";
    writeFile(web + "/package.json", "{}");
    writeFile(web + "/src/app.ts", "export {};\n");
    // Both artifacts are ignored, so the later `add -A` leaves them out and the tracked files
    // inside them are just those added with -f.
    writeFile(web + "/.gitignore", "node_modules/\n.next/\n");
    writeFile(web + "/node_modules/.package-lock.json", "{}");
    // The packages get 0 to 6 files in turn. The steps below rely on this: pkg1 and pkg2 need
    // f0.js, and pkg3 needs f1.js.
    for (int i = 0; i < 30; ++i)
        package(web + "/node_modules/pkg" + std::to_string(i), i % 7);
    makeDirs(web + "/node_modules/.bin");
    // Resolved from .bin, this leads to node_modules/pkg1/lib/f0.js. `du` and `find` count the
    // link itself, so following it would break the agreement, and the dangling link beside it has
    // no target to measure.
    makeSymlink("../pkg1/lib/f0.js", web + "/node_modules/.bin/tool");
    makeSymlink("/nonexistent/target", web + "/node_modules/.bin/dangling");
    writeFile(web + "/node_modules/from-git/package.json", "{}");
    writeFile(web + "/node_modules/from-git/index.js", "module.exports = 1;\n");
    // A repository of its own inside the artifact. Its index is separate from that of web, so its
    // committed files must not appear in web's tracked count.
    git(web + "/node_modules/from-git", {"init", "-q"});
    git(web + "/node_modules/from-git", {"add", "-A"});
    git(web + "/node_modules/from-git", {"commit", "-q", "-m", "dependency"});
    // Both names lie inside node_modules, so the blocks count once and stay reclaimable, while the
    // item count includes both names.
    makeHardLink(web + "/node_modules/pkg3/lib/f1.js", web + "/node_modules/pkg4/lib/copy.js");
    writeFile(web + "/.next/BUILD_ID", "id\n");
    writeFileOfSize(web + "/.next/cache/chunk.js", 70000);
    git(web, {"init", "-q"});
    git(web, {"add", "-A"});
    git(web, {"add", "-f", "node_modules/pkg2/package.json", "node_modules/pkg2/lib/f0.js"});
    git(web, {"commit", "-q", "-m", "web"});

    // A pnpm-style project whose package files are hard links into a store outside every project.
    const std::string store = dev + "/store";
    const std::string shop = dev + "/shop";
    writeFile(shop + "/package.json", "{}");
    writeFile(shop + "/node_modules/.modules.yaml", "layoutVersion: 5\n");
    for (int i = 0; i < 12; ++i) {
        // Each file has one name in the store and one in shop. Removing node_modules would leave
        // the store's name, so these blocks are shared and not reclaimable.
        const std::string stored = store + "/" + std::to_string(i);
        writeFileOfSize(stored, 2000 * (i + 1));
        makeDirs(shop + "/node_modules/.pnpm/p" + std::to_string(i) + "@1.0.0");
        makeHardLink(stored, shop + "/node_modules/.pnpm/p" + std::to_string(i) + "@1.0.0/index.js");
    }
    makeSymlink(".pnpm/p0@1.0.0", shop + "/node_modules/p0");

    const std::string tool = dev + "/tool";
    writeFile(tool + "/pyproject.toml", "[project]\n");
    // Only .venv is ignored. The .pyc file under __pycache__ is therefore committed by `add -A`
    // and becomes this project's one tracked file inside an artifact.
    writeFile(tool + "/.gitignore", ".venv/\n");
    writeFile(tool + "/src/tool/__init__.py", "");
    writeFile(tool + "/src/tool/__pycache__/__init__.cpython-311.pyc", "cached");
    writeFile(tool + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
    makeDirs(tool + "/.venv/bin");
    makeSymlink("/usr/bin/python3", tool + "/.venv/bin/python");
    // The first file has size 0, so the run also covers an empty file.
    for (int i = 0; i < 20; ++i)
        writeFileOfSize(tool + "/.venv/lib/python3.11/site-packages/m" + std::to_string(i) + ".py", 300 * i);
    git(tool, {"init", "-q"});
    git(tool, {"add", "-A"});
    git(tool, {"commit", "-q", "-m", "tool"});

    const std::string crate = dev + "/crate";
    writeFile(crate + "/Cargo.toml", "[package]\n");
    writeFile(crate + "/target/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    writeFile(crate + "/target/debug/.fingerprint/a/lib", "");
    writeFileOfSize(crate + "/target/debug/deps/liba.rlib", 300000);
    // The file is 10 MiB long but has hardly any blocks allocated. A size taken from file lengths
    // instead of blocks would miss the value of `du` by megabytes.
    const CommandResult sparse = run({"truncate", "-s", "10M", crate + "/target/debug/sparse.bin"});
    // A failing ASSERT returns from this helper, not from the test that called it, and it compiles
    // only in a function returning void.
    ASSERT_EQ(sparse.exitCode, 0) << sparse.output;

    const std::string native = dev + "/native";
    writeFile(native + "/CMakeLists.txt", "project(n)\n");
    writeFile(native + "/build/CMakeCache.txt", "cache\n");
    writeFileOfSize(native + "/build/CMakeFiles/n.dir/main.cpp.o", 40000);
    writeFile(native + "/build/keep.txt", "kept\n");
    writeFile(native + "/.gitignore", "build/\n");
    git(native, {"init", "-q"});
    git(native, {"add", "-A"});
    // The folder is ignored, so -f is needed to get this one build file into the index.
    git(native, {"add", "-f", "build/keep.txt"});
    git(native, {"commit", "-q", "-m", "native"});
}

} // namespace

TEST(ScanEquality, ArtifactsAgreeWithDuFindAndGit)
{
    for (const char *tool : {"du", "find", "git", "truncate"}) {
        if (!haveProgram(tool))
            GTEST_SKIP() << tool << " is needed as the reference";
    }
    TestHome home;
    buildTree(home.dev());

    ScanConfiguration configuration;
    configuration.roots = {home.dev()};
    configuration.excludedPaths = ScanConfiguration::defaultExcludedPaths(home.folders());
    // Several projects are measured at once, so the results may come in any order; the checks
    // below use paths, not positions.
    configuration.sizingConcurrency = 4;
    ScanStream stream = Scanner::scan(configuration);
    std::vector<Project> sized;
    // The stream is drained to its end before its error is read, and just the sized events are
    // kept, as they carry the measured artifacts.
    while (auto event = stream.next()) {
        if (auto *project = std::get_if<ScanEvent::Sized>(&event->payload))
            sized.push_back(std::move(project->project));
    }
    ASSERT_EQ(stream.error(), std::nullopt);

    std::map<std::string, std::string> rules; // artifact path relative to the tree → rule
    // These totals and the rule map are checked after the loop, so a scan that finds no artifacts
    // cannot pass by having nothing to compare.
    std::int64_t shared = 0;
    std::int64_t tracked = 0;
    for (const Project &project : sized) {
        for (const Artifact &artifact : project.artifacts) {
            SCOPED_TRACE(artifact.path);
            rules[PathUtil::relativePath(artifact.path, home.dev())] = artifact.ruleID;
            // Fatal, because the next lines dereference the optional size.
            ASSERT_TRUE(artifact.size);
            // `du` does not know who else links to a file, so it matches the sum of the two parts
            // and neither of them alone.
            EXPECT_EQ(artifact.size->reclaimableBytes + artifact.size->sharedBytes, duBytes(artifact.path));
            EXPECT_EQ(artifact.size->itemCount, findCount(artifact.path));
            shared += artifact.size->sharedBytes;
            // The shop and crate folders are never made repositories, so there is no index to
            // compare them with.
            if (project.isGitRepository) {
                ASSERT_TRUE(artifact.trackedFiles);
                EXPECT_EQ(*artifact.trackedFiles,
                    lsFilesCount(project.path, PathUtil::relativePath(artifact.path, project.path)));
                tracked += *artifact.trackedFiles;
            }
        }
    }

    // The fixture really exercises what it is meant to.
    EXPECT_EQ(rules,
        (std::map<std::string, std::string>{{"crate/target", "rust.target"},
            {"native/build", "cmake.build"},
            {"shop/node_modules", "node.node_modules"},
            {"tool/.venv", "python.dotvenv"},
            {"tool/src/tool/__pycache__", "python.pycache"},
            {"web/.next", "node.next"},
            {"web/node_modules", "node.node_modules"}}));
    EXPECT_GT(shared, 0) << "the store's hard links leave the pnpm project's bytes shared";
    // Two files in pkg2, build/keep.txt and the .pyc file give 4. The ignored .venv and .next add
    // nothing.
    EXPECT_EQ(tracked, 2 + 1 + 1) << "the forced node_modules files, the CMake build file, the pycache file";
}
