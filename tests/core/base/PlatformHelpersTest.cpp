/*
 * Tests small helpers that stand between the program and the platform: environment folders and
 * cores, error texts, UUIDs, dates, Base64, UTF-8 and name patterns. Most tests walk a table of
 * inputs and expected results, with the refused inputs beside the accepted ones. The environment
 * tests change HOME and XDG_DATA_HOME through ScopedEnv, and the core count test narrows the
 * affinity of a thread made for it.
 */
#include "core/base/Base64.h"
#include "core/base/Date.h"
#include "core/base/Environment.h"
#include "core/base/ErrorText.h"
#include "core/base/NamePattern.h"
#include "core/base/Utf8.h"
#include "core/base/Uuid.h"
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <pwd.h>
#include <regex>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

TEST(Environment, HomeComesFromHomeWhenAbsolute)
{
    {
        ScopedEnv home("HOME", "/home/someone/");
        EXPECT_EQ(Environment::homeDirectory(), "/home/someone");
    }
    // The user database is the expected fallback when HOME has no value, is relative or is empty.
    const passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    for (std::optional<std::string> value :
        {std::optional<std::string>(), std::optional<std::string>("relative"), std::optional<std::string>("")}) {
        ScopedEnv home("HOME", value);
        EXPECT_EQ(Environment::homeDirectory(), entry->pw_dir);
    }
}

TEST(Environment, DataHomeFollowsXdg)
{
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(Environment::dataHome(), "/home/u/.local/share");
    }
    {
        // A relative value is treated as if none were set, so the result falls back to the folder
        // below HOME. HOME is fixed above to make that answer predictable.
        ScopedEnv data("XDG_DATA_HOME", "not/absolute");
        EXPECT_EQ(Environment::dataHome(), "/home/u/.local/share");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/");
        EXPECT_EQ(Environment::dataHome(), "/data");
    }
}

// The cores counted are those the thread may run on, as taskset narrows them, not all the machine's.
TEST(Environment, AvailableCoresFollowTheAffinity)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(Environment::availableCores(), static_cast<std::size_t>(CPU_COUNT(&all)));

    // CPU 0 may be outside the allowed set, and asking for a CPU that is not allowed would fail.
    // The search ends because a running thread has at least one CPU.
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    std::size_t narrowed = 0;
    // With 0 as its first argument sched_setaffinity changes the calling thread alone, so a thread
    // of its own keeps later tests on their full set. Joining it at once makes narrowed ready to
    // read; if the call fails, it stays 0 and the check below fails.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            narrowed = Environment::availableCores();
    }).join();
    EXPECT_EQ(narrowed, 1u);
}

TEST(ErrorText, DescribesErrno)
{
    EXPECT_EQ(errorDescription(EACCES), "Permission denied");
    EXPECT_EQ(errorDescription(ENOENT), "No such file or directory");
    EXPECT_FALSE(errorDescription(99999).empty());

    // what() of this error also holds the "write /x" prefix. The expected text is that of the
    // error code alone, whereas an exception without a code gives its what() unchanged.
    EXPECT_EQ(
        errorDescription(std::system_error(ENOSPC, std::generic_category(), "write /x")), "No space left on device");
    EXPECT_EQ(errorDescription(std::runtime_error("the index is damaged")), "the index is damaged");
}

TEST(Uuid, UpperCaseVersionFourAndUnique)
{
    // The third group starts with 4 for the version, and the fourth with 8, 9, A or B for the
    // variant bits.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = makeUUIDString();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    // The set drops repeats, so a size of 200 means that no two were equal.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Date, ISO8601FormatsWholeSecondsInUTC)
{
    // Fractions are rounded down, not towards zero: -0.5 belongs to the second before 1970. A
    // value past the last four-digit year is held at the end of 9999.
    struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {0.999, "1970-01-01T00:00:00Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {978307200, "2001-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1798761599, "2026-12-31T23:59:59Z"},
        {1e20, "9999-12-31T23:59:59Z"},
    };

    for (const auto &c : cases) {
        EXPECT_EQ(formatISO8601(Date::fromSecondsSince1970(c.seconds)), c.text) << c.seconds;
        if (c.seconds == static_cast<long long>(c.seconds) && c.seconds < 1e12) {
            EXPECT_EQ(parseISO8601(c.text), Date::fromSecondsSince1970(c.seconds)) << c.text;
        }
    }
}

TEST(Date, ISO8601ParsingIsStrict)
{
    // Each text departs in one way from the one accepted form, for instance by a fraction, an
    // offset, a missing zero, small letters or a day the calendar lacks, such as February 29 in
    // 2023.
    for (const char *bad : {"2024-01-01T00:00:00",
             "2024-01-01T00:00:00.5Z",
             "2024-01-01T00:00:00+00:00",
             "2024-01-01 00:00:00Z",
             "2024-02-30T00:00:00Z",
             "2023-02-29T00:00:00Z",
             "2024-13-01T00:00:00Z",
             "2024-01-01T24:00:00Z",
             "2024-01-01T00:60:00Z",
             "0000-01-01T00:00:00Z",
             " 2024-01-01T00:00:00Z",
             "2024-1-01T00:00:00Z",
             "",
             "2024-01-01t00:00:00z",
             "+024-01-01T00:00:00Z"})
        EXPECT_FALSE(parseISO8601(bad)) << bad;
    EXPECT_TRUE(parseISO8601("2024-02-29T12:34:56Z"));
}

// Reference seconds count from 2001-01-01, which is 978,307,200 s after 1970. The exact round trip
// at the end rules out storing the 1970 value: adding 978,307,200 to 1e-300 and taking it away
// again would leave 0.
TEST(Date, ReferenceSeconds)
{
    EXPECT_EQ(Date::fromReferenceSeconds(0).secondsSince1970(), 978307200);
    EXPECT_DOUBLE_EQ(Date::fromSecondsSince1970(978307260.5).referenceSeconds(), 60.5);
    EXPECT_GT(Date::now().secondsSince1970(), 1.7e9);
    // Stored dates survive a round trip bit for bit.
    for (double stored : {123456789.123456789, -0.1, 1e-300, 8.5e8 + 1.0 / 3})
        EXPECT_EQ(Date::fromReferenceSeconds(stored).referenceSeconds(), stored);
}

TEST(Date, InjectedClockOrTheSystemClock)
{
    const Date fixed = Date::fromReferenceSeconds(42);
    const std::function<Date()> injected = Date::clockOrReal([fixed] {
        return fixed;
    });
    EXPECT_EQ(injected(), fixed);

    const Date before = Date::now();
    // An empty function selects the system clock. The result must still be callable, and its
    // reading has to fall between the two taken around it.
    const std::function<Date()> real = Date::clockOrReal({});
    ASSERT_TRUE(real);
    const Date read = real();
    EXPECT_GE(read, before);
    EXPECT_LE(read, Date::now());
}

TEST(Base64, StandardPaddedForm)
{
    // One byte left over gives two characters and "==", two give three and "=". The strings with a
    // length given hold bytes such as NUL that must not end them, and the last two rows produce
    // "/" and "+".
    struct {
        std::string bytes;
        const char *text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
        {std::string("\xfb\xef", 2), "++8="},
    };

    for (const auto &c : cases) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;
    }
    // Padding must be present and stand at the end; spaces, other characters and the URL alphabet
    // with "-" and "_" are refused.
    for (const char *bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v!A==", "Zm 9", "-_8="}) {
        EXPECT_FALSE(Base64::decode(bad)) << bad;
    }
}

TEST(Utf8, StrictValidation)
{
    // The refused rows cover a sequence cut short, overlong forms such as C0 AF for a slash, the
    // surrogate ED A0 80, a value just above U+10FFFF, the byte FF and a lone continuation byte.
    // F4 8F BF BF is U+10FFFF itself, the last valid one.
    struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"caf\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true},
        {"\xc3", false},
        {"\xc0\xaf", false},
        {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"\xff", false},
        {"a\x80", false},
        {std::string("a\0b", 3), true},
    };

    for (const auto &c : cases) {
        EXPECT_EQ(isValidUTF8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, ReplacingInvalidBytes)
{
    // These three bytes are U+FFFD, the replacement character.
    const std::string replacement = "\xef\xbf\xbd";
    EXPECT_EQ(replacingInvalidUTF8("caf\xc3\xa9/\xf0\x9f\x98\x80"), "caf\xc3\xa9/\xf0\x9f\x98\x80");
    EXPECT_EQ(replacingInvalidUTF8("caf\xe9"), "caf" + replacement);
    // Each stray byte of a broken sequence is replaced, and what follows is kept.
    EXPECT_EQ(replacingInvalidUTF8("\xe2\x82/x"), replacement + replacement + "/x");
    EXPECT_EQ(replacingInvalidUTF8("\xed\xa0\x80"), replacement + replacement + replacement);
    EXPECT_EQ(replacingInvalidUTF8(""), "");
    EXPECT_TRUE(isValidUTF8(replacingInvalidUTF8("\xff\xfe\xc3")));
}

TEST(NamePattern, ClassifiesPatterns)
{
    EXPECT_EQ(NamePattern("Cargo.toml").form(), NamePattern::Form::exact);
    NamePattern suffix("*.csproj");
    EXPECT_EQ(suffix.form(), NamePattern::Form::suffix);
    // The literal is what follows the star. The star may stand for nothing, so ".csproj" itself
    // matches.
    EXPECT_EQ(suffix.literal(), ".csproj");
    EXPECT_TRUE(suffix.matches(".csproj"));
    EXPECT_FALSE(suffix.matches("csproj"));
    NamePattern glob("cmake-build-*");
    EXPECT_EQ(glob.form(), NamePattern::Form::glob);
    EXPECT_TRUE(glob.matches("cmake-build-release"));
    EXPECT_FALSE(glob.matches("cmake-build"));
    // A leading star alone does not make a suffix pattern: the question mark in the rest still
    // needs matching, so this is a glob.
    EXPECT_EQ(NamePattern("*.?").form(), NamePattern::Form::glob);
    EXPECT_TRUE(NamePattern("*.?").matches("a.c"));
}

TEST(NamePattern, PathologicalPatternsStayFast)
{
    // Exponential backtracking would never finish this.
    const std::string name(5000, 'a');
    // The name holds no "b", so every way of placing the stars fails. Here the pattern comes first
    // and the name second, the reverse of PathUtil::matchesPattern.
    EXPECT_FALSE(NamePattern::globMatches("*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(NamePattern::globMatches("*a*a*a*a*a*a*a*a*", name));
}
