#pragma once

#include "core/rules/Ecosystem.h"

#include <array>
#include <optional>
#include <string_view>

namespace quarnel
{

/// The unit the user switches on and off. The raw value (the case name) is the JSON form and what settings.json
/// stores; the declaration order is the order of every list of categories.
enum class RuleCategory {
    nodeDependencies,
    nodeBuildCaches,
    dotnetBuildOutput,
    dotnetIDEState,
    pythonVirtualEnvs,
    pythonCaches,
    rustBuildOutput,
    appleBuildOutput,
    cocoaPods,
    dartToolState,
    flutterBuildOutput,
    cmakeBuildOutput,
    rubyGems,
    phpDependencies,
    phpCaches,
    jvmBuildOutput,
    jvmToolState,
    unityLibrary,
};

inline constexpr std::array<RuleCategory, 18> allRuleCategories = {
    RuleCategory::nodeDependencies,
    RuleCategory::nodeBuildCaches,
    RuleCategory::dotnetBuildOutput,
    RuleCategory::dotnetIDEState,
    RuleCategory::pythonVirtualEnvs,
    RuleCategory::pythonCaches,
    RuleCategory::rustBuildOutput,
    RuleCategory::appleBuildOutput,
    RuleCategory::cocoaPods,
    RuleCategory::dartToolState,
    RuleCategory::flutterBuildOutput,
    RuleCategory::cmakeBuildOutput,
    RuleCategory::rubyGems,
    RuleCategory::phpDependencies,
    RuleCategory::phpCaches,
    RuleCategory::jvmBuildOutput,
    RuleCategory::jvmToolState,
    RuleCategory::unityLibrary,
};

std::string_view rawValue(RuleCategory category);

/// Only an exact raw value constructs a category ("cocoaPods"; not "cocoapods" or "cocoaPods ").
std::optional<RuleCategory> ruleCategoryFromRaw(std::string_view raw);

/// "Node dependencies", ".NET build output", …
std::string_view title(RuleCategory category);

/// One sentence describing what the category cleans.
std::string_view summary(RuleCategory category);

/// The owning ecosystem: a fixed table, not derived from the rules.
Ecosystem ecosystem(RuleCategory category);

/// What cleaning costs: only a rebuild (`safe`), or a reinstall or full reimport (`regenerableHeavy`).
enum class Confidence {
    safe,
    regenerableHeavy,
};

inline constexpr std::array<Confidence, 2> allConfidences = {Confidence::safe, Confidence::regenerableHeavy};

std::string_view rawValue(Confidence confidence);

std::optional<Confidence> confidenceFromRaw(std::string_view raw);

/// "Safe" or "Needs reinstall".
std::string_view displayName(Confidence confidence);

} // namespace quarnel
