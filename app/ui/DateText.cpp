/*
 * Turns moments into the phrases and times a window shows. The functions first convert a Date to a
 * local QDateTime and then format its date or time part; the longer forms join the shorter ones
 * with "at". The relative forms compare two such local values: one by calendar date alone, the
 * other by the largest whole unit that fits between the moments, which is then worded for the past
 * or the future. The default locale is asked for at each call, so a change of it shows the next
 * time.
 */
#include "app/ui/DateText.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace quarnel::DateText
{

namespace
{

QDateTime local(Date date)
{
    // Rounding down rather than towards zero keeps moments before 1970 in order: -0.0005 s is -0.5
    // ms and becomes -1, where a plain cast would give 0.
    const double milliseconds = std::floor(date.secondsSince1970() * 1000);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::LocalTime);
}

QString number(qint64 value)
{
    return QLocale().toString(value);
}

enum class Unit {
    minute,
    hour,
    day,
    week,
    month,
    year,
};

// Whole units from `earlier` to `later`, largest unit first, counted on the calendar so that "1 month" is a month
// of the calendar whatever its length and a day keeps its wall-clock time across a daylight-saving change.
std::pair<Unit, qint64> largestUnit(const QDateTime &earlier, const QDateTime &later)
{
    // `earlier` must not be after `later`. The difference of the year numbers can be one too many,
    // so it is taken back when the anniversary has not come yet: 31 December 2022 to 1 January
    // 2023 starts as 1 and ends as 0.
    int years = later.date().year() - earlier.date().year();
    if (years > 0 && earlier.addYears(years) > later)
        --years;
    if (years >= 1)
        return {Unit::year, years};

    const QDateTime afterYears = earlier.addYears(years);
    // The same correction applies to months: 31 January to 1 March gives 2, but two months on is
    // 31 March, so 1 remains.
    int months =
        (later.date().year() - afterYears.date().year()) * 12 + later.date().month() - afterYears.date().month();
    if (months > 0 && afterYears.addMonths(months) > later)
        --months;
    if (months >= 1)
        return {Unit::month, months};

    // Monday 18:00 to Tuesday 09:00 is one date apart but not a whole day, so it falls through to
    // 15 hours.
    qint64 days = earlier.date().daysTo(later.date());
    if (days > 0 && earlier.addDays(days) > later)
        --days;
    if (days >= 7)
        return {Unit::week, days / 7};
    if (days >= 1)
        return {Unit::day, days};

    // Less than one calendar day is left here, but a day on which the clocks go back lasts 25
    // hours, so a count of 24 hours is possible.
    const qint64 seconds = earlier.secsTo(later);
    if (seconds >= 3600)
        return {Unit::hour, seconds / 3600};
    return {Unit::minute, seconds / 60};
}

QString past(Unit unit, qint64 count)
{
    switch (unit) {
    case Unit::minute:
        return count == 1 ? QStringLiteral("1 minute ago") : number(count) + QStringLiteral(" minutes ago");
    case Unit::hour:
        return count == 1 ? QStringLiteral("1 hour ago") : number(count) + QStringLiteral(" hours ago");
    case Unit::day:
        return count == 1 ? QStringLiteral("yesterday") : number(count) + QStringLiteral(" days ago");
    case Unit::week:
        return count == 1 ? QStringLiteral("last week") : number(count) + QStringLiteral(" weeks ago");
    case Unit::month:
        return count == 1 ? QStringLiteral("last month") : number(count) + QStringLiteral(" months ago");
    case Unit::year:
        return count == 1 ? QStringLiteral("last year") : number(count) + QStringLiteral(" years ago");
    }
    return {};
}

QString future(Unit unit, qint64 count)
{
    switch (unit) {
    case Unit::minute:
        return count == 1 ? QStringLiteral("in 1 minute")
                          : QStringLiteral("in ") + number(count) + QStringLiteral(" minutes");
    case Unit::hour:
        return count == 1 ? QStringLiteral("in 1 hour")
                          : QStringLiteral("in ") + number(count) + QStringLiteral(" hours");
    case Unit::day:
        return count == 1 ? QStringLiteral("tomorrow")
                          : QStringLiteral("in ") + number(count) + QStringLiteral(" days");
    case Unit::week:
        return count == 1 ? QStringLiteral("next week")
                          : QStringLiteral("in ") + number(count) + QStringLiteral(" weeks");
    case Unit::month:
        return count == 1 ? QStringLiteral("next month")
                          : QStringLiteral("in ") + number(count) + QStringLiteral(" months");
    case Unit::year:
        return count == 1 ? QStringLiteral("next year")
                          : QStringLiteral("in ") + number(count) + QStringLiteral(" years");
    }
    return {};
}

QString withTime(const QString &day, const QString &time)
{
    return day + QStringLiteral(" at ") + time;
}

} // namespace

QString mediumDate(Date date)
{
    return QLocale().toString(local(date).date(), QStringLiteral("MMM d, yyyy"));
}

QString longDate(Date date)
{
    return QLocale().toString(local(date).date(), QStringLiteral("MMMM d, yyyy"));
}

QString shortTime(Date date)
{
    return QLocale().toString(local(date).time(), QLocale::ShortFormat);
}

QString timeWithSeconds(Date date)
{
    // The locale's long time format, without its time-zone field.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Drops each `t` outside quotes, as a QTime carries no zone; quoted literal text is kept
    // whole. `h:mm:ss AP t` becomes `h:mm:ss AP` once the trailing space is trimmed.
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        kept += c;
    }
    return QLocale().toString(local(date).time(), kept.trimmed());
}

QString longDateShortTime(Date date)
{
    return withTime(longDate(date), shortTime(date));
}

QString longDateTime(Date date)
{
    return withTime(longDate(date), timeWithSeconds(date));
}

QString relativeMediumDateShortTime(Date date, Date now)
{
    // Counts dates, not hours: 23:59 seen two minutes later is already "Yesterday". Negative means
    // before `now`.
    const qint64 days = local(now).date().daysTo(local(date).date());
    QString day;
    if (days == 0)
        day = QStringLiteral("Today");
    else if (days == -1)
        day = QStringLiteral("Yesterday");
    else if (days == 1)
        day = QStringLiteral("Tomorrow");
    else
        day = mediumDate(date);
    return withTime(day, shortTime(date));
}

QString relativeDate(Date date, Date now)
{
    const QDateTime then = local(date);
    const QDateTime present = local(now);
    const bool isFuture = then > present;
    // The earlier moment goes first, as largestUnit requires; the direction is kept only in
    // `isFuture`.
    const auto [unit, count] = isFuture ? largestUnit(present, then) : largestUnit(then, present);
    // Less than 60 seconds in either direction comes back as 0 minutes, which past and future have
    // no wording for.
    if (unit == Unit::minute && count < 1)
        return QStringLiteral("now");
    return isFuture ? future(unit, count) : past(unit, count);
}

} // namespace quarnel::DateText
