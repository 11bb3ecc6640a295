/*
 * Filters the outcomes of a run into lists and adds up the bytes of those that succeeded. The
 * lists are fresh copies in outcome order, and the list of successes and the byte total share one
 * test, so they cannot disagree.
 */
#include "core/cleanup/CleanupReport.h"

namespace quarnel
{

namespace
{

template <typename Predicate>
std::vector<CleanupOutcome> outcomesWhere(const std::vector<CleanupOutcome> &outcomes, Predicate predicate)
{
    std::vector<CleanupOutcome> result;
    for (const CleanupOutcome &outcome : outcomes) {
        if (predicate(outcome))
            result.push_back(outcome);
    }
    return result;
}

bool hasSucceeded(const CleanupOutcome &outcome)
{
    using Kind = CleanupOutcome::Status::Kind;
    return outcome.status.kind == Kind::trashed || outcome.status.kind == Kind::wouldTrash;
}

} // namespace

std::vector<CleanupOutcome> CleanupReport::succeeded() const
{
    return outcomesWhere(outcomes, hasSucceeded);
}

std::vector<CleanupOutcome> CleanupReport::problems() const
{
    return outcomesWhere(outcomes, [](const CleanupOutcome &outcome) {
        using Kind = CleanupOutcome::Status::Kind;
        return outcome.status.kind == Kind::skipped || outcome.status.kind == Kind::failed;
    });
}

// Overlaps the other lists: an item in the Trash without its log line is also in `succeeded()` or
// `problems()`, so list sizes must not be added up.
std::vector<CleanupOutcome> CleanupReport::logFailures() const
{
    return outcomesWhere(outcomes, [](const CleanupOutcome &outcome) {
        return outcome.logError.has_value();
    });
}

std::vector<CleanupOutcome> CleanupReport::unconfirmedOutcomes() const
{
    return outcomesWhere(outcomes, [](const CleanupOutcome &outcome) {
        return outcome.unconfirmed;
    });
}

std::int64_t CleanupReport::reclaimedBytes() const
{
    std::int64_t total = 0;
    for (const CleanupOutcome &outcome : outcomes) {
        // A failed item adds nothing: 300 bytes trashed and 200 failed give 300.
        if (hasSucceeded(outcome))
            total += outcome.item.artifact.reclaimableBytes();
    }
    return total;
}

} // namespace quarnel
