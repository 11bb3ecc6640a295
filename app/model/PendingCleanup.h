#pragma once

#include "core/cleanup/CleanupPlan.h"
#include "core/rules/Project.h"

#include <optional>
#include <string>

namespace quarnel
{

/// A cleanup waiting for the user's confirmation; the confirmation sheet shows it. Identified by `id`.
struct PendingCleanup {
    /// A new UUID string for every request.
    std::string id;
    /// The confirmation sheet's title.
    std::string title;
    /// What will be cleaned, in plan order.
    CleanupPlan plan;
    /// The dry-run setting at the moment of the request; the run uses this value.
    bool dryRun = false;
    /// The project when one whole project is cleaned; absent for a cleanup of the selection.
    std::optional<Project> cleanedProject;

    bool operator==(const PendingCleanup &) const = default;
};

} // namespace quarnel
