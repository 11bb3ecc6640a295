#pragma once

#include "core/cleanup/CleanupPlan.h"
#include "core/cleanup/SafetyGuard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel
{

/// What happened to one planned item. Identified by `item.artifact.path`.
struct CleanupOutcome {
    /// One of four cases; only the fields of its own case are set.
    struct Status {
        enum class Kind {
            trashed, // moved to the Trash
            skipped, // the safety guard refused it; nothing was moved
            failed, // the move failed, or something else than the scanned folder, or a mount, reached the Trash
            wouldTrash, // dry run: every check passed, nothing was moved
        };

        Kind kind = Kind::wouldTrash;
        /// `trashed`: the item's absolute path in the Trash; absent when it is not known.
        std::optional<std::string> trashPath;
        /// `skipped`: the guard's answer.
        std::optional<SafetyViolation> violation;
        /// `failed`: the user text.
        std::string message;

        bool operator==(const Status &) const = default;

        static Status trashed(std::optional<std::string> trashPath)
        {
            return Status{Kind::trashed, std::move(trashPath), std::nullopt, {}};
        }

        static Status skipped(SafetyViolation violation) { return Status{Kind::skipped, std::nullopt, violation, {}}; }

        static Status failed(std::string message)
        {
            return Status{Kind::failed, std::nullopt, std::nullopt, std::move(message)};
        }

        static Status wouldTrash() { return Status{}; }
    };

    CleanupItem item;
    Status status;
    /// For an item that reached the Trash (`trashed`, or `failed` because something else than the scanned folder
    /// reached it or it holds a mount there) whose log line could not be written: the error's description. The item is
    /// in the Trash all the same, but missing from the History.
    std::optional<std::string> logError;
    /// Only for a `trashed` item: its place in the Trash was not confirmed (no path was told, or nothing is there).
    bool unconfirmed = false;

    bool operator==(const CleanupOutcome &) const = default;
};

/// The result of one cleanup run: one outcome per planned item, in plan order. A plain value, safe to hand from
/// the worker thread to the GUI thread.
struct CleanupReport {
    bool dryRun = false;
    std::vector<CleanupOutcome> outcomes;

    bool operator==(const CleanupReport &) const = default;

    /// `trashed` and `wouldTrash` outcomes, in outcome order.
    std::vector<CleanupOutcome> succeeded() const;

    /// `skipped` and `failed` outcomes.
    std::vector<CleanupOutcome> problems() const;

    /// Outcomes with a `logError`.
    std::vector<CleanupOutcome> logFailures() const;

    /// Outcomes marked `unconfirmed`.
    std::vector<CleanupOutcome> unconfirmedOutcomes() const;

    /// The reclaimable bytes of the succeeded items (unsized ones count 0); in a dry run what would have been
    /// reclaimed. A plain sum: the values are allocation sizes of folders on one disk.
    std::int64_t reclaimedBytes() const;
};

} // namespace quarnel
