/*
 * Fixes the texts that ByteFormat::string gives for byte counts, and the clamping of saturatingAdd
 * and saturatingSum to the 64-bit range. The formatting tables sit on the values where rounding
 * changes the unit or drops the fraction. The sum tests hold saturatingSum to the result of adding
 * one value after another with saturatingAdd, so the order of the values matters once a limit is
 * hit.
 */
#include "core/base/ByteFormat.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace quarnel;

TEST(ByteFormat, FileStyleTexts)
{
    // Units step by 1000, and the unit is settled after rounding: 999,499 stays at 999 KB, but
    // 999,500 would round to 1000 KB and so becomes 1 MB. Likewise 999,950,000 would be 1000.0 MB
    // and becomes 1 GB. KB shows no decimals, MB one and GB up to two, without trailing zeros.
    struct {
        std::int64_t bytes;
        const char *text;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {1'500'000, "1.5 MB"},
        {999'950'000, "1 GB"},
        {1'234'567'890, "1.23 GB"},
        {2'000'000'000, "2 GB"},
        {1'010'000'000, "1.01 GB"},
        {5'500'000'000'000, "5.5 TB"},
        {3'000'000'000'000'000, "3 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {-1, "-1 byte"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };

    // The lowest value has no positive counterpart in 64 bits, so a plain negation before
    // formatting would overflow.
    for (const auto &c : cases)
        EXPECT_EQ(ByteFormat::string(c.bytes), c.text) << c.bytes;
}

TEST(SaturatingSum, StopsAtTheLargestValue)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    auto identity = [](std::int64_t v) {
        return v;
    };
    EXPECT_EQ(saturatingSum(std::vector<std::int64_t>{}, identity), 0);
    EXPECT_EQ(saturatingSum(std::vector<std::int64_t>{1, 2, 3}, identity), 6);
    // The first value is 7 below the maximum, so adding 100 would overflow by 93.
    EXPECT_EQ(saturatingSum(std::vector<std::int64_t>{9223372036854775800, 100}, identity), max);
    EXPECT_EQ(saturatingSum(std::vector<std::int64_t>{9223372036854775800, 100, 5}, identity), max);
    EXPECT_EQ(saturatingSum(std::vector<std::int64_t>{max, 0}, identity), max);

    struct Item {
        std::int64_t bytes;
    };

    std::vector<Item> items = {{10}, {20}};
    EXPECT_EQ(saturatingSum(items,
                  [](const Item &item) {
                      return item.bytes;
                  }),
        30);
}

TEST(SaturatingSum, SaturatesLikeSaturatingAddInBothDirections)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    auto identity = [](std::int64_t v) {
        return v;
    };

    struct Case {
        std::vector<std::int64_t> values;
        std::int64_t sum;
    };

    // Clamping happens at each step, not on the final total: min, -1, 10 stays at min and then
    // rises to min + 10, while the exact sum would be min + 9.
    const Case cases[] = {
        {{min, -1}, min},
        {{-9223372036854775800, -100, -5}, min},
        {{min, -1, 10}, min + 10}, // from the lowest value, as saturatingAdd goes on
        {{max, 1, -10}, max - 10},
        {{min, max}, -1},
    };
    for (const Case &c : cases) {
        std::int64_t folded = 0;
        for (std::int64_t v : c.values)
            folded = saturatingAdd(folded, v);
        EXPECT_EQ(folded, c.sum) << ::testing::PrintToString(c.values);
        EXPECT_EQ(saturatingSum(c.values, identity), c.sum) << ::testing::PrintToString(c.values);
    }
}

TEST(ByteFormat, DecimalSeparatorReplacesThePointAfterTrimming)
{
    EXPECT_EQ(ByteFormat::string(1'500'000, ","), "1,5 MB");
    // A whole number loses its separator together with its zeros, so no "2," is left behind.
    EXPECT_EQ(ByteFormat::string(2'000'000'000, ","), "2 GB");
    EXPECT_EQ(ByteFormat::string(2'000'000, ","), "2 MB");
    EXPECT_EQ(ByteFormat::string(1'230'000'000, ","), "1,23 GB");
    EXPECT_EQ(ByteFormat::string(1'500, ","), "2 KB");
    // The process starts in the C locale, whose separator is ".".
    EXPECT_EQ(ByteFormat::string(1'500'000), "1.5 MB");
}

TEST(SaturatingAdd, StopsAtTheEndsOfTheRange)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(saturatingAdd(40, 2), 42);
    EXPECT_EQ(saturatingAdd(max - 1, 1), max);
    EXPECT_EQ(saturatingAdd(max, 1), max);
    // Reaching the maximum is not a lasting state; a negative value still brings the result down.
    EXPECT_EQ(saturatingAdd(max, -1), max - 1);
    EXPECT_EQ(saturatingAdd(min, -1), min);
}
