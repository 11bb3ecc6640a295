/*
 * Checks the tables that tie marker files and source extensions to ecosystems, and the lookups
 * built on them. The first tests pin raw names, enum order and the joined marker lists, because
 * the later ones loop over those same lists. Folder detection is then checked twice: against
 * hand-written cases, and against two brute-force helpers that try each pattern on each name and
 * so serve as the reference answer. The last test covers the separate lookup from a file name's
 * extension to the ecosystems that own it.
 */
#include "core/rules/Ecosystem.h"

#include "core/base/PathUtil.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

// Detection the slow, obvious way: every name against every pattern.
std::set<Ecosystem> detectByLoop(const std::vector<std::string> &names)
{
    std::set<Ecosystem> found;
    for (Ecosystem ecosystem : allEcosystems) {
        for (const std::string &name : names) {
            // Several names or patterns may hit the same ecosystem; the set folds them into one
            // entry, so the result can be compared directly with what detection returns.
            for (const std::string &pattern : markers(ecosystem)) {
                if (PathUtil::matchesPattern(name, pattern))
                    found.insert(ecosystem);
            }
        }
    }
    return found;
}

// Same reference answer for the stacks that are recognised but not supported; the two kinds have
// separate marker tables, so a name can count in both results.
std::set<UnsupportedStack> stacksByLoop(const std::vector<std::string> &names)
{
    std::set<UnsupportedStack> found;
    for (UnsupportedStack stack : allUnsupportedStacks) {
        for (const std::string &name : names) {
            for (const std::string &pattern : markers(stack)) {
                if (PathUtil::matchesPattern(name, pattern))
                    found.insert(stack);
            }
        }
    }
    return found;
}

} // namespace

TEST(Ecosystem, RawValuesDisplayNamesAndOrder)
{
    const std::vector<std::string> raw = {
        "dotnet", "node", "python", "rust", "apple", "dart", "cpp", "ruby", "php", "jvm", "unity"};
    // Fatal on purpose: the loop below indexes allEcosystems by positions taken from raw, so the
    // lengths have to agree first.
    ASSERT_EQ(allEcosystems.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(rawValue(allEcosystems[i]), raw[i]);
        EXPECT_EQ(ecosystemFromRaw(raw[i]), allEcosystems[i]);
        // The numeric value of an ecosystem is also its position in allEcosystems. Inserting one
        // in the middle shifts the values after it and fails here.
        EXPECT_EQ(static_cast<size_t>(allEcosystems[i]), i);
    }
    // Parsing a raw name is exact: no case folding, no trimming, and the empty string gives no
    // ecosystem.
    for (const char *bad : {"Rust", "rust ", " rust", "csharp", "", "Dotnet"})
        EXPECT_FALSE(ecosystemFromRaw(bad)) << bad;

    EXPECT_EQ(displayName(Ecosystem::dotnet), ".NET");
    EXPECT_EQ(displayName(Ecosystem::apple), "Xcode/Swift");
    EXPECT_EQ(displayName(Ecosystem::dart), "Dart/Flutter");
    EXPECT_EQ(displayName(Ecosystem::cpp), "C/C++");
    EXPECT_EQ(displayName(Ecosystem::jvm), "Java/Kotlin");
    EXPECT_EQ(displayName(Ecosystem::php), "PHP");

    const std::vector<std::string> stacks = {"elixir", "go", "godot", "haskell", "terraform"};
    for (size_t i = 0; i < stacks.size(); ++i) {
        EXPECT_EQ(rawValue(allUnsupportedStacks[i]), stacks[i]);
        EXPECT_EQ(unsupportedStackFromRaw(stacks[i]), allUnsupportedStacks[i]);
    }
    EXPECT_FALSE(unsupportedStackFromRaw("Go"));
    EXPECT_EQ(displayName(UnsupportedStack::terraform), "Terraform");

    // Sets sort by enum value, not by insertion or by name: unity, dotnet, node go in and dotnet,
    // node, unity come out.
    const std::set<Ecosystem> sorted = {Ecosystem::unity, Ecosystem::dotnet, Ecosystem::node};
    EXPECT_EQ(std::vector<Ecosystem>(sorted.begin(), sorted.end()),
        (std::vector<Ecosystem>{Ecosystem::dotnet, Ecosystem::node, Ecosystem::unity}));
    EXPECT_LT(UnsupportedStack::elixir, UnsupportedStack::terraform);
}

TEST(Ecosystem, AllMarkersJoinTheTablesInOrder)
{
    const auto &all = allEcosystemMarkers();
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(all.front(), "*.sln");
    EXPECT_EQ(all.back(), "ProjectSettings");
    // Rebuilds the joined list from the per-ecosystem tables in enum order. Sorting it or dropping
    // repeats would break the equality, even with the same patterns present.
    std::vector<std::string> joined;
    for (Ecosystem ecosystem : allEcosystems)
        joined.insert(joined.end(), markers(ecosystem).begin(), markers(ecosystem).end());
    EXPECT_EQ(all, joined);

    // Grouped by stack in enum order: one marker for elixir, two for go, one for godot, three for
    // haskell and two for terraform.
    EXPECT_EQ(allUnsupportedStackMarkers(),
        (std::vector<std::string>{"mix.exs",
            "go.mod",
            "go.work",
            "project.godot",
            "stack.yaml",
            "cabal.project",
            "*.cabal",
            "*.tf",
            "*.tf.json"}));
    EXPECT_EQ(markers(Ecosystem::jvm),
        (std::vector<std::string>{
            "pom.xml", "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"}));
}

TEST(Ecosystem, DetectionOfFolders)
{
    using enum Ecosystem;

    struct Case {
        std::vector<std::string> names;
        std::set<Ecosystem> ecosystems;
        std::set<UnsupportedStack> stacks;
    };

    // Expected results per folder listing. A pattern has to cover the whole name: "main.tf" fits
    // "*.tf", while "main.tf.bak" has text after the ending and "tf" lacks the dot. One listing
    // may yield ecosystems and unsupported stacks together, as go.mod beside Cargo.toml does, and
    // an empty listing yields neither.
    const Case cases[] = {
        {{}, {}, {}},
        {{"App.csproj", "package.json", "README.md"}, {dotnet, node}, {}},
        {{"App.CSPROJ"}, {}, {}}, // case-sensitive
        {{".sln"}, {dotnet}, {}}, // "*" matches the empty string and a leading dot
        {{"MyApp.xcodeproj"}, {apple}, {}},
        {{"ProjectSettings"}, {unity}, {}},
        {{"projectsettings", "Package.json", "cargo.toml"}, {}, {}},
        {{"main.tf"}, {}, {UnsupportedStack::terraform}},
        {{"main.tf.json"}, {}, {UnsupportedStack::terraform}},
        {{"main.tf.bak", "tf", "x.tfx"}, {}, {}},
        {{"go.mod", "Cargo.toml", "CMakeLists.txt"}, {rust, cpp}, {UnsupportedStack::go}},
        {{"lib.gemspec", "Gemfile.lock"}, {ruby}, {}},
        {{"x.cabal", "stack.yaml", "mix.exs", "project.godot"},
            {},
            {UnsupportedStack::haskell, UnsupportedStack::elixir, UnsupportedStack::godot}},
        {{"settings.gradle.kts", "composer.json", "pubspec.yaml", "Pipfile"}, {jvm, php, dart, python}, {}},
        {{"App.sln.bak", "sln", "App.slnx", "Lib.vbproj"}, {dotnet}, {}},
        {{"Package.swift", "Podfile"}, {apple}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(detectEcosystems(c.names), c.ecosystems) << ::testing::PrintToString(c.names);
        EXPECT_EQ(detectUnsupportedStacks(c.names), c.stacks) << ::testing::PrintToString(c.names);
        // The views borrow their characters from c.names, which outlives them. Detection has to
        // answer the same for borrowed names as for owned strings.
        const std::vector<std::string_view> views(c.names.begin(), c.names.end());
        EXPECT_EQ(detectEcosystems(views), c.ecosystems);
        EXPECT_EQ(detectUnsupportedStacks(views), c.stacks);
        EXPECT_EQ(detectMarkers(c.names), (MarkerDetection{c.ecosystems, c.stacks}));
    }
}

// The indexed lookup must answer exactly what trying every pattern answers, for each marker, its near variants
// and names that share a marker's ending or beginning.
TEST(Ecosystem, IndexedDetectionAgreesWithTryingEveryPattern)
{
    // Fixed names that are awkward for an index: empty, shorter than a marker, bare endings, a
    // trailing slash, and bytes outside ASCII, one of them not valid UTF-8.
    std::vector<std::string> corpus = {"",
        ".",
        "*",
        "?",
        "a",
        ".tf",
        "tf.json",
        ".tf.json",
        ".json",
        "x.json",
        "gradle",
        "build.gradle.kt",
        "xbuild.gradle",
        "cs",
        ".csproj.",
        "a.xcodeproj/",
        "\xff.tf",
        "a.t\xc3\xa9"};
    for (const auto *list : {&allEcosystemMarkers(), &allUnsupportedStackMarkers()}) {
        for (const std::string &pattern : *list) {
            // Seven names come from each pattern. For "*.tf" they are "X.tf", ".tf", "aX.tf",
            // "X.tfa", ".tf" again, "X.t" and "A.tf"; for "go.mod" they include the near misses
            // "ago.mod", "go.moda", "o.mod", "go.mo" and "Ao.mod".
            std::string literal = pattern;
            std::replace(literal.begin(), literal.end(), '*', 'X');
            // Needs a pattern with some character other than a star; for one made of stars alone
            // the search gives npos and substr throws.
            const std::string core = pattern.substr(pattern.find_first_not_of('*'));
            corpus.push_back(literal);
            corpus.push_back(core);
            corpus.push_back(std::string("a").append(literal));
            corpus.push_back(literal + "a");
            corpus.push_back(literal.substr(1));
            corpus.push_back(literal.substr(0, literal.size() - 1));
            // With a std::string argument the 1 is a start position, not a count, so this swaps
            // the first character for "A".
            corpus.push_back(std::string("A").append(literal, 1));
        }
    }
    for (const std::string &name : corpus) {
        // One name at a time, so a disagreement points at the name that caused it. The check after
        // the loop then runs the whole corpus at once, which exercises merging the hits.
        const std::vector<std::string> one = {name};
        EXPECT_EQ(detectEcosystems(one), detectByLoop(one)) << name;
        EXPECT_EQ(detectUnsupportedStacks(one), stacksByLoop(one)) << name;
        EXPECT_EQ(isMarkerName(name), !detectByLoop(one).empty() || !stacksByLoop(one).empty()) << name;
    }
    EXPECT_EQ(detectEcosystems(corpus), detectByLoop(corpus));
}

TEST(Ecosystem, SourceExtensionOwners)
{
    using enum Ecosystem;
    EXPECT_EQ(sourceExtensionOwners().size(), 40u);

    // An empty owners stands for a null result, that is, an extension nobody owns or a name with
    // no extension.
    struct Case {
        const char *name;
        std::optional<std::vector<Ecosystem>> owners;
    };

    // The extension is what follows the last dot, compared without regard to case: "a.b.py" gives
    // py, "lib.tar.gz" gives gz. A dot in first position starts a hidden name rather than an
    // extension, so ".js" has no owner, but in "..rs" the last dot is the second character and rs
    // counts. The order of owners matters, since vectors are compared: unity comes before dotnet
    // for C#.
    const Case cases[] = {
        {"Program.cs", std::vector{unity, dotnet}},
        {"Main.CS", std::vector{unity, dotnet}},
        {"x.H", std::vector{cpp, apple}},
        {"lib.hxx", std::vector{cpp, apple}},
        {"App.svelte", std::vector{node}},
        {"view.cshtml", std::vector{dotnet}},
        {"build.gradle.kts", std::vector{jvm}},
        {"a.b.py", std::vector{python}},
        {"Foo.\xE2\x84\xAAt", std::vector{jvm}}, // KELVIN SIGN lower-cases to "k"
        {"lib.tar.gz", std::nullopt},
        {"Makefile", std::nullopt},
        {"README", std::nullopt},
        {".bashrc", std::nullopt},
        {".gitignore", std::nullopt},
        {".js", std::nullopt}, // the only dot is the first character
        {"name.", std::nullopt},
        {"x.Ã", std::nullopt},
        {"x.javascriptxxxxxxxxxxxxxxxxx", std::nullopt},
        {"..rs", std::vector{rust}},
        {"x.c", std::vector{cpp, apple}},
    };
    for (const Case &c : cases) {
        const std::vector<Ecosystem> *owners = ecosystemOwners(c.name);
        if (!c.owners) {
            EXPECT_EQ(owners, nullptr) << c.name;
        } else {
            // Stops the test before the null pointer would be dereferenced on the next line.
            ASSERT_NE(owners, nullptr) << c.name;
            EXPECT_EQ(*owners, *c.owners) << c.name;
        }
    }
}
