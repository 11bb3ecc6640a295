#pragma once

#include "core/cleanup/CleanupReport.h"
#include "core/rules/Project.h"

#include <optional>
#include <string>

namespace quarnel
{

/// A cleanup whose result is shown; the result sheet shows it. Identified by `id`.
struct FinishedCleanup {
    /// A new UUID string for every completion.
    std::string id;
    /// One outcome per plan item, in plan order.
    CleanupReport report;
    /// Copied from the pending cleanup.
    std::optional<Project> cleanedProject;

    bool operator==(const FinishedCleanup &) const = default;
};

} // namespace quarnel
