/*
 * Compares FolderSet with the plain definition of its answers: for a table of sets and paths,
 * covers and mayCoverInside must agree with a loop over the folders that uses PathUtil. A second
 * test checks coversAnyArtifact, which takes a project folder and the artifacts found for it.
 */
#include "app/model/FolderSet.h"

#include "core/base/PathUtil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quarnel;

// Whatever the folders and the path, the set answers as testing each folder in turn would.
TEST(FolderSet, AnswersAsTestingEveryFolderWould)
{
    // Includes spellings that are not normalised, such as a trailing or doubled slash, an empty
    // string and a relative path, because the set must treat them just as PathUtil does.
    const std::vector<std::vector<std::string>> sets = {
        {},
        {"/"},
        {""},
        {"/home/u/dev"},
        {"/home/u/dev/"},
        {"/home/u/dev/web", "/home/u/dev/api/target", "/srv"},
        {"/home/u/dev//web", "/home/u/d", "relative/path"},
    };
    // "/home/u/devices", "/home/u/dev/webapp" and "/srvx" begin with the text of a folder without
    // lying inside it.
    const std::vector<std::string> paths = {
        "",
        "/",
        "/home",
        "/home/u",
        "/home/u/dev",
        "/home/u/dev/",
        "/home/u/dev/web",
        "/home/u/dev/web/",
        "/home/u/dev/web/node_modules",
        "/home/u/dev/webapp",
        "/home/u/dev//web",
        "/home/u/dev//web/x",
        "/home/u/devices",
        "/home/u/d",
        "/home/u/d/x",
        "/home/u/dev/api",
        "/home/u/dev/api/target",
        "/home/u/dev/api/target/debug",
        "/srv",
        "/srvx",
        "relative/path/below",
        "relative",
    };
    for (const std::vector<std::string> &folders : sets) {
        const FolderSet set(folders);
        EXPECT_EQ(set.empty(), folders.empty());
        for (const std::string &path : paths) {
            SCOPED_TRACE("path \"" + path + "\", " + std::to_string(folders.size()) + " folders");
            const bool covered = std::ranges::any_of(folders, [&](const std::string &folder) {
                return PathUtil::isSameOrInside(path, folder);
            });
            // A folder spelled with a trailing slash also counts as reached from the same path
            // without it: "/home/u/dev" reaches "/home/u/dev/".
            const bool reaches = std::ranges::any_of(folders, [&](const std::string &folder) {
                return PathUtil::isStrictlyInside(folder, path) || folder == path + "/";
            });
            EXPECT_EQ(set.covers(path), covered);
            EXPECT_EQ(set.mayCoverInside(path), reaches);
        }
    }
}

TEST(FolderSet, ArtifactsAreCheckedOnlyWhereAFolderCanCoverThem)
{
    // A type local to this test, so the check may rely only on the path member of the elements.
    struct Item {
        std::string path;
    };

    FolderSet set({"/home/u/dev/web/dist", "/home/u/cache", "/home/u/dev/lib/"});
    // Folders added later must count like those given to the constructor.
    set.add("/home/u/dev/api/target");
    EXPECT_TRUE(set.coversAnyArtifact(
        "/home/u/dev/web", std::vector<Item>{{"/home/u/dev/web/node_modules"}, {"/home/u/dev/web/dist"}}));
    EXPECT_FALSE(set.coversAnyArtifact("/home/u/dev/web", std::vector<Item>{{"/home/u/dev/web/node_modules"}}));
    EXPECT_TRUE(set.coversAnyArtifact("/home/u/dev/api", std::vector<Item>{{"/home/u/dev/api/target/debug"}}));
    // A folder with a trailing "/" covers what is inside its project, not the project.
    EXPECT_TRUE(set.coversAnyArtifact("/home/u/dev/lib", std::vector<Item>{{"/home/u/dev/lib/target"}}));
    // An artifact outside its project's folder is looked at too.
    EXPECT_TRUE(set.coversAnyArtifact("/home/u/dev/tool", std::vector<Item>{{"/home/u/cache/tool"}}));
    EXPECT_FALSE(FolderSet().coversAnyArtifact("/home/u/dev/web", std::vector<Item>{{"/home/u/dev/web/dist"}}));
}
