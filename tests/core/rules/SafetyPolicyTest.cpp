/*
 * Checks which names a cleanup must not touch and when a folder counts as holding one. The names
 * are tested as plain text, the folders on real temporary trees. A folder that cannot be listed is
 * treated as if it held a protected entry.
 */
#include "core/rules/SafetyPolicy.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::test;

TEST(SafetyPolicy, ProtectedNames)
{
    // Patterns match the whole name or its ending, so a bare ".sln" counts too.
    for (const char *name : {".git",
             ".env",
             ".env.production",
             ".env.local",
             "yarn.lock",
             ".terraform.lock.hcl",
             "Package.resolved",
             "package.json",
             "go.mod",
             "main.tf",
             "x.tf.json",
             "Pods.xcodeproj",
             "App.csproj",
             ".sln",
             "ProjectSettings",
             "settings.gradle.kts"})
        EXPECT_TRUE(SafetyPolicy::isProtectedName(name)) << name;
    // Near misses: .envrc lacks the dot after .env, .GIT and Package.json differ in case, and
    // App.csproj.user has the ending in the middle.
    for (const char *name : {".envrc",
             ".env-",
             "node_modules",
             "yarn.lock.bak",
             "Package.json",
             ".GIT",
             "git",
             "",
             "target",
             "App.csproj.user"})
        EXPECT_FALSE(SafetyPolicy::isProtectedName(name)) << name;
    // A change in the number of lockfiles has to be repeated here.
    EXPECT_EQ(SafetyPolicy::protectedLockfiles().size(), 21u);
}

TEST(SafetyPolicy, ProtectedEntriesOfAFolder)
{
    TempDir dir;
    const std::string pods = dir / "Pods";
    makeDirs(pods + "/Pods.xcodeproj");
    // Not protected: ending in .lock is not enough.
    writeFile(pods + "/Manifest.lock", "");
    EXPECT_FALSE(SafetyPolicy::containsProtectedEntry(pods, {"Pods.xcodeproj"}));
    EXPECT_TRUE(SafetyPolicy::containsProtectedEntry(pods, {}));
    // The exception covers only the entry it names, so Podfile.lock still counts.
    writeFile(pods + "/Podfile.lock", "");
    EXPECT_TRUE(SafetyPolicy::containsProtectedEntry(pods, {"Pods.xcodeproj"}));

    makeDirs(dir / "empty");
    // Listed successfully and found empty, unlike the failures in the next test.
    EXPECT_FALSE(SafetyPolicy::containsProtectedEntry(dir / "empty", {}));
    // A protected name deeper down is not a direct entry.
    makeDirs(dir / "nested/inner/.git");
    EXPECT_FALSE(SafetyPolicy::containsProtectedEntry(dir / "nested", {}));
    // A symbolic link named like a protected file counts: the name is what is protected.
    makeDirs(dir / "linked");
    makeSymlink("/nowhere", dir / "linked/.env");
    EXPECT_TRUE(SafetyPolicy::containsProtectedEntry(dir / "linked", {}));
}

TEST(SafetyPolicy, UnlistableFolderCountsAsProtected)
{
    TempDir dir;
    EXPECT_TRUE(SafetyPolicy::containsProtectedEntry(dir / "gone", {}));
    writeFile(dir / "file", "");
    EXPECT_TRUE(SafetyPolicy::containsProtectedEntry(dir / "file", {}));

    makeDirs(dir / "closed");
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0311), 0);
    // Root could list the folder despite its mode.
    const auto result = runUnprivileged([&] {
        return SafetyPolicy::containsProtectedEntry(dir / "closed", {}) ? 1 : 0;
    });
    if (!result)
        GTEST_SKIP() << "cannot drop privileges here";
    // The folder is empty, so only the failed listing can give 1.
    EXPECT_EQ(*result, 1);
}
