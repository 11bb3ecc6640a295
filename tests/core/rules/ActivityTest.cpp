/*
 * Checks the two day limits that sort a project into active, older or inactive, together with
 * their texts and their JSON form. Setters, constructor and decoder are held to the same rule, 1
 * <= activeDays <= inactiveDays <= 365, and bring integers outside it into line instead of
 * rejecting them. The status and the descriptions are then derived from limits that already obey
 * this rule. The decoder reports an error only for input whose shape or number type does not fit.
 */
#include "core/rules/ActivitySettings.h"
#include "core/rules/ActivitySettingsJson.h"

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

std::pair<std::int64_t, std::int64_t> days(const ActivitySettings &settings)
{
    return {settings.activeDays(), settings.inactiveDays()};
}

using Days = std::pair<std::int64_t, std::int64_t>;

} // namespace

// The edited value is first brought into 1 to 365; the other one moves only if the order would
// break. From the defaults 7 and 21, setting active to 30 lifts inactive to 30, and setting
// inactive to 5 lowers active to 5. Equal values are allowed, so active 21 leaves inactive alone.
TEST(ActivitySettings, SettersKeepTheEditedValueAndMoveTheOther)
{
    const ActivitySettings defaults;
    EXPECT_EQ(days(defaults), Days(7, 21));
    EXPECT_EQ(defaults.source(), ActivitySource::gitActivity);

    struct Case {
        bool editInactive;
        std::int64_t value;
        Days expected;
    };

    const Case cases[] = {
        {false, 30, {30, 30}},
        {true, 5, {5, 5}},
        {false, 0, {1, 21}},
        {false, -9, {1, 21}},
        {false, 400, {365, 365}},
        {true, 400, {7, 365}},
        {true, 0, {1, 1}},
        {false, std::numeric_limits<std::int64_t>::max(), {365, 365}},
        {true, std::numeric_limits<std::int64_t>::min(), {1, 1}},
        {false, 21, {21, 21}},
        {true, 8, {7, 8}},
    };
    for (const Case &c : cases) {
        // Each case starts from the defaults, so the expected pairs do not depend on the order of
        // the table.
        ActivitySettings settings;
        if (c.editInactive)
            settings.setInactiveDays(c.value);
        else
            settings.setActiveDays(c.value);
        EXPECT_EQ(days(settings), c.expected) << c.editInactive << " " << c.value;
        EXPECT_EQ(settings.source(), ActivitySource::gitActivity);
    }

    // In the constructor the active limit wins: 30 and 10 become 30 and 30, as if active had been
    // edited last.
    EXPECT_EQ(days(ActivitySettings(30, 10, ActivitySource::fileModification)), Days(30, 30));
    EXPECT_EQ(days(ActivitySettings(0, 1000, ActivitySource::gitActivity)), Days(1, 365));

    ActivitySettings settings;
    settings.setSource(ActivitySource::fileModification);
    EXPECT_EQ(days(settings), Days(7, 21));
    // The days are still the defaults here, so the inequality shows that the source takes part in
    // the comparison.
    EXPECT_NE(settings, ActivitySettings());
}

// Both limits belong to "older": an age of exactly 7 or exactly 21 days is older, 6.99 is still
// active and 21.001 is inactive. A missing date counts as inactive.
TEST(ActivitySettings, StatusBoundaries)
{
    const ActivitySettings settings;
    const Date now = Date::fromSecondsSince1970(1'700'000'000);
    const auto ageInDays = [&](double age) {
        return std::optional<Date>(now.addingSeconds(-age * 86400.0));
    };
    EXPECT_EQ(settings.status(std::nullopt, now), ActivityStatus::inactive);
    EXPECT_EQ(settings.status(ageInDays(0), now), ActivityStatus::active);
    EXPECT_EQ(settings.status(ageInDays(6.99), now), ActivityStatus::active);
    EXPECT_EQ(settings.status(ageInDays(7.0), now), ActivityStatus::older);
    EXPECT_EQ(settings.status(ageInDays(21.0), now), ActivityStatus::older);
    EXPECT_EQ(settings.status(ageInDays(21.001), now), ActivityStatus::inactive);
    // A date one hour in the future gives a negative age, which is below the active limit.
    EXPECT_EQ(settings.status(now.addingSeconds(3600), now), ActivityStatus::active);
}

TEST(ActivitySettings, RangeDescriptions)
{
    const ActivitySettings defaults;
    EXPECT_EQ(rangeDescription(ActivityStatus::active, defaults), "Last Git activity less than 7 days ago");
    EXPECT_EQ(rangeDescription(ActivityStatus::older, defaults), "Last Git activity 7\u201321 days ago");
    EXPECT_EQ(rangeDescription(ActivityStatus::inactive, defaults), "Last Git activity more than 21 days ago");

    // When both limits are equal the range shrinks to a single number, and "day" is singular for
    // 1. A range of 1 to 2 takes the plural.
    const ActivitySettings ones(1, 1, ActivitySource::fileModification);
    EXPECT_EQ(rangeDescription(ActivityStatus::active, ones), "Last file change less than 1 day ago");
    EXPECT_EQ(rangeDescription(ActivityStatus::older, ones), "Last file change 1 day ago");
    EXPECT_EQ(rangeDescription(ActivityStatus::inactive, ones), "Last file change more than 1 day ago");

    EXPECT_EQ(rangeDescription(ActivityStatus::older, ActivitySettings(5, 5, ActivitySource::gitActivity)),
        "Last Git activity 5 days ago");
    EXPECT_EQ(rangeDescription(ActivityStatus::older, ActivitySettings(1, 2, ActivitySource::gitActivity)),
        "Last Git activity 1\u20132 days ago");
}

TEST(ActivitySettings, JsonDecoding)
{
    struct Case {
        const char *json;
        std::optional<Days> days;
        // Cases that leave this out expect the default source, including those whose JSON names an
        // unknown source or gives it the wrong type.
        ActivitySource source = ActivitySource::gitActivity;
    };

    // Missing and null members fall back to the defaults. The source is lenient, so "weekly" or 5
    // also gives the default, while a day count of the wrong type fails the whole decoding. 14.0
    // passes because it is a whole number, 7.5 does not. 9000000000000 fits into 64 bits and is
    // cut to 365, but 9223372036854775808 is one more than the largest signed value and is an
    // error.
    const Case cases[] = {
        {R"({})", Days{7, 21}},
        {R"({"activeDays": 30, "inactiveDays": 10})", Days{30, 30}},
        {R"({"activeDays": 3, "inactiveDays": 9, "source": "fileModification"})",
            Days{3, 9},
            ActivitySource::fileModification},
        {R"({"activeDays": 3, "source": "weekly"})", Days{3, 21}},
        {R"({"source": 5})", Days{7, 21}},
        {R"({"source": null, "activeDays": null, "inactiveDays": null})", Days{7, 21}},
        {R"({"activeDays": 14.0})", Days{14, 21}},
        {R"({"activeDays": 9000000000000})", Days{365, 365}},
        {R"({"activeDays": -5, "inactiveDays": 0})", Days{1, 1}},
        {R"({"activeDays": "7"})", std::nullopt},
        {R"({"inactiveDays": true})", std::nullopt},
        {R"({"activeDays": 7.5})", std::nullopt},
        {R"({"activeDays": 1e30})", std::nullopt},
        {R"({"activeDays": 9223372036854775808})", std::nullopt},
        {R"([])", std::nullopt},
        {R"("gitActivity")", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto json = JsonRead::parse(c.json);
        // The text must parse in each case, so that a failure further down comes from the decoder
        // and not from the JSON syntax.
        ASSERT_TRUE(json) << c.json;
        const auto decoded = decodeActivitySettings(*json);
        // A failed decoding must carry a message. The loop then moves on, because there is no
        // value to look at.
        if (!c.days) {
            EXPECT_FALSE(decoded) << c.json;
            EXPECT_FALSE(decoded.error.empty());
            continue;
        }
        ASSERT_TRUE(decoded) << c.json << ": " << decoded.error;
        EXPECT_EQ(days(*decoded.value), *c.days) << c.json;
        EXPECT_EQ(decoded.value->source(), c.source) << c.json;
    }
}

TEST(ActivitySettings, JsonRoundTrip)
{
    // The three values differ from the defaults 7, 21 and gitActivity, so a member lost on the way
    // would come back as its default and be noticed.
    const ActivitySettings settings(3, 40, ActivitySource::fileModification);
    const Json json = toJson(settings);
    EXPECT_EQ(json, Json::parse(R"({"activeDays": 3, "inactiveDays": 40, "source": "fileModification"})"));
    const auto decoded = decodeActivitySettings(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded.value, settings);
}

// Raw values are matched exactly, including case, and are separate from the display names:
// "active" is accepted, "Active" is not. The last two checks pin the ends of the status list, with
// active first and inactive last.
TEST(ActivityStatus, RawValuesAndTexts)
{
    EXPECT_EQ(rawValue(ActivityStatus::older), "older");
    EXPECT_EQ(displayName(ActivityStatus::inactive), "Inactive");
    EXPECT_EQ(activityStatusFromRaw("active"), ActivityStatus::active);
    EXPECT_FALSE(activityStatusFromRaw("Active"));
    EXPECT_EQ(activitySourceFromRaw("fileModification"), ActivitySource::fileModification);
    EXPECT_FALSE(activitySourceFromRaw("filemodification"));
    EXPECT_EQ(displayName(ActivitySource::gitActivity), "Last Git activity");
    EXPECT_EQ(displayName(ActivitySource::fileModification), "Last file change");
    EXPECT_EQ(allActivityStatuses.front(), ActivityStatus::active);
    EXPECT_EQ(allActivityStatuses.back(), ActivityStatus::inactive);
}
