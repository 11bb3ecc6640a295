#pragma once

#include "app/model/Breakdown.h"
#include "core/rules/Ecosystem.h"
#include "core/rules/RuleCategory.h"

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace quarnel
{

/// What the Cleanup Rules pane lists, derived from the last scan's footprints, the disabled categories, the search
/// text and the found-only setting. A pure value: the pane computes it afresh at every refresh.
struct RulesArrangement {
    /// The last scan found an artifact of some category.
    bool foundSomething = false;
    /// Categories not disabled, out of all 18.
    int rulesOn = 0;
    int rulesTotal = 0;
    /// The ecosystems found in the user's projects that match the search, largest footprint first (ties in
    /// ecosystem order).
    std::vector<Ecosystem> found;
    /// The matching ecosystems not found, in ecosystem order; empty when something was found and only found ones
    /// are to be shown.
    std::vector<Ecosystem> other;
    /// The matching categories of every visible ecosystem, in category order.
    std::map<Ecosystem, std::vector<RuleCategory>> matching;
    /// The search text without leading and trailing spaces and tabs.
    QString trimmedQuery;

    /// "Not Found in Your Projects" when something was found, "Ecosystems" otherwise.
    QString otherHeader() const;

    /// A search that leaves no ecosystem at all.
    bool showsNoResults() const { return !trimmedQuery.isEmpty() && matching.empty(); }

    /// Every ecosystem group opens while a search runs.
    bool isSearching() const { return !trimmedQuery.isEmpty(); }

    static RulesArrangement make(const std::map<RuleCategory, RuleFootprint> &footprints,
        const std::set<RuleCategory> &disabled,
        const QString &query,
        bool onlyFound);

    /// The categories of `ecosystem`, in declaration order.
    static std::vector<RuleCategory> categories(Ecosystem ecosystem);

    /// Whether `category` matches the trimmed, non-empty query: its title, its summary or one of its rules' folder
    /// paths contains it, ignoring case and diacritics.
    static bool categoryMatches(RuleCategory category, const QString &trimmedQuery);
};

/// `query` without leading and trailing spaces and tabs (line breaks stay).
QString trimmedRulesQuery(const QString &query);

} // namespace quarnel
