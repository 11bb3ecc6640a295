/*
 * Runs PathUtil through tables of paths and expected answers. Containment, splitting, joining,
 * patterns and tilde shortening are checked on text alone, while resolving links needs real
 * folders in a TempDir. The tables fix how slashes at the end, doubled slashes, the root and empty
 * text are treated.
 */
#include "core/base/PathUtil.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

// Expected answers for one pair. Being strictly inside implies being the same or inside, so the
// first may not be true with the second false.
struct ContainmentCase {
    const char *path;
    const char *folder;
    bool strictlyInside;
    bool sameOrInside;
};

TEST(PathUtil, Containment)
{
    // A plain prefix is not enough: "/ab" starts with "/a" but the next byte is no slash. "/a/"
    // and "/a" are neither equal nor inside one another, since paths are compared as given, yet a
    // folder written "/a/" still contains "/a/b". An empty folder contains nothing.
    const ContainmentCase cases[] = {
        {"/a/b", "/a", true, true},
        {"/ab", "/a", false, false},
        {"/a", "/a", false, true},
        {"/a/", "/a", false, false},
        {"/a", "/a/", false, false},
        {"/a/b", "/a/", true, true},
        {"/a", "/", true, true},
        {"/", "/", false, true},
        {"/a/b/c", "/a/b", true, true},
        {"/a/bc", "/a/b", false, false},
        {"/a", "", false, false},
        // Bytes, not normalised text: a precomposed "é" and "e" + combining accent differ.
        {"/caf\xc3\xa9/x", "/cafe\xcc\x81", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PathUtil::isStrictlyInside(c.path, c.folder), c.strictlyInside) << c.path << " in " << c.folder;
        EXPECT_EQ(PathUtil::isSameOrInside(c.path, c.folder), c.sameOrInside) << c.path << " in " << c.folder;
    }
}

TEST(PathUtil, ComponentsJoinAndRelative)
{
    // A slash at the end or a doubled one adds no component. The root is its own last component
    // and parent, and a bare name has an empty parent.
    struct {
        const char *path, *last, *parent;
    } components[] = {
        {"/a/b.txt", "b.txt", "/a"},
        {"/a/b/", "b", "/a"},
        {"/a/b", "b", "/a"},
        {"/a", "a", "/"},
        {"/", "/", "/"},
        {"b", "b", ""},
        {"/a//b", "b", "/a"},
    };

    for (const auto &c : components) {
        EXPECT_EQ(PathUtil::lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(PathUtil::parent(c.path), c.parent) << c.path;
    }

    struct {
        const char *base, *name, *joined;
    } joins[] = {{"/", "x", "/x"}, {"/a", "x", "/a/x"}, {"/a/", "x", "/a/x"}, {"/a", "x/y", "/a/x/y"}};

    for (const auto &c : joins)
        EXPECT_EQ(PathUtil::join(c.base, c.name), c.joined);

    // A path outside the base, or equal to it, comes back unchanged instead of as an empty or
    // "../" path.
    struct {
        const char *path, *base, *relative;
    } relatives[] = {{"/a/b/c", "/a", "b/c"}, {"/a/b", "/a/", "b"}, {"/a", "/a", "/a"}, {"/x/y", "/a", "/x/y"}};

    for (const auto &c : relatives)
        EXPECT_EQ(PathUtil::relativePath(c.path, c.base), c.relative);
}

TEST(PathUtil, MatchesPattern)
{
    // The star also matches nothing and crosses slashes, as in "a/b" with "a*b", while a question
    // mark needs exactly one character. The whole name must match, so "x.csproj.user" fails
    // "*.csproj".
    struct {
        const char *name, *pattern;
        bool matches;
    } cases[] = {
        {"App.csproj", "*.csproj", true},
        {".sln", "*.sln", true},
        {"Podfile", "podfile", false},
        {"a-b", "a?b", true},
        {"ab", "a?b", false},
        {"Makefile", "Makefile", true},
        {"Makefile", "Makefile2", false},
        {"x.csproj.user", "*.csproj", false},
        {"[ab]", "[ab]", true}, // brackets alone are no glob
        {"a", "[ab]", false},
        {"cmake-build-debug", "cmake-build-*", true},
        {"a/b", "a*b", true},
        {"abcabd", "*ab?", true},
        {"", "*", true},
        {"", "?", false},
    };

    for (const auto &c : cases)
        EXPECT_EQ(PathUtil::matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(PathUtil, ResolvedFollowsLinksAndFailsForMissingPaths)
{
    TempDir dir;
    makeDirs(dir / "real/inner");
    makeSymlink(dir / "real", dir / "link");
    EXPECT_EQ(PathUtil::resolved(dir / "link/inner"), dir / "real/inner");
    EXPECT_EQ(PathUtil::resolved(dir / "real/./inner/.."), dir / "real");
    EXPECT_FALSE(PathUtil::resolved(dir / "absent"));
    // A link to itself never reaches an object, so resolving it has to fail instead of going round
    // for ever.
    makeSymlink(dir / "loop", dir / "loop");
    EXPECT_FALSE(PathUtil::resolved(dir / "loop"));
    // A list keeps its order and length: what cannot be resolved stays as given.
    EXPECT_EQ(PathUtil::resolvedOrAsGiven({dir / "link/inner", dir / "absent", dir / "loop"}),
        (std::vector<std::string>{dir / "real/inner", dir / "absent", dir / "loop"}));
}

TEST(PathUtil, AbbreviatingWithTilde)
{
    ScopedEnv home("HOME", "/home/al");
    EXPECT_EQ(PathUtil::abbreviatingWithTilde("/home/al"), "~");
    EXPECT_EQ(PathUtil::abbreviatingWithTilde("/home/al/dev/x"), "~/dev/x");
    // "/home/alice" begins with the bytes of "/home/al" but is another folder, so the match has to
    // end at a slash.
    EXPECT_EQ(PathUtil::abbreviatingWithTilde("/home/alice/x"), "/home/alice/x");
    EXPECT_EQ(PathUtil::abbreviatingWithTilde("/tmp"), "/tmp");
    // The second argument takes the place of HOME. With the root as home, shortening would touch
    // every absolute path, so it is left out; a slash at the end of the home makes no difference.
    EXPECT_EQ(PathUtil::abbreviatingWithTilde("/x", "/"), "/x");
    EXPECT_EQ(PathUtil::abbreviatingWithTilde("/home/al/x", "/home/al/"), "~/x");
}
