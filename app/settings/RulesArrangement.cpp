/*
 * Arranges the ecosystems for the rules list, split into those with a footprint and the others,
 * and narrowed by a search text. For each ecosystem, make first picks the matching categories,
 * drops the ecosystem if there are none, and only then places it in a group. The totals and
 * foundSomething come from the unfiltered input, so searching does not change them.
 */
#include "app/settings/RulesArrangement.h"

#include "app/model/LocalizedText.h"
#include "core/base/ByteFormat.h"
#include "core/rules/RuleCatalog.h"

#include <algorithm>

namespace quarnel
{

QString trimmedRulesQuery(const QString &query)
{
    // Narrows a range from both ends and copies once. Spaces and tabs go, but line breaks count as
    // content and stop the trimming. For a query of blanks only, begin meets end and the result is
    // empty.
    qsizetype begin = 0;
    qsizetype end = query.size();
    const auto isBlank = [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028)
            && c != QChar(0x2029) && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85);
    };
    while (begin < end && isBlank(query[begin]))
        ++begin;
    while (end > begin && isBlank(query[end - 1]))
        --end;
    return query.mid(begin, end - begin);
}

QString RulesArrangement::otherHeader() const
{
    return foundSomething ? QStringLiteral("Not Found in Your Projects") : QStringLiteral("Ecosystems");
}

std::vector<RuleCategory> RulesArrangement::categories(Ecosystem ecosystem)
{
    std::vector<RuleCategory> result;
    for (RuleCategory category : allRuleCategories) {
        // The qualified name is needed because the parameter hides the function ecosystem.
        if (quarnel::ecosystem(category) == ecosystem)
            result.push_back(category);
    }
    return result;
}

bool RulesArrangement::categoryMatches(RuleCategory category, const QString &trimmedQuery)
{
    const QString key = LocalizedText::searchKey(trimmedQuery);
    if (LocalizedText::containsSearchKey(title(category), key)
        || LocalizedText::containsSearchKey(summary(category), key))
        return true;
    return std::ranges::any_of(RuleCatalog::rules(category), [&](const CleanupRule *rule) {
        return LocalizedText::containsSearchKey(rule->artifactPath, key);
    });
}

RulesArrangement RulesArrangement::make(const std::map<RuleCategory, RuleFootprint> &footprints,
    const std::set<RuleCategory> &disabled,
    const QString &query,
    bool onlyFound)
{
    RulesArrangement arrangement;
    arrangement.foundSomething = !footprints.empty();
    arrangement.rulesTotal = static_cast<int>(allRuleCategories.size());
    // Holds only while each disabled entry is also in allRuleCategories: 12 categories with 3
    // disabled give 9 on.
    arrangement.rulesOn = arrangement.rulesTotal - static_cast<int>(disabled.size());
    arrangement.trimmedQuery = trimmedRulesQuery(query);
    const QString &trimmed = arrangement.trimmedQuery;
    const QString key = LocalizedText::searchKey(trimmed);

    std::vector<std::pair<Ecosystem, std::int64_t>> found;
    for (Ecosystem ecosystem : allEcosystems) {
        const std::vector<RuleCategory> all = categories(ecosystem);
        std::vector<RuleCategory> matching;
        // A hit on the ecosystem's name keeps all its categories, even those whose own texts do
        // not match.
        if (trimmed.isEmpty() || LocalizedText::containsSearchKey(displayName(ecosystem), key)) {
            matching = all;
        } else {
            std::ranges::copy_if(all, std::back_inserter(matching), [&](RuleCategory category) {
                return categoryMatches(category, trimmed);
            });
        }
        if (matching.empty())
            continue;
        arrangement.matching.emplace(ecosystem, std::move(matching));

        // Being in the map is what counts as found, so a footprint of 0 bytes qualifies. The sum
        // runs over all categories, not just the matching ones, so a search does not reorder the
        // found group. onlyFound drops the others only if something was found at all; otherwise
        // the list would be empty.
        bool isFound = false;
        std::int64_t bytes = 0;
        for (RuleCategory category : all) {
            if (const auto entry = footprints.find(category); entry != footprints.end()) {
                isFound = true;
                bytes = saturatingAdd(bytes, entry->second.bytes);
            }
        }
        if (isFound)
            found.emplace_back(ecosystem, bytes);
        else if (!(arrangement.foundSomething && onlyFound))
            arrangement.other.push_back(ecosystem);
    }
    // Largest first. Being stable, the sort leaves equal sizes in allEcosystems order: A 5, B 9, C
    // 5 becomes B, A, C.
    std::ranges::stable_sort(found, [](const auto &a, const auto &b) {
        return a.second > b.second;
    });
    for (const auto &[ecosystem, bytes] : found)
        arrangement.found.push_back(ecosystem);
    return arrangement;
}

} // namespace quarnel
