#pragma once

#include "core/base/StringHash.h"
#include "core/rules/CleanupRule.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The fixed table of the 43 cleanup rules and its indexes. Every table is built once, on first use from any
/// thread, and read without locking afterwards; pointers into it stay valid for the whole run.
namespace quarnel::RuleCatalog
{

/// The 43 rules in table order. The order matters: rules sharing a leading name are tried in it ("build": Xcode,
/// Flutter, CMake, Gradle; "target": Rust before Maven).
const std::vector<CleanupRule> &all();

/// id → rule.
const StringMap<const CleanupRule *> &rulesByID();

/// The rule with that id, or nullptr.
const CleanupRule *rule(std::string_view id);

/// The rules of one category, in table order.
std::vector<const CleanupRule *> rules(RuleCategory category);

/// First component of `artifactPath` → the rules whose path begins with it, in table order (37 keys; "build",
/// "target", "vendor" and ".nx" hold several).
const StringMap<std::vector<const CleanupRule *>> &rulesByLeadingName();

/// The rules whose `artifactPath` begins with the folder name `name`, in table order; empty for any other name.
/// One hash lookup, no allocation.
std::span<const CleanupRule *const> rulesWithLeadingName(std::string_view name);

/// A CMake build-tree rule for the build folder `folderName` (the five CMake rules are made by it).
CleanupRule cmakeRule(std::string id, std::string folderName);

/// The jvm markers without "pom.xml": the markers of the Gradle and Kotlin tool-state rules.
const std::vector<std::string> &gradleMarkers();

} // namespace quarnel::RuleCatalog
