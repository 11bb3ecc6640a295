// Builds a synthetic developer folder for the scan benchmark: a few hundred projects of all eleven ecosystems with
// their source files and the artifacts the cleanup rules recognise (npm and pnpm node_modules with nested packages
// and a store shared by hard links, Rust target, Python .venv and __pycache__, CMake build trees, Gradle, Maven,
// .NET, Xcode, CocoaPods, SwiftPM, Flutter, Bundler, Composer, Unity), and Git repositories made with git, some of
// them inside artifacts and some with committed files inside artifacts.
//
//   make-tree [--entries N] [--seed S] DIR
//
// N (20000 to 1000000, default 250000) is the number of entries to aim for; the tree comes out within a few per
// cent of it. DIR must not exist yet, or be empty. Deterministic for a given N and seed.

#include "core/base/PathUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fts.h>
#include <functional>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Turns a target count and a seed into a folder tree on disk. `main` checks the arguments, clears
// away an empty target folder and hands over to `Generator::build`, which plans the pnpm store
// first, then adds loose folders, then one project after another. The project builders go through
// a few primitives that create entries and add to a shared running count, and that count decides
// when their loops stop and how large the next project may be. Random choices come from one
// engine, so the order of calls is part of the result: an extra draw shifts what follows it. Any
// failed system call or git command ends the program.
extern char **environ;

namespace
{

// Prints the current errno, so it has to be called straight after the failing call. It exits
// without removing what was built so far, and `main` refuses a folder that is not empty, so a
// half-made tree must be deleted by hand before the next run.
[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "make-tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Words repeat often within one folder, so most callers append an index or a serial number to keep
// names apart. No word ends in a digit, which keeps a word plus a number unambiguous.
const char *const words[] = {"react",
    "vue",
    "core",
    "utils",
    "parser",
    "http",
    "stream",
    "color",
    "glob",
    "path",
    "event",
    "emitter",
    "json",
    "yaml",
    "date",
    "time",
    "string",
    "array",
    "object",
    "promise",
    "async",
    "cache",
    "config",
    "logger",
    "router",
    "server",
    "client",
    "socket",
    "crypto",
    "hash",
    "buffer",
    "query",
    "schema",
    "types",
    "lint",
    "format",
    "test",
    "mock",
    "bundle",
    "loader",
    "plugin",
    "transform",
    "compile",
    "resolve",
    "watch",
    "fs",
    "semver",
    "minimatch",
    "debug",
    "chalk",
    "yargs",
    "commander",
    "express",
    "axios",
    "lodash",
    "uuid",
    "dotenv"};
// The repeated entry is drawn three times in ten, so it outweighs the other suffixes.
const char *const suffixes[] = {"", "", "", "-js", "-core", "-utils", "-plugin", "-loader", "-parser", "2"};
const char *const scopes[] = {"@babel", "@types", "@vitejs", "@eslint", "@jest", "@rollup", "@esbuild", "@swc"};

// Holds the random engine, the filler text and the counters that the builders share. Builders take
// a budget of entries for their artifacts and compare it with the growth of `m_entries`, so
// whatever creates something on disk without counting it would make the tree too large.
class Generator
{
public:
    Generator(std::string root, std::uint64_t target, std::uint64_t seed)
        : m_root(std::move(root))
        , m_target(target)
        , m_rng(seed)
    {
        // The filler is 65536 characters drawn once from the engine, and files are slices of it,
        // which is much cheaper than drawing each byte. This uses up 65536 draws before the first
        // name is chosen, so changing the size changes the whole tree for a given seed.
        m_text.resize(1 << 16);
        const char alphabet[] = "abcdefghijklmnopqrstuvwxyz  {}();=\n";
        // `sizeof alphabet` includes the terminating null, so one is subtracted to keep null bytes
        // out of the text.
        for (char &c : m_text)
            c = alphabet[m_rng() % (sizeof alphabet - 1)];
    }

    void build();

private:
    // --- primitives; each counts the entries it creates ---

    void dir(const std::string &path)
    {
        // Creates one level only; the parent must exist. A folder that is already there is
        // accepted and not counted again, which lets callers ask for shared folders such as an npm
        // scope or a store prefix without keeping track of them.
        if (::mkdir(path.c_str(), 0755) != 0) {
            if (errno == EEXIST)
                return;
            fail("mkdir " + path);
        }
        ++m_entries;
    }

    void dirs(const std::string &path)
    {
        // Creates each missing level below the root. The search starts just past the slash after
        // `m_root`, so the path must lie under the root and the root must exist. With root `/t`
        // and path `/t/a/b/c` it makes `/t/a`, then `/t/a/b`, and the call after the loop makes
        // `/t/a/b/c`.
        for (std::size_t slash = m_root.size() + 1; (slash = path.find('/', slash)) != std::string::npos; ++slash)
            dir(path.substr(0, slash));
        dir(path);
    }

    // Writes `bytes` bytes of filler; zero gives an empty file that still counts.
    void file(const std::string &path, std::size_t bytes)
    {
        // `O_EXCL` turns a name used twice into an error. Without it the second file would replace
        // the first while both were counted, so callers must supply distinct names within a
        // folder.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("create " + path);
        // Starting at a random offset gives files different contents. When the slice reaches the
        // end of the text it goes on from the beginning: offset 60000 and 10000 bytes are written
        // as 5536 bytes and then 4464 bytes from offset 0.
        std::size_t offset = m_rng() % m_text.size();
        while (bytes > 0) {
            const std::size_t chunk = std::min(bytes, m_text.size() - offset);
            // A short write is treated as a failure, not resumed.
            if (::write(fd, m_text.data() + offset, chunk) != static_cast<ssize_t>(chunk))
                fail("write " + path);
            bytes -= chunk;
            offset = 0;
        }
        if (::close(fd) != 0)
            fail("close " + path);
        ++m_entries;
        ++m_files;
    }

    void text(const std::string &path, const std::string &contents)
    {
        // Unlike `file`, this replaces an existing file, yet it still adds one to the counts. Call
        // it once for each path.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("create " + path);
        if (::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
            fail("write " + path);
        if (::close(fd) != 0)
            fail("close " + path);
        ++m_entries;
        ++m_files;
    }

    // `target` is stored as given and never checked, so a link may point to something that does
    // not exist on this machine. A relative target is resolved from the folder that holds the
    // link, not from the working directory.
    void symlink(const std::string &target, const std::string &path)
    {
        if (::symlink(target.c_str(), path.c_str()) != 0)
            fail("symlink " + path);
        ++m_entries;
    }

    void hardlink(const std::string &existing, const std::string &path)
    {
        // Both names must be on the same file system, which holds here because the store and the
        // projects share one root. A hard link counts as an entry but not as a file, so `m_files`
        // stays the number of files written.
        if (::link(existing.c_str(), path.c_str()) != 0)
            fail("link " + path);
        ++m_entries;
        ++m_hardLinks;
    }

    // Runs git with a fixed identity and no user or system configuration.
    void git(const std::string &directory, std::vector<std::string> arguments)
    {
        // The `-C` and `-c` options are git's own and must come before the subcommand, which is
        // why `arguments` is appended at the end. Automatic garbage collection is off so that no
        // repacking changes the number of files in `.git` while or after it is counted.
        std::vector<std::string> argv = {"git",
            "-C",
            directory,
            "-c",
            "user.name=Bench",
            "-c",
            "user.email=bench@example.invalid",
            "-c",
            "init.defaultBranch=main",
            "-c",
            "commit.gpgsign=false",
            "-c",
            "core.autocrlf=false",
            "-c",
            "gc.auto=0",
            "-c",
            "advice.addEmbeddedRepo=false"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // These pointers refer to the strings in `argv`, so that vector must not change from here
        // until the process is started. The null pointer at the end is what marks the end of the
        // list for the spawn call.
        std::vector<char *> args;
        for (std::string &argument : argv)
            args.push_back(argument.data());
        args.push_back(nullptr);

        // This list replaces the whole environment of the child, so nothing set by the caller's
        // shell reaches git. The fixed author and committer times are needed for repeatable commit
        // hashes, since git hashes them into the commit.
        std::vector<std::string> environment = {"GIT_CONFIG_NOSYSTEM=1",
            "GIT_CONFIG_GLOBAL=/dev/null",
            "HOME=/nonexistent",
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "GIT_AUTHOR_DATE=2024-03-01T10:00:00Z",
            "GIT_COMMITTER_DATE=2024-03-01T10:00:00Z"};
        std::vector<char *> env;
        for (std::string &variable : environment)
            env.push_back(variable.data());
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Reading from `/dev/null` keeps git from waiting for input. Standard error is left alone,
        // so git's own message still appears when a command fails.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "git", &actions, nullptr, args.data(), env.data()) != 0)
            fail("starting git");
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Waits for the command to end, so the next step can rely on its result. Death by a signal
        // counts as failure just like a non-zero exit status.
        if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // Git's failure is not a system call error, so errno is cleared to keep `fail` from
            // printing an unrelated old reason.
            errno = 0;
            fail("git " + arguments.front() + " in " + directory);
        }
    }

    // A repository with everything not ignored committed, plus `forced` paths committed despite the ignore file.
    void commitAll(const std::string &directory, const std::vector<std::string> &forced = {})
    {
        // The order matters: the normal add respects the ignore file, the forced add then puts
        // single ignored paths on top, and the commit takes both. At least one file must end up
        // staged, because git refuses an empty commit and that would end the run.
        git(directory, {"init", "-q", "--template="});
        git(directory, {"add", "-A"});
        if (!forced.empty()) {
            // The `--` makes git read what follows as paths, even if one looks like an option.
            std::vector<std::string> add = {"add", "-f", "--"};
            add.insert(add.end(), forced.begin(), forced.end());
            git(directory, add);
        }
        git(directory, {"commit", "-q", "-m", "Initial import"});
        ++m_repositories;
        // Git creates these files itself, so they are counted by walking `.git` afterwards.
        // Without this the projects still to come would get budgets that are too large.
        m_entries += countEntries(directory + "/.git");
    }

    // --- randomness ---

    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : m_rng() % n; }

    // Both ends are included, and `low` must not exceed `high`, since the subtraction is unsigned.
    // `between(3, 14)` draws from twelve values.
    std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + below(high - low + 1); }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }

    // Mostly small, with a long tail, like the files of a source tree or a package.
    std::size_t smallSize()
    {
        // One draw picks the size class and a second picks the size within it. Taking the middle
        // of each range, 0.55 × 1530 + 0.35 × 7500 + 0.09 × 36000 + 0.01 × 130000 gives an average
        // of about 8000 bytes.
        const double r = std::uniform_real_distribution<double>(0, 1)(m_rng);
        if (r < 0.55)
            return between(60, 3000);
        if (r < 0.9)
            return between(3000, 12000);
        if (r < 0.99)
            return between(12000, 60000);
        return between(60000, 200000);
    }

    std::string word() { return words[below(std::size(words))]; }

    // A number never handed out before, for names that must not collide.
    std::string unique() { return std::to_string(++m_serial); }

    std::string packageName() { return word() + suffixes[below(std::size(suffixes))]; }

    std::string hex(int digits)
    {
        static const char digitsOf[] = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < digits; ++i)
            s += digitsOf[below(16)];
        return s;
    }

    std::string version() { return std::to_string(between(0, 9)) + "." + std::to_string(between(0, 30)) + ".0"; }

    // --- building blocks ---

    // `count` files named by `name(i)` in `folder`.
    void files(const std::string &folder, std::uint64_t count, const std::function<std::string(std::uint64_t)> &name)
    {
        for (std::uint64_t i = 0; i < count; ++i)
            file(folder + "/" + name(i), smallSize());
    }

    // A source tree of about `budget` entries: folders of files with the given extensions.
    void sourceTree(const std::string &base, const std::vector<std::string> &extensions, std::uint64_t budget)
    {
        dirs(base);
        const std::uint64_t start = m_entries;
        int folder = 0;
        // The budget is checked between folders, so the last one may overshoot. With a budget of
        // 20, a first folder of 8 files leaves room, and a second adding itself and 14 files ends
        // the tree at 23.
        while (m_entries - start < budget) {
            // The first round fills the base folder itself, later rounds make numbered subfolders
            // directly below it. The number keeps two folders with the same word apart.
            const std::string sub = folder == 0 ? base : base + "/" + word() + std::to_string(folder);
            dir(sub);
            const std::uint64_t count = between(3, 14);
            files(sub, count, [&](std::uint64_t i) {
                return word() + std::to_string(i) + "." + extensions[below(extensions.size())];
            });
            ++folder;
        }
    }

    // One npm package with its files and, now and then, nested packages of its own.
    void npmPackage(const std::string &folder, int depth, std::uint64_t &budget)
    {
        dir(folder);
        text(folder + "/package.json", "{\"name\":\"pkg\",\"version\":\"" + version() + "\"}\n");
        file(folder + "/README.md", smallSize());
        file(folder + "/LICENSE", 1080);
        file(folder + "/index.js", smallSize());
        const std::string lib = folder + (chance(0.5) ? "/lib" : "/dist");
        dir(lib);
        // Capping the count at what is left keeps the last package from running far past the
        // budget.
        const std::uint64_t count = std::min<std::uint64_t>(between(2, 24), budget);
        files(lib, count, [&](std::uint64_t i) {
            return word() + std::to_string(i) + (chance(0.3) ? ".d.ts" : ".js");
        });
        if (chance(0.2)) {
            dir(lib + "/esm");
            files(lib + "/esm", between(2, 10), [&](std::uint64_t i) {
                return word() + std::to_string(i) + ".mjs";
            });
        }
        // The 8 stands for the six fixed entries (the folder, four files and the library folder)
        // plus an average for the `esm` folder: 0.2 × 7 is 1.4, so 7.4 rounded up. The subtraction
        // stops at zero, because an unsigned budget below zero would wrap to a huge number and the
        // loops would not end.
        budget -= std::min<std::uint64_t>(budget, count + 8);
        // Nesting stops after depth 3 and gets rarer below the top level, so the recursion stays
        // shallow. Wanting more than 40 entries left avoids opening a nested folder that could
        // hold hardly anything.
        if (depth < 3 && budget > 40 && chance(depth == 0 ? 0.25 : 0.1)) {
            const std::string nested = folder + "/node_modules";
            dir(nested);
            for (std::uint64_t n = between(1, 3); n > 0 && budget > 20; --n)
                npmPackage(nested + "/" + packageName() + std::to_string(n), depth + 1, budget);
        }
    }

    // Fills `node_modules` until 12 entries or fewer remain. A package takes at least 10 from the
    // budget, so the loop ends. A budget of 12 or less still leaves the lock file and an empty
    // `.bin`.
    void npmNodeModules(const std::string &project, std::uint64_t budget)
    {
        const std::string modules = project + "/node_modules";
        dir(modules);
        text(modules + "/.package-lock.json", "{\"lockfileVersion\":3}\n");
        dir(modules + "/.bin");
        int index = 0;
        while (budget > 12) {
            std::string name = packageName() + "-" + std::to_string(index++);
            std::string folder = modules + "/" + name;
            // A scoped package sits one level deeper. `name` gets the scope as a prefix, for
            // example `@babel/react-3`, because the link in `.bin` is built from it and would
            // otherwise miss the scope folder.
            if (chance(0.15)) {
                const std::string scope = modules + "/" + scopes[below(std::size(scopes))];
                dir(scope);
                folder = scope + "/" + name;
                name = scope.substr(modules.size() + 1) + "/" + name;
            }
            npmPackage(folder, 0, budget);
            if (chance(0.08)) {
                dir(folder + "/bin");
                file(folder + "/bin/cli.js", smallSize());
                // The target is relative to `.bin`, hence the leading `../`. `index` was already
                // increased for this package, so each link gets a number of its own.
                symlink("../" + name + "/bin/cli.js", modules + "/.bin/" + word() + std::to_string(index));
            }
            if (chance(0.01)) // a dependency installed from a Git URL keeps its repository
                gitPackage(folder);
        }
    }

    // A package folder that is a Git repository of its own.
    void gitPackage(const std::string &folder)
    {
        // A package that already has a repository is left as it is, so it is not initialised,
        // committed and counted twice.
        if (::access((folder + "/.git").c_str(), F_OK) == 0)
            return;
        commitAll(folder);
    }

    // A pnpm project: a virtual store of packages whose files are hard links into the shared content store.
    void pnpmNodeModules(const std::string &project, std::uint64_t budget)
    {
        const std::string modules = project + "/node_modules";
        dir(modules);
        text(modules + "/.modules.yaml", "layoutVersion: 5\nstoreDir: ../../.pnpm-store/v3\n");
        dir(modules + "/.pnpm");
        std::vector<std::size_t> chosen;
        // Using at most three quarters of the planned packages keeps the retry below short: with
        // 60 planned it stops at 45, so a random pick is still new at least one time in four. With
        // nothing planned the loop does not start.
        while (budget > 10 && chosen.size() < m_pnpmPackages.size() * 3 / 4) {
            const std::size_t pick = below(m_pnpmPackages.size());
            // A package may appear once per project, since its links would collide with the first
            // copy.
            if (std::ranges::find(chosen, pick) != chosen.end())
                continue;
            chosen.push_back(pick);
            const StorePackage &package = m_pnpmPackages[pick];
            const std::string virtualDir = modules + "/.pnpm/" + package.name + "@" + package.version;
            dir(virtualDir);
            dir(virtualDir + "/node_modules");
            const std::string packageDir = virtualDir + "/node_modules/" + package.name;
            dir(packageDir);
            for (const auto &[relative, storeFile] : package.files) {
                // Creates the first folder of the relative path only, which is enough for the
                // planned `lib/x.js` names. A plan with deeper paths would need more levels here,
                // or the link call would fail.
                if (relative.find('/') != std::string::npos)
                    dir(packageDir + "/" + relative.substr(0, relative.find('/')));
                hardlink(ensureStored(storeFile), packageDir + "/" + relative);
            }
            symlink(".pnpm/" + package.name + "@" + package.version + "/node_modules/" + package.name,
                modules + "/" + package.name);
            // The 5 covers the three package folders, the `lib` folder and the symbolic link.
            // Files newly added to the store are not charged to this project but do enter
            // `m_entries`, so they reduce later budgets instead.
            budget -= std::min<std::uint64_t>(budget, package.files.size() + 5);
        }
    }

    // A package as planned, not as present on disk: its store files appear when the first project
    // links to them.
    struct StorePackage {
        std::string name;
        std::string version;
        std::vector<std::pair<std::string, std::string>> files; // path in the package, path in the store
    };

    // Creates a store file on first use, so packages that no project picks leave no files behind.
    // It returns its argument so the call can stand inside `hardlink`. Only the last folder level
    // is made here; `planPnpmStore` has made those above it.
    const std::string &ensureStored(const std::string &storeFile)
    {
        if (::access(storeFile.c_str(), F_OK) != 0) {
            dir(storeFile.substr(0, storeFile.rfind('/')));
            file(storeFile, smallSize());
        }
        return storeFile;
    }

    void planPnpmStore()
    {
        const std::string store = m_root + "/.pnpm-store";
        dirs(store + "/v3/files");
        // One package for every 2500 entries, and at least 60: a target of 250000 gives 100, and
        // 150000 or less gives 60. A small pool makes projects pick the same packages, and that
        // gives store files several links.
        const std::uint64_t packages = std::max<std::uint64_t>(60, m_target / 2500);
        for (std::uint64_t p = 0; p < packages; ++p) {
            // The package number makes the name unique, so two packages never claim the same
            // folder or link in a project.
            StorePackage package{packageName() + "-" + std::to_string(p), version(), {}};
            package.files.emplace_back("package.json", "");
            package.files.emplace_back("index.js", "");
            const std::uint64_t count = between(3, 30);
            for (std::uint64_t i = 0; i < count; ++i)
                package.files.emplace_back("lib/" + word() + std::to_string(i) + ".js", "");
            for (auto &[relative, storeFile] : package.files) {
                // The first two digits become the folder and the other 38 the file name, which
                // spreads the store over at most 256 folders. The hash is random and not derived
                // from the contents.
                const std::string hash = hex(40);
                storeFile = store + "/v3/files/" + hash.substr(0, 2) + "/" + hash.substr(2);
            }
            m_pnpmPackages.push_back(std::move(package));
        }
    }

    void nodeProject(const std::string &p, std::uint64_t budget, bool pnpm)
    {
        // The budget covers `.next` and `node_modules`. Source files, coverage and the `.turbo`
        // cache come on top of it.
        text(p + "/package.json", "{\"name\":\"app\",\"private\":true}\n");
        text(p + (pnpm ? "/pnpm-lock.yaml" : "/package-lock.json"), "lockfileVersion: 9\n");
        file(p + "/tsconfig.json", 400);
        text(p + "/.gitignore", "node_modules/\n.next/\ncoverage/\n.turbo/\n");
        sourceTree(p + "/src", {"ts", "tsx", "js", "css", "json"}, between(15, 70));
        if (chance(0.3)) {
            const std::string next = p + "/.next";
            dirs(next + "/cache/webpack/client-development");
            text(next + "/BUILD_ID", "abc\n");
            files(next + "/cache/webpack/client-development", budget / 12 + 2, [](std::uint64_t i) {
                return std::to_string(i) + ".pack.gz";
            });
            dirs(next + "/server/app");
            files(next + "/server/app", budget / 30 + 2, [&](std::uint64_t i) {
                return word() + std::to_string(i) + ".js";
            });
            // What `.next` took is withheld from the dependencies. A budget of 1200 gives 100
            // cache files and 40 server files, and 1060 remain; the two extra files in each
            // folder, which keep it from being empty at a small budget, are ignored.
            budget -= std::min(budget, budget / 12 + budget / 30);
        }
        if (chance(0.25)) {
            dirs(p + "/coverage/lcov-report");
            file(p + "/coverage/lcov.info", smallSize());
            files(p + "/coverage/lcov-report", between(5, 40), [&](std::uint64_t i) {
                return word() + std::to_string(i) + ".html";
            });
        }
        if (chance(0.15)) {
            dirs(p + "/.turbo/cache");
            files(p + "/.turbo/cache", between(5, 60), [&](std::uint64_t) {
                return hex(16) + ".tar.zst";
            });
        }
        if (pnpm)
            pnpmNodeModules(p, budget);
        else
            npmNodeModules(p, budget);
    }

    // A workspace with packages of its own, each with its own dependencies and a Next.js app.
    void nodeMonorepo(const std::string &p, std::uint64_t budget)
    {
        text(p + "/package.json", "{\"name\":\"platform\",\"private\":true,\"workspaces\":[\"packages/*\"]}\n");
        text(p + "/nx.json", "{}\n");
        // Patterns without a leading slash match at any depth, so this one file also covers the
        // `node_modules` of the inner packages.
        text(p + "/.gitignore", "node_modules/\n.next/\n.nx/\n");
        dirs(p + "/.nx/cache");
        files(p + "/.nx/cache", between(10, 80), [&](std::uint64_t) {
            return hex(20);
        });
        const std::uint64_t packages = between(3, 8);
        npmNodeModules(p, budget / 2);
        dir(p + "/packages");
        for (std::uint64_t i = 0; i < packages; ++i) {
            const std::string package = p + "/packages/" + word() + std::to_string(i);
            dir(package);
            text(package + "/package.json", "{\"name\":\"part\"}\n");
            sourceTree(package + "/src", {"ts", "tsx"}, between(10, 50));
            npmNodeModules(package, budget / 2 / packages);
        }
    }

    // Writes `count` modules besides `__init__.py`. The parent folder must exist.
    void pythonPackageFiles(const std::string &folder, std::uint64_t count, bool withCache)
    {
        dir(folder);
        file(folder + "/__init__.py", smallSize());
        // The names are remembered because each cache file must match its source: `json4.py` gets
        // `json4.cpython-311.pyc`. Drawing the word again would give a different name.
        std::vector<std::string> modules;
        for (std::uint64_t i = 0; i < count; ++i) {
            modules.push_back(word() + std::to_string(i));
            file(folder + "/" + modules.back() + ".py", smallSize());
        }
        if (withCache) {
            dir(folder + "/__pycache__");
            file(folder + "/__pycache__/__init__.cpython-311.pyc", smallSize());
            for (const std::string &module : modules)
                file(folder + "/__pycache__/" + module + ".cpython-311.pyc", smallSize());
        }
    }

    void pythonProject(const std::string &p, std::uint64_t budget)
    {
        text(p + "/pyproject.toml", "[project]\nname = \"tool\"\n");
        text(p + "/.gitignore", ".venv/\nvenv/\n__pycache__/\n.pytest_cache/\n.mypy_cache/\n");
        dir(p + "/src");
        const std::string package = p + "/src/" + word();
        pythonPackageFiles(package, between(4, 20), true);
        for (std::uint64_t i = between(0, 4); i > 0; --i)
            pythonPackageFiles(package + "/" + word() + std::to_string(i), between(2, 10), chance(0.8));
        pythonPackageFiles(p + "/tests", between(2, 10), true);
        if (chance(0.6)) {
            dirs(p + "/.pytest_cache/v/cache");
            text(p + "/.pytest_cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
            file(p + "/.pytest_cache/v/cache/lastfailed", 300);
            file(p + "/.pytest_cache/v/cache/nodeids", 2000);
        }
        if (chance(0.4)) {
            dirs(p + "/.mypy_cache/3.11");
            text(p + "/.mypy_cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
            files(p + "/.mypy_cache/3.11", between(20, 200), [&](std::uint64_t i) {
                return word() + std::to_string(i) + (i % 2 ? ".meta.json" : ".data.json");
            });
        }
        // The environment goes by one of two names, and the ignore file above lists both.
        const std::string venv = p + (chance(0.8) ? "/.venv" : "/venv");
        dirs(venv + "/bin");
        text(venv + "/pyvenv.cfg", "home = /usr/bin\nversion = 3.11.2\n");
        // This target is absolute and lies outside the tree, so a scan that followed links would
        // leave the folder. The link is made whether or not that interpreter is installed.
        symlink("/usr/bin/python3", venv + "/bin/python3");
        symlink("python3", venv + "/bin/python");
        file(venv + "/bin/activate", 2000);
        file(venv + "/bin/pip", 230);
        const std::string sitePackages = venv + "/lib/python3.11/site-packages";
        dirs(sitePackages);
        symlink("lib", venv + "/lib64");
        // Counting starts after the fixed parts of the environment, so the budget goes to
        // installed packages. The project's own sources and tool caches are outside it too.
        const std::uint64_t start = m_entries;
        int index = 0;
        while (m_entries - start < budget) {
            const std::string name = word() + std::to_string(index++);
            const std::string pkg = sitePackages + "/" + name;
            pythonPackageFiles(pkg, between(3, 25), true);
            if (chance(0.3))
                pythonPackageFiles(pkg + "/" + word(), between(2, 12), true);
            // The folder repeats the package name so that the package and its metadata belong
            // together, as pip lays them out.
            const std::string info = sitePackages + "/" + name + "-" + version() + ".dist-info";
            dir(info);
            file(info + "/METADATA", smallSize());
            file(info + "/RECORD", smallSize());
            file(info + "/WHEEL", 100);
        }
    }

    void rustProject(const std::string &p, std::uint64_t budget)
    {
        text(p + "/Cargo.toml", "[package]\nname = \"tool\"\nversion = \"0.1.0\"\n");
        file(p + "/Cargo.lock", smallSize());
        // The leading slash ties the pattern to the top of the repository, unlike the patterns in
        // the Node projects.
        text(p + "/.gitignore", "/target\n");
        sourceTree(p + "/src", {"rs"}, between(10, 60));
        const std::string target = p + "/target";
        dir(target);
        text(target + "/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
        text(target + "/.rustc_info.json", "{}\n");
        const std::string profile = target + (chance(0.8) ? "/debug" : "/release");
        dirs(profile + "/.fingerprint");
        dir(profile + "/deps");
        dir(profile + "/build");
        dir(profile + "/incremental");
        const std::uint64_t start = m_entries;
        int crate = 0;
        while (m_entries - start < budget) {
            // One name with its random suffix is used under `.fingerprint`, `deps`, `build` and
            // `incremental`, so the parts of one crate can be matched across those folders.
            const std::string name = word() + std::to_string(crate++) + "-" + hex(16);
            const std::string fingerprint = profile + "/.fingerprint/" + name;
            dir(fingerprint);
            file(fingerprint + "/lib-crate", 16);
            file(fingerprint + "/lib-crate.json", 500);
            file(fingerprint + "/dep-lib-crate", 200);
            file(fingerprint + "/invoked.timestamp", 48);
            file(profile + "/deps/lib" + name + ".rlib", between(20000, 400000));
            file(profile + "/deps/lib" + name + ".rmeta", between(4000, 200000));
            file(profile + "/deps/" + name + ".d", 600);
            if (chance(0.2)) {
                const std::string build = profile + "/build/" + name;
                dirs(build + "/out");
                file(build + "/output", 300);
                file(build + "/root-output", 80);
                file(build + "/stderr", 0);
                files(build + "/out", between(1, 6), [&](std::uint64_t i) {
                    return "gen" + std::to_string(i) + ".rs";
                });
            }
            // `crate` has already been increased, so this holds for the first three crates only.
            // Their sessions add 20 to 120 object files each, which would crowd out the other
            // folders if every crate had one.
            if (crate < 4) {
                const std::string session = profile + "/incremental/" + name + "/s-" + hex(12);
                dirs(session);
                file(session + "/dep-graph.bin", 90000);
                file(session + "/query-cache.bin", 200000);
                file(session + "/work-products.bin", 2000);
                files(session, between(20, 120), [&](std::uint64_t i) {
                    return hex(8) + "-cgu." + std::to_string(i) + ".o";
                });
            }
        }
    }

    // Creates the build folder itself, so the project folder needs no preparation. Two trees in
    // one project need different folders.
    void cmakeBuildTree(const std::string &build, std::uint64_t budget)
    {
        dirs(build + "/CMakeFiles/3.25.1");
        file(build + "/CMakeCache.txt", 30000);
        file(build + "/Makefile", 8000);
        file(build + "/cmake_install.cmake", 2000);
        file(build + "/CMakeFiles/cmake.check_cache", 85);
        file(build + "/CMakeFiles/3.25.1/CMakeCXXCompiler.cmake", 5000);
        const std::uint64_t start = m_entries;
        int target = 0;
        while (m_entries - start < budget) {
            const std::string targetDir = build + "/CMakeFiles/" + word() + std::to_string(target++) + ".dir";
            dirs(targetDir + "/src");
            file(targetDir + "/flags.make", 400);
            file(targetDir + "/build.make", 6000);
            file(targetDir + "/link.txt", 300);
            // Each object adds two entries, the object file and its dependency list. With the
            // target's two folders and three files, one round adds between 15 and 125 entries, so
            // a small budget can be overshot noticeably.
            const std::uint64_t objects = between(5, 60);
            for (std::uint64_t i = 0; i < objects; ++i) {
                const std::string object = targetDir + "/src/" + word() + std::to_string(i) + ".cpp";
                file(object + ".o", between(4000, 300000));
                file(object + ".o.d", 3000);
            }
        }
        file(build + "/app", 2000000);
    }

    void cppProject(const std::string &p, std::uint64_t budget)
    {
        text(p + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(app CXX)\n");
        text(p + "/.gitignore", "build/\ncmake-build-*/\n");
        sourceTree(p + "/src", {"cpp", "h", "hpp"}, between(20, 90));
        sourceTree(p + "/include", {"h", "hpp"}, between(5, 30));
        // Two build folders split the budget 60 to 40 so that the project stays about as large as
        // one with a single folder. `build` exists in both cases, and `project` relies on that
        // when it adds a file there.
        if (chance(0.35)) {
            cmakeBuildTree(p + "/build", budget * 6 / 10);
            cmakeBuildTree(p + "/cmake-build-debug", budget * 4 / 10);
        } else {
            cmakeBuildTree(p + "/build", budget);
        }
        if (chance(0.15)) { // a vendored library that is a repository of its own
            const std::string library = p + "/third_party/" + word();
            dirs(library);
            text(library + "/CMakeLists.txt", "add_library(lib STATIC lib.cpp)\n");
            sourceTree(library + "/src", {"c", "h"}, between(10, 40));
            // Must happen before the surrounding project is committed. Git then records the
            // library as a link to its commit, and adding a nested repository that has no commit
            // yet would fail.
            commitAll(library);
        }
    }

    void dotnetProject(const std::string &p, std::uint64_t budget)
    {
        // `project` has already increased the counter, so the number is this project's own.
        const std::string name = "App" + std::to_string(m_projects);
        text(p + "/" + name + ".sln", "Microsoft Visual Studio Solution File\n");
        text(p + "/" + name + ".csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"/>\n");
        text(p + "/.gitignore", "bin/\nobj/\n.vs/\n");
        sourceTree(p + "/Models", {"cs"}, between(10, 40));
        sourceTree(p + "/Views", {"cshtml", "razor"}, between(5, 30));
        const std::string bin = p + "/bin/Debug/net8.0";
        dirs(bin);
        file(bin + "/" + name + ".dll", 40000);
        file(bin + "/" + name + ".pdb", 30000);
        const std::uint64_t start = m_entries;
        // Two thirds of the budget go to `bin` and the rest to `obj`: 900 gives about 600
        // libraries and 300 cache files.
        while (m_entries - start < budget * 2 / 3) {
            file(bin + "/" + word() + "." + word() + unique() + ".dll", between(10000, 300000));
            if (chance(0.05)) {
                // Two letters of a word often repeat, so the folder may already exist; then
                // nothing is created or counted. The loop still ends because each round adds a
                // library.
                const std::string culture = bin + "/" + word().substr(0, 2);
                dir(culture);
            }
        }
        const std::string obj = p + "/obj";
        dirs(obj + "/Debug/net8.0/refint");
        text(obj + "/project.assets.json", "{}\n");
        file(obj + "/" + name + ".csproj.nuget.g.props", 1200);
        const std::uint64_t objStart = m_entries;
        while (m_entries - objStart < budget / 3)
            file(obj + "/Debug/net8.0/" + hex(8) + ".cache", smallSize());
        dirs(p + "/.vs/" + name + "/v17");
        file(p + "/.vs/" + name + "/v17/.suo", 60000);
    }

    void appleProject(const std::string &p, std::uint64_t budget)
    {
        const std::string name = "App" + std::to_string(m_projects);
        dirs(p + "/" + name + ".xcodeproj/project.xcworkspace");
        file(p + "/" + name + ".xcodeproj/project.pbxproj", 40000);
        file(p + "/" + name + ".xcodeproj/project.xcworkspace/contents.xcworkspacedata", 200);
        text(p + "/.gitignore", "DerivedData/\nbuild/\nPods/\n");
        sourceTree(p + "/Sources", {"swift", "m", "h"}, between(15, 70));
        // With pods, `Pods` and `DerivedData` each get half the budget; without them `DerivedData`
        // gets it all. The flag is kept because the second loop needs the same answer.
        const bool pods = chance(0.6);
        if (pods) {
            text(p + "/Podfile", "platform :ios, '15.0'\n");
            file(p + "/Podfile.lock", 3000);
            const std::string podsDir = p + "/Pods";
            dirs(podsDir + "/Pods.xcodeproj");
            dirs(podsDir + "/Target Support Files");
            file(podsDir + "/Manifest.lock", 3000);
            file(podsDir + "/Pods.xcodeproj/project.pbxproj", 90000);
            const std::uint64_t start = m_entries;
            while (m_entries - start < budget / 2) {
                const std::string pod = podsDir + "/" + word() + unique();
                dirs(pod + "/Sources");
                files(pod + "/Sources", between(4, 30), [&](std::uint64_t i) {
                    return word() + std::to_string(i) + (i % 2 ? ".m" : ".h");
                });
                // Cuts the path of the `Pods` folder off again, so that the support folder carries
                // the name of its pod.
                dir(podsDir + "/Target Support Files/" + pod.substr(podsDir.size() + 1));
            }
        }
        const std::string intermediates = p + "/DerivedData/Build/Intermediates.noindex/" + name + ".build";
        dirs(intermediates + "/Debug-iphonesimulator/Objects-normal/arm64");
        dirs(p + "/DerivedData/Index.noindex/DataStore");
        const std::uint64_t start = m_entries;
        while (m_entries - start < (pods ? budget / 2 : budget)) {
            // The serial number is part of the common stem, so the three files of one source file
            // share a name and no other round can reuse it.
            const std::string base = intermediates + "/Debug-iphonesimulator/Objects-normal/arm64/" + word() + unique();
            file(base + ".o", between(5000, 200000));
            file(base + ".d", 2000);
            file(base + ".swiftdeps", 4000);
        }
    }

    void swiftPackage(const std::string &p, std::uint64_t budget)
    {
        text(p + "/Package.swift", "// swift-tools-version:5.9\nimport PackageDescription\n");
        text(p + "/.gitignore", ".build/\n");
        sourceTree(p + "/Sources/" + word(), {"swift"}, between(10, 40));
        const std::string build = p + "/.build";
        dirs(build + "/checkouts");
        text(build + "/workspace-state.json", "{}\n");
        for (int i = 0; i < 2; ++i) { // dependency checkouts are clones: repositories inside the artifact
            const std::string checkout = build + "/checkouts/" + word() + std::to_string(i);
            dir(checkout);
            text(checkout + "/Package.swift", "// swift-tools-version:5.9\n");
            sourceTree(checkout + "/Sources", {"swift"}, between(10, 40));
            // Each checkout is a complete repository with a commit of its own. The outer
            // repository ignores `.build/`, so these do not show up in its commit.
            commitAll(checkout);
        }
        const std::string debug = build + "/arm64-apple-macosx/debug";
        dirs(debug);
        // The checkouts and their Git files are not part of the budget, but they are in
        // `m_entries` and so reduce what later projects get.
        const std::uint64_t start = m_entries;
        while (m_entries - start < budget) {
            const std::string module = debug + "/" + word() + unique() + ".build";
            dir(module);
            files(module, between(5, 40), [&](std::uint64_t i) {
                return word() + std::to_string(i) + (i % 2 ? ".swift.o" : ".d");
            });
        }
    }

    void flutterProject(const std::string &p, std::uint64_t budget)
    {
        text(p + "/pubspec.yaml", "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n");
        file(p + "/pubspec.lock", 5000);
        text(p + "/.gitignore", ".dart_tool/\nbuild/\nios/Pods/\n");
        sourceTree(p + "/lib", {"dart"}, between(15, 60));
        sourceTree(p + "/test", {"dart"}, between(3, 15));
        // The `ios` and `android` folders carry marker files that the Xcode, CocoaPods and Gradle
        // projects here also have, so a scan meets those kinds inside a Flutter project.
        dirs(p + "/ios/Runner.xcodeproj");
        text(p + "/ios/Podfile", "platform :ios, '12.0'\n");
        file(p + "/ios/Runner.xcodeproj/project.pbxproj", 30000);
        sourceTree(p + "/ios/Runner", {"swift", "h", "m"}, between(3, 10));
        dirs(p + "/android/app");
        text(p + "/android/build.gradle", "// top level\n");
        text(p + "/android/app/build.gradle", "apply plugin: 'com.android.application'\n");
        const std::string tool = p + "/.dart_tool";
        dirs(tool + "/flutter_build");
        text(tool + "/package_config.json", "{}\n");
        // `.dart_tool` gets a third of the budget and `build` two thirds, each measured from its
        // own starting count so that an overshoot in the first does not shorten the second.
        const std::uint64_t toolStart = m_entries;
        while (m_entries - toolStart < budget / 3) {
            const std::string cache = tool + "/flutter_build/" + hex(32);
            dir(cache);
            files(cache, between(3, 20), [&](std::uint64_t i) {
                return "app" + std::to_string(i) + ".dill";
            });
        }
        const std::string build = p + "/build";
        dirs(build + "/flutter_assets/packages");
        text(build + "/.last_build_id", "0123456789abcdef\n");
        const std::uint64_t start = m_entries;
        while (m_entries - start < budget * 2 / 3) {
            const std::string assets = build + "/flutter_assets/packages/" + word() + unique();
            dir(assets);
            files(assets, between(4, 30), [&](std::uint64_t i) {
                return "asset" + std::to_string(i) + ".png";
            });
        }
    }

    void rubyProject(const std::string &p, std::uint64_t budget)
    {
        text(p + "/Gemfile", "source 'https://rubygems.org'\ngem 'rails'\n");
        file(p + "/Gemfile.lock", 6000);
        text(p + "/.gitignore", "/vendor/bundle\n");
        sourceTree(p + "/app/models", {"rb"}, between(10, 40));
        sourceTree(p + "/lib", {"rb", "rake"}, between(5, 20));
        sourceTree(p + "/app/views", {"erb"}, between(5, 30));
        const std::string ruby = p + "/vendor/bundle/ruby/3.2.0";
        // The path has to be built with `dirs`, since none of its levels exist yet;
        // `specifications` can then use the plain `dir`.
        dirs(ruby + "/gems");
        dir(ruby + "/specifications");
        dirs(ruby + "/bundler/gems");
        const std::string gitGem = ruby + "/bundler/gems/" + word() + "-" + hex(12);
        dir(gitGem);
        text(gitGem + "/" + "gem.gemspec", "Gem::Specification.new\n");
        sourceTree(gitGem + "/lib", {"rb"}, between(5, 20));
        commitAll(gitGem); // a gem taken from Git is a clone
        const std::uint64_t start = m_entries;
        while (m_entries - start < budget) {
            // The full name, with serial number and version, is used for both the gem folder and
            // its specification file, so the two can be paired.
            const std::string gem = word() + unique() + "-" + version();
            const std::string folder = ruby + "/gems/" + gem;
            dirs(folder + "/lib");
            files(folder + "/lib", between(3, 30), [&](std::uint64_t i) {
                return word() + std::to_string(i) + ".rb";
            });
            file(folder + "/README.md", smallSize());
            file(ruby + "/specifications/" + gem + ".gemspec", 1500);
        }
    }

    void phpProject(const std::string &p, std::uint64_t budget)
    {
        text(p + "/composer.json", "{\"require\":{}}\n");
        text(p + "/.gitignore", "/vendor/\n/var/\n.phpunit.cache/\n");
        file(p + "/composer.lock", 20000);
        sourceTree(p + "/src", {"php"}, between(15, 60));
        const std::string vendor = p + "/vendor";
        dirs(vendor + "/composer");
        text(vendor + "/autoload.php", "<?php\n");
        text(vendor + "/composer/installed.json", "{}\n");
        file(vendor + "/composer/autoload_real.php", 3000);
        const std::uint64_t start = m_entries;
        // The installed packages take five sixths and the compiled container the last sixth: a
        // budget of 600 gives about 500 entries here and 102 files below.
        while (m_entries - start < budget * 5 / 6) {
            // Vendor words repeat and several packages then share a vendor folder; the serial
            // number keeps the packages themselves apart.
            const std::string package = vendor + "/" + word() + "/" + word() + unique();
            dirs(package + "/src");
            files(package + "/src", between(3, 40), [&](std::uint64_t i) {
                return word() + std::to_string(i) + ".php";
            });
            file(package + "/composer.json", 800);
        }
        const std::string container = p + "/var/cache/dev/Container" + hex(8);
        dirs(container);
        files(container, budget / 6 + 2, [&](std::uint64_t i) {
            return "get" + word() + std::to_string(i) + "Service.php";
        });
        if (chance(0.4)) {
            dir(p + "/.phpunit.cache");
            file(p + "/.phpunit.cache/test-results", 4000);
        }
    }

    void jvmProject(const std::string &p, std::uint64_t budget)
    {
        // One draw decides between Gradle and Maven, and the marker files, the ignore file and the
        // output layout all follow from it. Drawing again further down could mix the two.
        const bool gradle = chance(0.6);
        // Used for sources and classes alike, so the output mirrors the source folders. For
        // `http`, Gradle classes go to `build/classes/java/main/com/example/http` and Maven
        // classes to `target/classes/com/example/http`.
        const std::string packagePath = "com/example/" + word();
        if (gradle) {
            text(p + "/build.gradle", "plugins { id 'java' }\n");
            text(p + "/settings.gradle", "rootProject.name = 'app'\n");
            text(p + "/.gitignore", "build/\n.gradle/\n");
        } else {
            text(p + "/pom.xml", "<project/>\n");
            text(p + "/.gitignore", "target/\n");
        }
        sourceTree(p + "/src/main/java/" + packagePath, {"java", "kt"}, between(20, 80));
        sourceTree(p + "/src/test/java/" + packagePath, {"java"}, between(5, 25));
        const std::string out = p + (gradle ? "/build" : "/target");
        const std::string classes = out + (gradle ? "/classes/java/main/" : "/classes/") + packagePath;
        dirs(classes);
        if (gradle) {
            dirs(out + "/tmp/compileJava");
            dirs(out + "/libs");
            file(out + "/libs/app.jar", 200000);
            file(out + "/tmp/compileJava/previous-compilation-data.bin", 8000);
            dirs(p + "/.gradle/buildOutputCleanup");
            dirs(p + "/.gradle/8.5/fileHashes");
            file(p + "/.gradle/buildOutputCleanup/outputFiles.bin", 20000);
            file(p + "/.gradle/8.5/fileHashes/fileHashes.bin", 30000);
        } else {
            dirs(out + "/maven-status/maven-compiler-plugin/compile/default-compile");
            dirs(out + "/surefire-reports");
            file(out + "/maven-status/maven-compiler-plugin/compile/default-compile/createdFiles.lst", 3000);
            files(out + "/surefire-reports", between(3, 20), [&](std::uint64_t i) {
                return "TEST-" + std::to_string(i) + ".xml";
            });
        }
        const std::uint64_t start = m_entries;
        int package = 0;
        while (m_entries - start < budget) {
            const std::string folder = classes + "/" + word() + std::to_string(package++);
            dir(folder);
            files(folder, between(5, 50), [&](std::uint64_t i) {
                return word() + std::to_string(i) + (chance(0.3) ? "$1.class" : ".class");
            });
        }
    }

    void unityProject(const std::string &p, std::uint64_t budget)
    {
        dirs(p + "/ProjectSettings");
        text(p + "/ProjectSettings/ProjectVersion.txt", "m_EditorVersion: 2022.3.10f1\n");
        files(p + "/ProjectSettings", 8, [](std::uint64_t i) {
            return "Settings" + std::to_string(i) + ".asset";
        });
        // A .NET marker in a Unity project, so the folder can be taken for either kind by its
        // files alone.
        text(p + "/" + "Game.csproj", "<Project/>\n");
        text(p + "/.gitignore", "/Library/\n/Temp/\n");
        sourceTree(p + "/Assets/Scripts", {"cs", "meta"}, between(20, 80));
        dirs(p + "/Packages");
        text(p + "/Packages/manifest.json", "{}\n");
        const std::string library = p + "/Library";
        dirs(library + "/ScriptAssemblies");
        dirs(library + "/PackageCache");
        file(library + "/ArtifactDB", 4000000);
        file(library + "/SourceAssetDB", 1000000);
        files(library + "/ScriptAssemblies", between(5, 20), [&](std::uint64_t i) {
            return "Assembly" + std::to_string(i) + ".dll";
        });
        const std::uint64_t start = m_entries;
        while (m_entries - start < budget) {
            // The serial number directly follows the version, so serial 12 after `1.4.0` reads
            // `1.4.012`. It is there to keep the folder names distinct.
            const std::string package = library + "/PackageCache/com.unity." + word() + "@" + version() + unique();
            dirs(package + "/Runtime");
            files(package + "/Runtime", between(5, 60), [&](std::uint64_t i) {
                return word() + std::to_string(i) + (i % 2 ? ".cs.meta" : ".cs");
            });
        }
        dirs(p + "/Temp"); // reserved: never walked, left alone by the rules
        file(p + "/Temp/Bee.log", 5000);
    }

    // Folders that belong to no project kind. They are made before the first budget is worked out,
    // so their entries are already taken off the target.
    void otherFolders()
    {
        const std::string documents = m_root + "/Documents/notes";
        dirs(documents);
        files(documents, 40, [&](std::uint64_t i) {
            return word() + std::to_string(i) + ".md";
        });
        dirs(m_root + "/Downloads");
        files(m_root + "/Downloads", 25, [&](std::uint64_t i) {
            return word() + std::to_string(i) + (i % 3 ? ".pdf" : ".zip");
        });
        // A repository of plain notes: Git without a marker is no project.
        const std::string dotfiles = m_root + "/dotfiles";
        dirs(dotfiles + "/config");
        files(dotfiles + "/config", 20, [&](std::uint64_t i) {
            return word() + std::to_string(i) + ".conf";
        });
        commitAll(dotfiles);
    }

    // Builds one project of the given kind at `p`, then maybe makes it a repository.
    void project(const std::string &p, int kind, std::uint64_t budget)
    {
        dirs(p);
        // Counted before the builder runs, because some builders use the counter in their file
        // names.
        ++m_projects;
        std::vector<std::string> forced;
        switch (kind) {
        case 0:
        case 1:
        case 2:
            nodeProject(p, budget, false);
            break;
        case 3:
            nodeProject(p, budget, true);
            break;
        case 4:
            pythonProject(p, budget);
            break;
        case 5:
            rustProject(p, budget);
            break;
        case 6:
            cppProject(p, budget);
            break;
        case 7:
            dotnetProject(p, budget);
            break;
        case 8:
            if (chance(0.3))
                swiftPackage(p, budget);
            else
                appleProject(p, budget);
            break;
        case 9:
            flutterProject(p, budget);
            break;
        case 10:
            rubyProject(p, budget);
            break;
        case 11:
            phpProject(p, budget);
            // Some teams commit their vendor folder: tracked files inside an artifact.
            if (chance(0.5))
                forced = {"vendor/autoload.php", "vendor/composer/installed.json"};
            break;
        case 12:
            jvmProject(p, budget);
            break;
        case 13:
            unityProject(p, budget);
            break;
        }
        if (kind == 6 && chance(0.3)) { // a committed CMake cache someone forgot to ignore
            // Written after the build tree, whose folder must exist, and before the commit. The
            // project's ignore file covers `build/`, so the file has to be forced.
            text(p + "/build/keep.txt", "kept\n");
            forced.push_back("build/keep.txt");
        }
        // Comes last so that the commit sees the finished project. One project in four gets no
        // repository, and its forced paths are then not used.
        if (chance(0.75))
            commitAll(p, forced);
    }

    static std::uint64_t countEntries(const std::string &path)
    {
        // The fts functions take a list of modifiable strings ended by a null pointer, so the path
        // is copied.
        std::string copy = path;
        char *paths[] = {copy.data(), nullptr};
        // `FTS_PHYSICAL` reports symbolic links as themselves, so nothing outside the folder is
        // counted and the link cycles of a package tree do no harm. `FTS_NOSTAT` skips looking up
        // file details, which a plain count does not need.
        FTS *fts = fts_open(paths, FTS_PHYSICAL | FTS_NOSTAT, nullptr);
        if (fts == nullptr)
            fail("walking " + path);
        std::uint64_t count = 0;
        while (FTSENT *entry = fts_read(fts)) {
            // A folder is reported once before and once after its contents, and leaving out the
            // second visit counts it once. The starting folder is included in the result.
            if (entry->fts_info != FTS_DP)
                ++count;
        }
        fts_close(fts);
        return count;
    }

    std::string m_root;
    std::uint64_t m_target;
    std::mt19937_64 m_rng;
    std::string m_text;
    // Filled once by `planPnpmStore` and only read afterwards.
    std::vector<StorePackage> m_pnpmPackages;
    // Folders, files and links of both sorts, and the contents of `.git`. Builder loops and the
    // budget in `build` both depend on it.
    std::uint64_t m_entries = 0;
    // Files written by this program. Those that git creates are in `m_entries` but not here.
    std::uint64_t m_files = 0;
    std::uint64_t m_hardLinks = 0;
    std::uint64_t m_projects = 0;
    std::uint64_t m_repositories = 0;
    std::uint64_t m_serial = 0;
};

void Generator::build()
{
    // `main` has removed the folder if it existed, so this creates and counts it. Its parent must
    // exist already.
    dir(m_root);
    // Has to come before the projects, because a pnpm project picks its packages from this plan.
    planPnpmStore();
    otherFolders();

    const char *const groups[] = {"work/acme", "work/globex", "oss", "playground", "archive/2022", "clients/initech"};
    // One project for every 800 entries, so 250000 gives 312. The floor of 14 matches the number
    // of project kinds.
    const std::uint64_t projects = std::max<std::uint64_t>(14, m_target / 800);
    // Node dominates, then Python; every ecosystem appears.
    const int kinds[] = {0, 1, 2, 3, 0, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 3, 4, 12};
    // Project sizes vary a lot; the budget of the projects still to come absorbs the difference.
    const double factors[] = {0.2, 0.4, 0.6, 0.8, 1.0, 1.0, 1.2, 1.5, 2.0, 2.5};
    // Of a project's entries, about this share lies in its artifacts; the rest is source files and Git objects.
    constexpr double artifactShare = 0.7;

    const std::uint64_t monorepo = projects / 3;
    for (std::uint64_t i = 0; i < projects; ++i) {
        // Once the target is passed the unsigned difference would wrap to a huge number, so it is
        // replaced by zero and later projects get the minimum.
        const double left = m_target > m_entries ? static_cast<double>(m_target - m_entries) : 0.0;
        // What is left is divided again for each project, so an oversized one makes those after it
        // smaller. `projects - i` is at least 1 inside the loop. With 240000 left at the first of
        // 312 projects this gives about 769, or 538 after the artifact share, and the factors
        // spread that from 107 to 1346.
        const double perProject = left / static_cast<double>(projects - i);
        const auto budget =
            static_cast<std::uint64_t>(std::max(30.0, perProject * artifactShare * factors[below(std::size(factors))]));
        const std::string group = m_root + "/" + groups[i % std::size(groups)];
        // The first fourteen indexes stand for the kinds themselves; after that the kind is drawn
        // from the weighted list.
        const int kind = i < 14 ? static_cast<int>(i) : kinds[below(std::size(kinds))];
        // The workspace sits a third of the way through, so the projects after it can make up for
        // its fourfold budget. It does not go through `project`, so it is counted here, and it is
        // always committed.
        if (i == monorepo) {
            const std::string p = group + "/platform-" + std::to_string(i);
            dirs(p);
            ++m_projects;
            nodeMonorepo(p, budget * 4);
            commitAll(p);
            continue;
        }
        // The index makes the folder name unique even when word and group repeat.
        project(group + "/" + word() + "-" + std::to_string(i), kind, budget);
    }

    // The printed total comes from walking the finished tree, not from `m_entries`, so it states
    // what is really on disk. It includes the root folder.
    const std::uint64_t counted = countEntries(m_root);
    std::printf("make-tree: %s: %llu entries (%llu files, %llu hard links), %llu projects, %llu Git repositories\n",
        m_root.c_str(),
        static_cast<unsigned long long>(counted),
        static_cast<unsigned long long>(m_files),
        static_cast<unsigned long long>(m_hardLinks),
        static_cast<unsigned long long>(m_projects),
        static_cast<unsigned long long>(m_repositories));
}

// Ends the program, so callers do not return after it. Status 2 marks wrong arguments, while 1
// means the work itself failed.
void usage()
{
    std::fprintf(stderr, "usage: make-tree [--entries N] [--seed S] DIR   (N from 20000 to 1000000)\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t entries = 250000;
    std::uint64_t seed = 1;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option given last, without a value, does not match here and ends in the usage
        // message, as does an unknown option.
        if ((argument == "--entries" || argument == "--seed") && i + 1 < argc) {
            char *end = nullptr;
            const unsigned long long value = std::strtoull(argv[++i], &end, 10);
            // Rejects a value without digits and one with something after them, such as `20k`.
            if (end == argv[i] || *end != '\0')
                usage();
            (argument == "--entries" ? entries : seed) = value;
        } else if (!argument.empty() && argument[0] != '-' && root.empty()) {
            root = argument;
        } else {
            usage();
        }
    }
    if (root.empty() || entries < 20000 || entries > 1000000)
        usage();
    // Paths are made by adding a slash and a name to the root, so slashes at its end would be
    // doubled.
    root = std::string(quarnel::PathUtil::withoutTrailingSlashes(root));
    // `rmdir` removes only an empty folder, so this is the check and the clean-up in one step and
    // cannot delete contents. `ENOENT` means the folder does not exist yet, which is just as good.
    // Other errors, for example when the path is a file, stop here before anything is written.
    if (::rmdir(root.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "make-tree: %s exists and is not an empty folder\n", root.c_str());
        return 1;
    }
    Generator(root, entries, seed).build();
    return 0;
}
