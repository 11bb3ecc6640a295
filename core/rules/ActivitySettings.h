#pragma once

#include "core/base/Date.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel
{

/// Which date judges a project's activity.
enum class ActivitySource {
    gitActivity,
    fileModification,
};

inline constexpr std::array<ActivitySource, 2> allActivitySources = {
    ActivitySource::gitActivity,
    ActivitySource::fileModification,
};

std::string_view rawValue(ActivitySource source);

std::optional<ActivitySource> activitySourceFromRaw(std::string_view raw);

/// "Last Git activity" or "Last file change".
std::string_view displayName(ActivitySource source);

/// How recently a project was worked on. Declaration order is the listing order.
enum class ActivityStatus {
    active,
    older,
    inactive,
};

inline constexpr std::array<ActivityStatus, 3> allActivityStatuses = {
    ActivityStatus::active,
    ActivityStatus::older,
    ActivityStatus::inactive,
};

std::string_view rawValue(ActivityStatus status);

std::optional<ActivityStatus> activityStatusFromRaw(std::string_view raw);

/// "Active", "Older" or "Inactive".
std::string_view displayName(ActivityStatus status);

/// The two thresholds in days and the date that counts. Always 1 <= activeDays <= inactiveDays <= 365: the
/// constructor and every setter normalise, so no value breaks it. Defaults: 7, 21, gitActivity.
class ActivitySettings
{
public:
    struct DayRange {
        std::int64_t lowerBound;
        std::int64_t upperBound;
    };

    /// The allowed range of either day count, inclusive.
    static constexpr DayRange dayRange{1, 365};

    ActivitySettings() = default;

    /// Normalises with `activeDays` winning: (30, 10) becomes (30, 30).
    ActivitySettings(std::int64_t activeDays, std::int64_t inactiveDays, ActivitySource source);

    std::int64_t activeDays() const { return m_activeDays; }

    std::int64_t inactiveDays() const { return m_inactiveDays; }

    ActivitySource source() const { return m_source; }

    /// Clamps the value into `dayRange`; `inactiveDays` rises to it when lower.
    void setActiveDays(std::int64_t days);

    /// Clamps the value into `dayRange`; `activeDays` falls to it when higher.
    void setInactiveDays(std::int64_t days);

    void setSource(ActivitySource source) { m_source = source; }

    /// Restores the invariant: the edited count keeps its clamped value and the other one gives way.
    void normalize(bool inactiveDaysEdited);

    /// The status for a date of last activity: none is `inactive`; otherwise the age in fractional days (negative
    /// for a future date) below `activeDays` is `active`, up to and including `inactiveDays` is `older`, beyond
    /// that `inactive`.
    ActivityStatus status(std::optional<Date> lastActivity, Date now) const;

    bool operator==(const ActivitySettings &) const = default;

private:
    std::int64_t m_activeDays = 7;
    std::int64_t m_inactiveDays = 21;
    ActivitySource m_source = ActivitySource::gitActivity;
};

/// Hover help for a status's age range: "Last Git activity less than 7 days ago", "Last Git activity 7–21 days
/// ago", "Last Git activity more than 21 days ago".
std::string rangeDescription(ActivityStatus status, const ActivitySettings &settings);

} // namespace quarnel
