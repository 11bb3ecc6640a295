#pragma once

#include "core/base/StringHash.h"

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel
{

/// A family of development tools whose projects can be cleaned. The declaration order is the sort order (`<`
/// compares positions) and the default display order; the raw value (the JSON form) is the case name.
enum class Ecosystem {
    dotnet,
    node,
    python,
    rust,
    apple,
    dart,
    cpp,
    ruby,
    php,
    jvm,
    unity,
};

/// A family that is recognised by its markers but has no cleanup rules. Declaration order is the sort order.
enum class UnsupportedStack {
    elixir,
    go,
    godot,
    haskell,
    terraform,
};

/// Every case, in declaration order.
inline constexpr std::array<Ecosystem, 11> allEcosystems = {
    Ecosystem::dotnet,
    Ecosystem::node,
    Ecosystem::python,
    Ecosystem::rust,
    Ecosystem::apple,
    Ecosystem::dart,
    Ecosystem::cpp,
    Ecosystem::ruby,
    Ecosystem::php,
    Ecosystem::jvm,
    Ecosystem::unity,
};

inline constexpr std::array<UnsupportedStack, 5> allUnsupportedStacks = {
    UnsupportedStack::elixir,
    UnsupportedStack::go,
    UnsupportedStack::godot,
    UnsupportedStack::haskell,
    UnsupportedStack::terraform,
};

std::string_view rawValue(Ecosystem ecosystem);

std::string_view rawValue(UnsupportedStack stack);

/// Only an exact raw value constructs a case ("rust"; not "Rust", "rust " or "csharp").
std::optional<Ecosystem> ecosystemFromRaw(std::string_view raw);

std::optional<UnsupportedStack> unsupportedStackFromRaw(std::string_view raw);

/// ".NET", "Node", "Xcode/Swift", …: shown in badges, filters, legends and the inspector.
std::string_view displayName(Ecosystem ecosystem);

std::string_view displayName(UnsupportedStack stack);

/// The marker patterns of one case, in table order. A pattern with "*" or "?" is a glob, any other must equal
/// the entry name exactly; files and folders mark alike.
const std::vector<std::string> &markers(Ecosystem ecosystem);

const std::vector<std::string> &markers(UnsupportedStack stack);

/// All 27 ecosystem marker patterns, the cases' lists joined in declaration order.
const std::vector<std::string> &allEcosystemMarkers();

/// All 9 stack marker patterns, joined in declaration order.
const std::vector<std::string> &allUnsupportedStackMarkers();

/// The ecosystems that at least one of a folder's entry names marks. Names compare as bytes, case-sensitively.
/// Cost: a hash lookup per name plus one per "." in it; no pattern is tried one by one. Any thread.
std::set<Ecosystem> detectEcosystems(std::span<const std::string> entryNames);

std::set<Ecosystem> detectEcosystems(std::span<const std::string_view> entryNames);

/// The same for the unsupported stacks.
std::set<UnsupportedStack> detectUnsupportedStacks(std::span<const std::string> entryNames);

std::set<UnsupportedStack> detectUnsupportedStacks(std::span<const std::string_view> entryNames);

/// Both detections in one pass over the names, for callers that need both (discovery, once per folder).
struct MarkerDetection {
    std::set<Ecosystem> ecosystems;
    std::set<UnsupportedStack> stacks;

    bool operator==(const MarkerDetection &) const = default;
};

MarkerDetection detectMarkers(std::span<const std::string> entryNames);

MarkerDetection detectMarkers(std::span<const std::string_view> entryNames);

/// True when the name matches any ecosystem or stack marker pattern (a protected name). Same cost as detection.
bool isMarkerName(std::string_view name);

/// Lower-case extension (no dot) → the ecosystems owning source files of it, in order of preference. 40 entries.
const StringMap<std::vector<Ecosystem>> &sourceExtensionOwners();

/// The owners of a file name's extension: the text after the last ".", lower-cased. Absent (nullptr) when the
/// name has no ".", when its only "." is the first character (".gitignore"), when it ends in ".", or when the
/// extension is not in the table. The list lives as long as the program. No allocation; any thread.
const std::vector<Ecosystem> *ecosystemOwners(std::string_view fileName);

} // namespace quarnel
