/*
 * Tells from the names in a folder which ecosystems and unsupported stacks it belongs to, and from
 * a file name's extension which ecosystems own it. Two tables hold the texts and marker patterns,
 * one row per enumerator. On first use their patterns are sorted into one `MarkerIndex`, which
 * turns a name into a bit mask; the detect functions combine the masks of all names and unpack the
 * result into sets. The tables and the index are function-local statics, built once and then only
 * read.
 */
#include "core/rules/Ecosystem.h"

#include "core/base/NamePattern.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quarnel
{

namespace
{

// A row carries no enumerator: its position in the table is what ties it to one.
struct EcosystemRow {
    std::string_view raw;
    std::string_view display;
    std::vector<std::string> markers;
};

// Rows are fetched by the enumerator's number, so their order must be that of the enum. The array
// size is fixed: an extra row does not compile, while a forgotten one leaves an empty row at the
// end.
const std::array<EcosystemRow, 11> &ecosystemRows()
{
    static const std::array<EcosystemRow, 11> rows = {{
        {"dotnet", ".NET", {"*.sln", "*.slnx", "*.csproj", "*.fsproj", "*.vbproj"}},
        {"node", "Node", {"package.json"}},
        {"python", "Python", {"pyproject.toml", "requirements.txt", "setup.py", "setup.cfg", "Pipfile"}},
        {"rust", "Rust", {"Cargo.toml"}},
        {"apple", "Xcode/Swift", {"*.xcodeproj", "*.xcworkspace", "Package.swift", "Podfile"}},
        {"dart", "Dart/Flutter", {"pubspec.yaml"}},
        {"cpp", "C/C++", {"CMakeLists.txt"}},
        {"ruby", "Ruby", {"Gemfile", "*.gemspec"}},
        {"php", "PHP", {"composer.json"}},
        {"jvm",
            "Java/Kotlin",
            {"pom.xml", "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"}},
        {"unity", "Unity", {"ProjectSettings"}},
    }};
    return rows;
}

// Indexed by `UnsupportedStack` in the same way, so row order matters here too.
const std::array<EcosystemRow, 5> &stackRows()
{
    static const std::array<EcosystemRow, 5> rows = {{
        {"elixir", "Elixir", {"mix.exs"}},
        {"go", "Go", {"go.mod", "go.work"}},
        {"godot", "Godot", {"project.godot"}},
        {"haskell", "Haskell", {"stack.yaml", "cabal.project", "*.cabal"}},
        {"terraform", "Terraform", {"*.tf", "*.tf.json"}},
    }};
    return rows;
}

using Bits = std::uint32_t;

// Ecosystems take bits 0…10, stacks bits 16…20.
constexpr int stackBitOffset = 16;

// The enumerator numbered 3 gives 1 << 3 = 8.
Bits bitOf(Ecosystem ecosystem)
{
    return Bits{1} << static_cast<int>(ecosystem);
}

// The stack numbered 2 gives 1 << 18 = 262144. The offset keeps both enums apart in one mask, with
// room for 16 values each; a seventeenth ecosystem would share a bit with the first stack.
Bits bitOf(UnsupportedStack stack)
{
    return Bits{1} << (stackBitOffset + static_cast<int>(stack));
}

/// Every marker pattern of both tables, answering for one name which cases it marks without trying the patterns
/// one by one: exact names by hash lookup; "*literal" patterns by looking up the name's tails that begin with a
/// byte some literal begins with and have a length some literal has; only other globs (none today) are tried in
/// turn.
class MarkerIndex
{
public:
    // Reads the patterns through `markers`, so a marker added to a table needs no change here. A
    // pattern listed for several cases collects the bits of all of them.
    MarkerIndex()
    {
        for (Ecosystem ecosystem : allEcosystems) {
            for (const std::string &pattern : markers(ecosystem))
                add(NamePattern(pattern), bitOf(ecosystem));
        }
        for (UnsupportedStack stack : allUnsupportedStacks) {
            for (const std::string &pattern : markers(stack))
                add(NamePattern(pattern), bitOf(stack));
        }
    }

    Bits marks(std::string_view name) const
    {
        Bits bits = m_everything;
        if (auto found = m_exact.find(name); found != m_exact.end())
            bits |= found->second;
        // Only tails as long as some literal can match, and only those starting with a byte some literal starts with.
        const size_t first = name.size() > m_longestSuffix ? name.size() - m_longestSuffix : 0;
        for (size_t i = first; i < name.size(); ++i) {
            const size_t tailLength = name.size() - i;
            // For "main.tf.json" the tails ".tf.json" and ".json" both pass this filter, the
            // second because ".slnx" also has 5 bytes; the lookup below then finds only the first.
            // `tailLength` never exceeds `m_longestSuffix`, at most 63, so the shift stays within
            // the 64-bit mask.
            if (!m_suffixFirstBytes.test(static_cast<unsigned char>(name[i])) || !(m_suffixLengths >> tailLength & 1))
                continue;
            // The loop goes on after a hit, because a shorter tail may match another pattern and
            // add its bits.
            if (auto found = m_suffixes.find(name.substr(i)); found != m_suffixes.end())
                bits |= found->second;
        }
        for (const auto &[pattern, patternBits] : m_globs) {
            if (pattern.matches(name))
                bits |= patternBits;
        }
        return bits;
    }

private:
    // Suffix lengths are kept as bits of one 64-bit mask.
    static constexpr size_t maximumSuffixLength = 63;

    // Files a pattern under the cheapest structure that can answer for it. The cases that return
    // are complete; whatever leaves the switch is kept for one-by-one matching.
    void add(NamePattern pattern, Bits bits)
    {
        switch (pattern.form()) {
        case NamePattern::Form::exact:
            m_exact[pattern.literal()] |= bits;
            return;
        case NamePattern::Form::suffix:
            // An empty literal matches each name and has no first byte to register, so its bits
            // become the starting value in `marks`.
            if (pattern.literal().empty()) {
                m_everything |= bits;
                return;
            }
            // A longer literal would need a shift of 64 or more, which is undefined; it goes to
            // `m_globs` instead.
            if (pattern.literal().size() <= maximumSuffixLength) {
                m_suffixes[pattern.literal()] |= bits;
                m_longestSuffix = std::max(m_longestSuffix, pattern.literal().size());
                m_suffixFirstBytes.set(static_cast<unsigned char>(pattern.literal().front()));
                m_suffixLengths |= std::uint64_t{1} << pattern.literal().size();
                return;
            }
            break;
        case NamePattern::Form::glob:
            break;
        }
        m_globs.emplace_back(std::move(pattern), bits);
    }

    StringMap<Bits> m_exact;
    StringMap<Bits> m_suffixes;
    // Bytes with which at least one suffix literal begins.
    std::bitset<256> m_suffixFirstBytes;
    // Bit n is set when some suffix literal is n bytes long: ".sln" sets bit 4.
    std::uint64_t m_suffixLengths = 0;
    size_t m_longestSuffix = 0;
    // Bits that apply to whatever name is asked about.
    Bits m_everything = 0;
    std::vector<std::pair<NamePattern, Bits>> m_globs;
};

const MarkerIndex &markerIndex()
{
    // Built on the first call. Its constructor calls the table functions, which build their own
    // statics on demand, so no initialisation order between source files matters.
    static const MarkerIndex index;
    return index;
}

// A template so that spans of strings and of string views share one loop. No names give a mask of
// 0, and so empty sets.
template <typename Names>
Bits marksOf(const Names &names)
{
    const MarkerIndex &index = markerIndex();
    Bits bits = 0;
    for (const auto &name : names)
        bits |= index.marks(name);
    return bits;
}

// Tests the ecosystem bits only, so a mask that also holds stack bits can be passed as it is.
std::set<Ecosystem> ecosystemsIn(Bits bits)
{
    std::set<Ecosystem> result;
    for (Ecosystem ecosystem : allEcosystems) {
        if (bits & bitOf(ecosystem))
            result.insert(ecosystem);
    }
    return result;
}

std::set<UnsupportedStack> stacksIn(Bits bits)
{
    std::set<UnsupportedStack> result;
    for (UnsupportedStack stack : allUnsupportedStacks) {
        if (bits & bitOf(stack))
            result.insert(stack);
    }
    return result;
}

// Keeps table order and does not remove a pattern that stands in two rows.
template <typename Row, size_t N>
std::vector<std::string> joinedMarkers(const std::array<Row, N> &rows)
{
    std::vector<std::string> all;
    for (const Row &row : rows)
        all.insert(all.end(), row.markers.begin(), row.markers.end());
    return all;
}

} // namespace

const StringMap<std::vector<Ecosystem>> &sourceExtensionOwners()
{
    // Keys are lower case and have no dot, the form in which `ecosystemOwners` looks them up; an
    // entry written otherwise would never be found. The owners keep the order given here, so "cs"
    // lists unity before dotnet.
    static const StringMap<std::vector<Ecosystem>> table = [] {
        using enum Ecosystem;
        const std::pair<std::vector<std::string>, std::vector<Ecosystem>> groups[] = {
            {{"cs"}, {unity, dotnet}},
            {{"fs", "vb", "xaml", "razor", "cshtml"}, {dotnet}},
            {{"js", "jsx", "mjs", "cjs", "ts", "tsx", "mts", "cts", "vue", "svelte"}, {node}},
            {{"py", "pyi"}, {python}},
            {{"rs"}, {rust}},
            {{"swift", "m", "mm"}, {apple}},
            {{"dart"}, {dart}},
            {{"c", "h", "cc", "cpp", "cxx", "hpp", "hh", "hxx"}, {cpp, apple}},
            {{"rb", "erb", "rake"}, {ruby}},
            {{"php"}, {php}},
            {{"java", "kt", "kts", "scala", "groovy"}, {jvm}},
        };
        StringMap<std::vector<Ecosystem>> built;
        for (const auto &[extensions, owners] : groups) {
            for (const std::string &extension : extensions) {
                // `emplace` keeps the first entry and reports false for a repeat, which would
                // silently drop the second group's owners. Aborting shows the mistake the first
                // time the table is used.
                if (!built.emplace(extension, owners).second) {
                    std::fprintf(stderr, "quarnel: extension %s listed twice\n", extension.c_str());
                    std::abort();
                }
            }
        }
        return built;
    }();
    return table;
}

std::string_view rawValue(Ecosystem ecosystem)
{
    // The index is not checked, here and in the lookups below, so the argument must be a real
    // enumerator. Text from outside goes through `ecosystemFromRaw` first.
    return ecosystemRows()[static_cast<size_t>(ecosystem)].raw;
}

std::string_view rawValue(UnsupportedStack stack)
{
    return stackRows()[static_cast<size_t>(stack)].raw;
}

std::optional<Ecosystem> ecosystemFromRaw(std::string_view raw)
{
    for (Ecosystem ecosystem : allEcosystems) {
        if (rawValue(ecosystem) == raw)
            return ecosystem;
    }
    return std::nullopt;
}

std::optional<UnsupportedStack> unsupportedStackFromRaw(std::string_view raw)
{
    for (UnsupportedStack stack : allUnsupportedStacks) {
        if (rawValue(stack) == raw)
            return stack;
    }
    return std::nullopt;
}

std::string_view displayName(Ecosystem ecosystem)
{
    return ecosystemRows()[static_cast<size_t>(ecosystem)].display;
}

std::string_view displayName(UnsupportedStack stack)
{
    return stackRows()[static_cast<size_t>(stack)].display;
}

const std::vector<std::string> &markers(Ecosystem ecosystem)
{
    return ecosystemRows()[static_cast<size_t>(ecosystem)].markers;
}

const std::vector<std::string> &markers(UnsupportedStack stack)
{
    return stackRows()[static_cast<size_t>(stack)].markers;
}

const std::vector<std::string> &allEcosystemMarkers()
{
    static const std::vector<std::string> all = joinedMarkers(ecosystemRows());
    return all;
}

const std::vector<std::string> &allUnsupportedStackMarkers()
{
    static const std::vector<std::string> all = joinedMarkers(stackRows());
    return all;
}

std::set<Ecosystem> detectEcosystems(std::span<const std::string> entryNames)
{
    return ecosystemsIn(marksOf(entryNames));
}

std::set<Ecosystem> detectEcosystems(std::span<const std::string_view> entryNames)
{
    return ecosystemsIn(marksOf(entryNames));
}

std::set<UnsupportedStack> detectUnsupportedStacks(std::span<const std::string> entryNames)
{
    return stacksIn(marksOf(entryNames));
}

std::set<UnsupportedStack> detectUnsupportedStacks(std::span<const std::string_view> entryNames)
{
    return stacksIn(marksOf(entryNames));
}

MarkerDetection detectMarkers(std::span<const std::string> entryNames)
{
    // One pass over the names fills both sets; calling the two detect functions would match every
    // name twice.
    const Bits bits = marksOf(entryNames);
    return MarkerDetection{ecosystemsIn(bits), stacksIn(bits)};
}

MarkerDetection detectMarkers(std::span<const std::string_view> entryNames)
{
    const Bits bits = marksOf(entryNames);
    return MarkerDetection{ecosystemsIn(bits), stacksIn(bits)};
}

bool isMarkerName(std::string_view name)
{
    // True for the markers of ecosystems and of unsupported stacks alike.
    return markerIndex().marks(name) != 0;
}

// The result points into the static table: it stays valid while the program runs and must not be
// freed. "Main.CPP" is looked up as "cpp" and gives cpp and apple.
const std::vector<Ecosystem> *ecosystemOwners(std::string_view fileName)
{
    // Only the last dot counts, and a name whose only dot comes first, such as ".php", has no
    // extension.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return nullptr;
    const std::string_view extension = fileName.substr(dot + 1);

    // Every extension in the table is short ASCII, so only a lower-cased extension that is all ASCII can be found.
    // The one non-ASCII character whose lower-case mapping is ASCII is the Kelvin sign (U+212A → "k").
    char lowered[16];
    size_t length = 0;
    for (size_t i = 0; i < extension.size(); ++i) {
        // Tested before each write, so a 17th character ends the search instead of overrunning the
        // buffer.
        if (length == sizeof lowered)
            return nullptr;
        const auto byte = static_cast<unsigned char>(extension[i]);
        if (byte < 0x80) {
            lowered[length++] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
        } else if (extension.substr(i, 3) == "\xE2\x84\xAA") {
            lowered[length++] = 'k';
            // The sign takes three bytes; the loop's own increment skips the third.
            i += 2;
        } else {
            return nullptr;
        }
    }
    // A name ending in a dot, such as "main.", arrives here with nothing to look up.
    if (length == 0)
        return nullptr;
    const auto &table = sourceExtensionOwners();
    // The buffer has no terminating NUL, so the length is passed along.
    auto found = table.find(std::string_view(lowered, length));
    if (found == table.end())
        return nullptr;
    return &found->second;
}

} // namespace quarnel
