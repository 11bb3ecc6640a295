/*
 * Sorts a project into one of three statuses by comparing the age of its last activity with two
 * day counts, and supplies the stored and displayed texts for sources and statuses. The
 * constructor and the day setters store what they are given and then call `normalize`, which
 * brings both counts into range and order. `status` and `rangeDescription` rely on that order and
 * check nothing themselves.
 */
#include "core/rules/ActivitySettings.h"

#include <algorithm>

namespace quarnel
{

namespace
{

std::int64_t clampDays(std::int64_t days)
{
    return std::clamp(days, ActivitySettings::dayRange.lowerBound, ActivitySettings::dayRange.upperBound);
}

std::string days(std::int64_t count)
{
    return count == 1 ? "1 day" : std::to_string(count) + " days";
}

} // namespace

std::string_view rawValue(ActivitySource source)
{
    return source == ActivitySource::gitActivity ? "gitActivity" : "fileModification";
}

std::optional<ActivitySource> activitySourceFromRaw(std::string_view raw)
{
    // Searches through `rawValue`, so the spellings stand in one place only. The match is exact,
    // including case.
    for (ActivitySource source : allActivitySources) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

std::string_view displayName(ActivitySource source)
{
    return source == ActivitySource::gitActivity ? "Last Git activity" : "Last file change";
}

std::string_view rawValue(ActivityStatus status)
{
    switch (status) {
    case ActivityStatus::active:
        return "active";
    case ActivityStatus::older:
        return "older";
    case ActivityStatus::inactive:
        return "inactive";
    }
    // Reached only by a value that is none of the enumerators.
    return "inactive";
}

std::optional<ActivityStatus> activityStatusFromRaw(std::string_view raw)
{
    for (ActivityStatus status : allActivityStatuses) {
        if (rawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}

std::string_view displayName(ActivityStatus status)
{
    switch (status) {
    case ActivityStatus::active:
        return "Active";
    case ActivityStatus::older:
        return "Older";
    case ActivityStatus::inactive:
        return "Inactive";
    }
    return "Inactive";
}

ActivitySettings::ActivitySettings(std::int64_t activeDays, std::int64_t inactiveDays, ActivitySource source)
    : m_activeDays(activeDays)
    , m_inactiveDays(inactiveDays)
    , m_source(source)
{
    normalize(false);
}

void ActivitySettings::setActiveDays(std::int64_t days)
{
    m_activeDays = days;
    normalize(false);
}

void ActivitySettings::setInactiveDays(std::int64_t days)
{
    m_inactiveDays = days;
    normalize(true);
}

void ActivitySettings::normalize(bool inactiveDaysEdited)
{
    // Both counts are clamped before they are compared, since the constructor may bring two
    // unchecked values. From (7, 21), setting the inactive count to 5 gives (5, 5); setting the
    // active count to 400 gives (365, 365).
    if (inactiveDaysEdited) {
        m_inactiveDays = clampDays(m_inactiveDays);
        m_activeDays = std::min(clampDays(m_activeDays), m_inactiveDays);
    } else {
        m_activeDays = clampDays(m_activeDays);
        m_inactiveDays = std::max(clampDays(m_inactiveDays), m_activeDays);
    }
}

ActivityStatus ActivitySettings::status(std::optional<Date> lastActivity, Date now) const
{
    if (!lastActivity)
        return ActivityStatus::inactive;
    // Seconds to days, keeping the fraction. With 7 and 21, an age of 6.9 is active, 7.0 and 21.0
    // are older, and 21.1 is inactive. With both counts at 7, only an age of exactly 7.0 is older.
    const double age = now.secondsSince(*lastActivity) / 86400.0;
    if (age < static_cast<double>(m_activeDays))
        return ActivityStatus::active;
    if (age <= static_cast<double>(m_inactiveDays))
        return ActivityStatus::older;
    return ActivityStatus::inactive;
}

std::string rangeDescription(ActivityStatus status, const ActivitySettings &settings)
{
    const std::string source(displayName(settings.source()));
    const std::int64_t a = settings.activeDays();
    const std::int64_t b = settings.inactiveDays();
    // In a range only the second count carries the unit. It is then above the first, so at least
    // 2, and reads "days"; equal counts of 1 give "1 day ago".
    switch (status) {
    case ActivityStatus::active:
        return source + " less than " + days(a) + " ago";
    case ActivityStatus::older:
        // "7–21 days ago" with an en dash; a single count when both thresholds are equal.
        return source + " " + (a != b ? std::to_string(a) + "\u2013" : std::string()) + days(b) + " ago";
    case ActivityStatus::inactive:
        return source + " more than " + days(b) + " ago";
    }
    return {};
}

} // namespace quarnel
