/*
 * Tests the checks JsonRead::parse makes on a text: NUL bytes, the number of values and the depth
 * of nesting. Each refusal must return a false result and, where asked for, its exact error text.
 */
#include "core/base/Json.h"

#include <gtest/gtest.h>
#include <string>

using namespace quarnel;

TEST(JsonRead, TextHoldingANulIsRefused)
{
    using namespace std::string_literals;
    ASSERT_TRUE(JsonRead::parse(R"({"dryRun":true})"));
    // The NUL stands after the document, at its very end, before it, inside a string and between
    // array elements. The s literals matter: a plain C string would stop at the NUL.
    for (const std::string &text : {R"({"dryRun":true})"s + '\0' + "garbage",
             R"({"dryRun":true})"s + '\0',
             '\0' + R"({"dryRun":true})"s,
             R"({"path":"/a)"s + '\0' + R"(/b"})",
             R"([1,)"s + '\0' + "2]"}) {
        std::string error;
        EXPECT_FALSE(JsonRead::parse(text, &error)) << text;
        EXPECT_EQ(error, "the text holds a NUL byte");
    }
}

TEST(JsonRead, ValuesAreCountedBeforeTheTreeIsBuilt)
{
    struct Case {
        std::string text;
        std::size_t values; // the top value, array elements and member values; keys are not values
    };

    const Case cases[] = {
        {"0", 1},
        {R"("text")", 1},
        {"[]", 1},
        {"{}", 1},
        {"[1,2,3]", 4},
        {R"({"a":1,"b":[true,null]})", 5},
        {R"({"k":"v"})", 2},
        {R"({ "a" : "b" , "c" : { "d" : -1.5e3 } })", 4},
        {R"(["a\"],[b", "c\\"])", 3},
        {R"({"a:b":"c:d","e":"f"})", 3},
        {"[[[]],{}]", 4},
        {"\n[\t1 ,\r\n2 ]\n", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The limit is inclusive. {"a":1,"b":[true,null]} holds the object, 1, the array, true and
        // null, so a limit of 5 passes and 4 fails. For a single value the lower limit is 0, which
        // must not mean unlimited.
        EXPECT_TRUE(JsonRead::parse(c.text, nullptr, JsonRead::Limits{8, c.values}));
        std::string error;
        EXPECT_FALSE(JsonRead::parse(c.text, &error, JsonRead::Limits{8, c.values - 1}));
        EXPECT_EQ(error, "too many values");
    }
}

TEST(JsonRead, NestingIsMeasuredOutsideStrings)
{
    // The array, the object and the inner array make three levels.
    EXPECT_TRUE(JsonRead::parse(R"([{"a":[]}])", nullptr, JsonRead::Limits{3, 100}));
    std::string error;
    EXPECT_FALSE(JsonRead::parse(R"([{"a":[]}])", &error, JsonRead::Limits{2, 100}));
    EXPECT_EQ(error, "nesting too deep");
    EXPECT_TRUE(JsonRead::parse(R"(["[[[[", "{{{{"])", nullptr, JsonRead::Limits{1, 100}));
    // Without limits of its own a reader still refuses what would exhaust the stack.
    EXPECT_TRUE(JsonRead::parse(std::string(256, '[') + std::string(256, ']')));
    EXPECT_FALSE(JsonRead::parse(std::string(257, '[') + std::string(257, ']')));
}
