/*
 * Derives the figures and lists about a discovered project from its stored fields; nothing here
 * changes a project or remembers a result. Category-filtered queries go through `isEligible`,
 * which asks `Artifact::rule()` and so depends on the slot that `RuleSlot::of` made. The ecosystem
 * lists form a second chain: `minorEcosystems` subtracts `significantEcosystems`, which builds on
 * `ecosystemShares`.
 */
#include "core/rules/Project.h"

#include "core/base/PathUtil.h"
#include "core/rules/RuleCatalog.h"

#include <algorithm>
#include <cassert>

namespace quarnel
{

// The index is the pointer's distance from the table's start, so a pointer to the fourth rule
// gives 3. A copy of a rule kept outside the table gets an empty slot, even when its id matches.
RuleSlot RuleSlot::of(const CleanupRule *rule)
{
    const std::vector<CleanupRule> &table = RuleCatalog::all();
    if (rule == nullptr || rule < table.data() || rule >= table.data() + table.size())
        return {};
    return RuleSlot{static_cast<std::uint16_t>(rule - table.data())};
}

RuleSlot RuleSlot::of(std::string_view ruleID)
{
    return of(RuleCatalog::rule(ruleID));
}

const CleanupRule *Artifact::rule() const
{
    // Every breakdown asks this for each artifact: comparing the id's characters here (a heap buffer seldom in the
    // cache) was most of their time.
    const std::vector<CleanupRule> &table = RuleCatalog::all();
    // An empty slot holds 0xffff, which fails this bound as long as the catalog is smaller than
    // that, and so falls through to the lookup by id.
    if (ruleSlot.index < table.size()) {
        // Compiled out under NDEBUG: a slot left over from an earlier id would then silently
        // select that earlier rule.
        assert(table[ruleSlot.index].id == ruleID);
        return &table[ruleSlot.index];
    }
    return RuleCatalog::rule(ruleID);
}

std::string Project::name() const
{
    return PathUtil::lastComponent(path);
}

std::vector<Ecosystem> Project::sortedEcosystems() const
{
    return {ecosystems.begin(), ecosystems.end()};
}

bool Project::isFullySized() const
{
    return std::ranges::all_of(artifacts, [](const Artifact &artifact) {
        return artifact.size.has_value();
    });
}

std::vector<Artifact> Project::artifactsIn(const std::set<RuleCategory> &categories) const
{
    std::vector<Artifact> result;
    for (const Artifact &artifact : artifacts) {
        if (isEligible(artifact, categories))
            result.push_back(artifact);
    }
    return result;
}

// Applies the same filter as `artifactsIn` but sums in place, which avoids copying artifacts and
// their strings.
std::int64_t Project::reclaimableBytes(const std::set<RuleCategory> &categories) const
{
    std::int64_t sum = 0;
    for (const Artifact &artifact : artifacts) {
        if (isEligible(artifact, categories))
            sum += artifact.reclaimableBytes();
    }
    return sum;
}

std::int64_t Project::sharedBytes(const std::set<RuleCategory> &categories) const
{
    std::int64_t sum = 0;
    for (const Artifact &artifact : artifacts) {
        if (isEligible(artifact, categories))
            sum += artifact.sharedBytes();
    }
    return sum;
}

// No rule is consulted, so an artifact with an unknown rule counts here although no category sum
// includes it.
std::int64_t Project::artifactBytes() const
{
    std::int64_t sum = 0;
    for (const Artifact &artifact : artifacts)
        sum += artifact.reclaimableBytes() + artifact.sharedBytes();
    return sum;
}

std::int64_t Project::totalBytes() const
{
    return sourceBytes + artifactBytes();
}

std::optional<Date> Project::lastActivity(ActivitySource source) const
{
    if (source == ActivitySource::gitActivity && lastGitActivity)
        return lastGitActivity;
    return lastModified;
}

ActivityStatus Project::activityStatus(const ActivitySettings &settings, Date now) const
{
    return settings.status(lastActivity(settings.source()), now);
}

std::optional<std::vector<std::pair<Ecosystem, double>>> Project::ecosystemShares() const
{
    if (!sourceBytesByEcosystem)
        return std::nullopt;
    // An ecosystem without an entry in the split counts 0 and still appears in the result, with
    // share 0.
    const auto bytesOf = [&](Ecosystem ecosystem) -> std::int64_t {
        auto found = sourceBytesByEcosystem->find(ecosystem);
        return found == sourceBytesByEcosystem->end() ? 0 : found->second;
    };
    std::int64_t total = 0;
    for (Ecosystem ecosystem : ecosystems)
        total += bytesOf(ecosystem);
    // Prevents a division by zero, and also guarantees that a present result has at least one
    // element. With 300 bytes for node and 100 for rust the total is 400 and the shares are 0.75
    // and 0.25.
    if (total <= 0)
        return std::nullopt;

    std::vector<std::pair<Ecosystem, double>> shares;
    for (Ecosystem ecosystem : ecosystems)
        shares.emplace_back(ecosystem, static_cast<double>(bytesOf(ecosystem)) / static_cast<double>(total));
    // `ecosystems` iterates in declaration order, so a stable sort keeps that order among equal shares.
    std::ranges::stable_sort(shares, [](const auto &a, const auto &b) {
        return a.second > b.second;
    });
    return shares;
}

std::vector<Ecosystem> Project::significantEcosystems(double threshold) const
{
    const auto shares = ecosystemShares();
    if (threshold <= 0 || !shares)
        return sortedEcosystems();

    // An ecosystem that owns an artifact's rule stays significant however small its share is.
    std::set<Ecosystem> kept;
    for (const Artifact &artifact : artifacts) {
        if (const CleanupRule *rule = artifact.rule())
            kept.insert(rule->ecosystem());
    }
    // `front()` is the largest share, and exists because present shares are never empty. With
    // shares 0.75 and 0.25, a threshold of 0.9 still keeps the first.
    kept.insert(shares->front().first);
    for (const auto &[ecosystem, share] : *shares) {
        if (share >= threshold)
            kept.insert(ecosystem);
    }

    std::vector<Ecosystem> result;
    // Walking `ecosystems` instead of `kept` drops a rule's ecosystem that the project itself does
    // not list.
    for (Ecosystem ecosystem : ecosystems) {
        if (kept.contains(ecosystem))
            result.push_back(ecosystem);
    }
    return result;
}

// Empty when `threshold` <= 0 or the shares are absent, since every ecosystem is then significant.
std::vector<Ecosystem> Project::minorEcosystems(double threshold) const
{
    const std::vector<Ecosystem> significant = significantEcosystems(threshold);
    std::vector<Ecosystem> result;
    for (Ecosystem ecosystem : ecosystems) {
        if (std::ranges::find(significant, ecosystem) == significant.end())
            result.push_back(ecosystem);
    }
    return result;
}

bool isEligible(const Artifact &artifact, const std::set<RuleCategory> &enabled)
{
    const CleanupRule *rule = artifact.rule();
    return rule && enabled.contains(rule->category);
}

bool hasEligibleArtifact(const Project &project, const std::set<RuleCategory> &enabled)
{
    return std::ranges::any_of(project.artifacts, [&](const Artifact &artifact) {
        return isEligible(artifact, enabled);
    });
}

} // namespace quarnel
