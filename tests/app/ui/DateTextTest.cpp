/*
 * Pins the wording DateText gives to moments: relative phrases on both sides of each threshold,
 * calendar forms, and the effect of time zone and default locale. Moments are built from local
 * wall-clock fields by localDate, and "now" is passed in explicitly, so no result depends on the
 * running clock. Two tests change process-wide state, the TZ variable and the default QLocale, so
 * the order of steps inside them matters. The literal expectations outside the German test assume
 * a US English default locale.
 */
#include "app/ui/DateText.h"

#include "tests/app/ui/KitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <time.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Fields are read as wall-clock time in the process's current zone, so a zone change must come
// before the call. Results are whole seconds; fractions such as 59.9 s come from addingSeconds.
Date localDate(int year, int month, int day, int hour, int minute, int second = 0)
{
    const QDateTime moment(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    return Date::fromSecondsSince1970(static_cast<double>(moment.toSecsSinceEpoch()));
}

constexpr double minute = 60;
constexpr double hour = 3600;
// A fixed 24 hours, which differs from a calendar day when the clocks change in between.
constexpr double day = 86400;

// A time zone for the scope, for the cases where the zone is the point.
class ScopedTimeZone
{
public:
    // The member is initialised before the constructor body runs, so tzset reads the new TZ value.
    explicit ScopedTimeZone(const char *zone)
        : m_variable("TZ", std::string(zone))
    {
        tzset();
    }

    ~ScopedTimeZone() { tzset(); }

private:
    ScopedEnv m_variable;
};

} // namespace

TEST(DateText, RelativeDatesAtEveryBoundary)
{
    const Date now = localDate(2024, 6, 15, 12, 0);

    // Rows sit in pairs around a threshold and show that counts round down: 119 s is still "1
    // minute ago". Crossing midnight is not enough for "yesterday", as 23:00 the evening before
    // stays "13 hours ago". One second short of a month is 30 days and some hours, so it falls
    // back to 30 / 7 = 4 whole weeks.
    const struct {
        const char *name;
        Date date;
        const char *text;
    } cases[] = {
        {"the same moment", now, "now"},
        {"59 s ago", now.addingSeconds(-59), "now"},
        {"59.9 s ago", now.addingSeconds(-59.9), "now"},
        {"1 min ago", now.addingSeconds(-minute), "1 minute ago"},
        {"1 min 59 s ago", now.addingSeconds(-2 * minute + 1), "1 minute ago"},
        {"2 min ago", now.addingSeconds(-2 * minute), "2 minutes ago"},
        {"59 min 59 s ago", now.addingSeconds(-hour + 1), "59 minutes ago"},
        {"1 h ago", now.addingSeconds(-hour), "1 hour ago"},
        {"2 h ago", now.addingSeconds(-2 * hour), "2 hours ago"},
        {"23 h 59 min ago", now.addingSeconds(-day + minute), "23 hours ago"},
        {"yesterday evening, 13 h ago", localDate(2024, 6, 14, 23, 0), "13 hours ago"},
        {"24 h ago", now.addingSeconds(-day), "yesterday"},
        {"47 h 59 min ago", now.addingSeconds(-2 * day + minute), "yesterday"},
        {"48 h ago", now.addingSeconds(-2 * day), "2 days ago"},
        {"6 days 23 h ago", now.addingSeconds(-7 * day + hour), "6 days ago"},
        {"7 days ago", now.addingSeconds(-7 * day), "last week"},
        {"13 days ago", now.addingSeconds(-13 * day), "last week"},
        {"14 days ago", now.addingSeconds(-14 * day), "2 weeks ago"},
        {"a second short of a month", localDate(2024, 5, 15, 12, 0, 1), "4 weeks ago"},
        {"a calendar month", localDate(2024, 5, 15, 12, 0), "last month"},
        {"two calendar months", localDate(2024, 4, 15, 12, 0), "2 months ago"},
        {"a second short of a year", localDate(2023, 6, 15, 12, 0, 1), "11 months ago"},
        {"a calendar year", localDate(2023, 6, 15, 12, 0), "last year"},
        {"two years", localDate(2022, 6, 15, 12, 0), "2 years ago"},
        {"long ago", localDate(2001, 1, 1, 0, 0), "23 years ago"},
        {"in 30 s", now.addingSeconds(30), "now"},
        {"in 1 min", now.addingSeconds(minute), "in 1 minute"},
        {"in 5 min", now.addingSeconds(5 * minute), "in 5 minutes"},
        {"in 1 h", now.addingSeconds(hour), "in 1 hour"},
        {"in 3 h", now.addingSeconds(3 * hour), "in 3 hours"},
        {"in 24 h", now.addingSeconds(day), "tomorrow"},
        {"in 3 days", now.addingSeconds(3 * day), "in 3 days"},
        {"in 7 days", now.addingSeconds(7 * day), "next week"},
        {"in 21 days", now.addingSeconds(21 * day), "in 3 weeks"},
        {"in a month", localDate(2024, 7, 15, 12, 0), "next month"},
        {"in 2 months", localDate(2024, 8, 15, 12, 0), "in 2 months"},
        {"in a year", localDate(2025, 6, 15, 12, 0), "next year"},
        {"in 2 years", localDate(2026, 6, 15, 12, 0), "in 2 years"},
    };

    for (const auto &c : cases) {
        // All rows share one assertion, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateText::relativeDate(c.date, now).toStdString(), c.text);
    }
    // Months and years count on the calendar, the end of a month standing for a later day that it lacks.
    EXPECT_EQ(
        DateText::relativeDate(localDate(2024, 1, 31, 9, 0), localDate(2024, 2, 29, 9, 0)).toStdString(), "last month");
    // 2024 is a leap year, so February has a 29th and the month is not complete on the 28th. The
    // 28 days elapsed read as exactly 4 weeks.
    EXPECT_EQ(DateText::relativeDate(localDate(2024, 1, 31, 9, 0), localDate(2024, 2, 28, 9, 0)).toStdString(),
        "4 weeks ago");
    // February 2025 has no 29th, so the 28th stands for it and completes the year.
    EXPECT_EQ(
        DateText::relativeDate(localDate(2024, 2, 29, 9, 0), localDate(2025, 2, 28, 9, 0)).toStdString(), "last year");
}

TEST(DateText, ADayIsACalendarDayAcrossADaylightSavingChange)
{
    // Without the zone's data the 23-hour day below could not be reproduced, so the test skips
    // before touching TZ.
    if (!QTimeZone(QByteArrayLiteral("Europe/Berlin")).isValid())
        GTEST_SKIP() << "no time zone data for Europe/Berlin";
    ScopedTimeZone berlin("Europe/Berlin");
    // Clocks went forward at 02:00 on 2024-03-31: noon to noon is 23 hours, and still one day.
    const Date before = localDate(2024, 3, 30, 12, 0);
    const Date after = localDate(2024, 3, 31, 12, 0);
    // Confirms that the zone took effect; without the lost hour the next check would prove
    // nothing.
    ASSERT_DOUBLE_EQ(after.secondsSince(before), 23 * hour);
    EXPECT_EQ(DateText::relativeDate(before, after).toStdString(), "yesterday");
    // 22 hours before noon is 13:00 on the day before, an hour short of a full calendar day, so
    // hours are still counted.
    EXPECT_EQ(DateText::relativeDate(after.addingSeconds(-22 * hour), after).toStdString(), "22 hours ago");
}

TEST(DateText, CalendarFormsInTheDefaultLocale)
{
    const Date date = localDate(2024, 3, 5, 15, 4, 9);
    EXPECT_EQ(DateText::mediumDate(date).toStdString(), "Mar 5, 2024");
    EXPECT_EQ(DateText::longDate(date).toStdString(), "March 5, 2024");
    const QTime time(15, 4, 9);
    // The expected text comes from QLocale, so the comparison does not depend on which space
    // character precedes PM.
    const QString shortTime = QLocale().toString(time, QLocale::ShortFormat);
    EXPECT_EQ(DateText::shortTime(date), shortTime);
    EXPECT_TRUE(shortTime.startsWith(QStringLiteral("3:04"))) << shortTime.toStdString();
    EXPECT_FALSE(shortTime.contains(QStringLiteral("09")));
    const QString withSeconds = DateText::timeWithSeconds(date);
    EXPECT_TRUE(withSeconds.startsWith(QStringLiteral("3:04:09"))) << withSeconds.toStdString();
    EXPECT_TRUE(withSeconds.endsWith(QStringLiteral("PM"))) << "no time zone after it: " << withSeconds.toStdString();
    EXPECT_EQ(DateText::longDateShortTime(date), QStringLiteral("March 5, 2024 at ") + shortTime);
    EXPECT_EQ(DateText::longDateTime(date), QStringLiteral("March 5, 2024 at ") + withSeconds);

    // Just under nine and a half hours have passed, yet the text is "Yesterday": this form
    // compares calendar dates, unlike relativeDate, which would count hours.
    const Date now = localDate(2024, 3, 6, 0, 30);
    EXPECT_EQ(DateText::relativeMediumDateShortTime(date, now), QStringLiteral("Yesterday at ") + shortTime);
    EXPECT_EQ(DateText::relativeMediumDateShortTime(date, localDate(2024, 3, 5, 23, 59)),
        QStringLiteral("Today at ") + shortTime);
    EXPECT_EQ(DateText::relativeMediumDateShortTime(date, localDate(2024, 3, 4, 8, 0)),
        QStringLiteral("Tomorrow at ") + shortTime);
    // Two days apart there is no day word, and the medium date takes its place.
    EXPECT_EQ(DateText::relativeMediumDateShortTime(date, localDate(2024, 3, 7, 8, 0)),
        QStringLiteral("Mar 5, 2024 at ") + shortTime);
}

TEST(DateText, MonthNamesAndNumbersFollowTheDefaultLocale)
{
    // The default locale is process-wide. Both texts are made while German is in force, and US
    // English is set again before they are compared.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const Date date = localDate(2024, 3, 5, 15, 4);
    const std::string longDate = DateText::longDate(date).toStdString();
    // From the year 1000 to 2024 gives 1024 full years, a count long enough to need a group
    // separator.
    const std::string ago = DateText::relativeDate(localDate(1000, 1, 1, 0, 0), date).toStdString();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(longDate, "März 5, 2024");
    EXPECT_EQ(ago, "1.024 years ago") << "counts are grouped in the locale; the words stay English";
}
