#pragma once

#include "core/base/Date.h"

#include <QString>

/// Dates as the windows show them, in the default locale (`QLocale()`) and the local time zone. Functions that
/// speak relative to the present take "now" as an argument, so that a view passes its clock and a test its moment.
namespace quarnel::DateText
{

/// "Mar 5, 2024".
QString mediumDate(Date date);

/// "March 5, 2024" (no weekday).
QString longDate(Date date);

/// The locale's short time: "3:04 PM".
QString shortTime(Date date);

/// The locale's time with seconds but without the time zone: "3:04:05 PM".
QString timeWithSeconds(Date date);

/// "March 5, 2024 at 3:04 PM".
QString longDateShortTime(Date date);

/// "March 5, 2024 at 3:04:05 PM".
QString longDateTime(Date date);

/// The medium date, or "Today", "Yesterday" or "Tomorrow" for those calendar days, then the short time:
/// "Today at 3:04 PM", "Mar 5, 2024 at 3:04 PM".
QString relativeMediumDateShortTime(Date date, Date now);

/// How long ago `date` was, in words with full units, by the largest whole calendar unit between the two moments:
/// under a minute "now"; "1 minute ago", "5 minutes ago", "3 hours ago"; "yesterday" (a whole day, not the calendar
/// day before), "3 days ago"; "last week", "2 weeks ago"; "last month", "4 months ago"; "last year", "2 years ago".
/// Later dates read "in 5 minutes", "in 3 hours", "tomorrow", "in 3 days", "next week", "next month", "next year".
QString relativeDate(Date date, Date now);

} // namespace quarnel::DateText
