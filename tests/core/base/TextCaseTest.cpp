#include "core/base/TextCase.h"

#include <gtest/gtest.h>

using namespace quarnel;

TEST(TextCase, LowerCasesUnicodeAndKeepsInvalidBytes)
{
    EXPECT_EQ(lowercased("/Users/ME/Applications"), "/users/me/applications");
    EXPECT_EQ(lowercased("already lower 123 ./-_"), "already lower 123 ./-_");
    EXPECT_EQ(lowercased(""), "");
    EXPECT_EQ(lowercased("\xE2\x80\xAA"), "\xE2\x80\xAA"); // no case: unchanged
    // Invalid UTF-8 passes through byte for byte, and the text around it is still mapped.
    EXPECT_EQ(lowercased(std::string("A\xFF"
                                     "B\xC3",
                  4)),
        std::string("a\xFF"
                    "b\xC3",
            4));
    EXPECT_EQ(lowercased("\xED\xA0\x80Z"), "\xED\xA0\x80z"); // an encoded surrogate is not UTF-8

    if (lowercased("\xC3\x89") == "\xC3\x89")
        GTEST_SKIP() << "the C.UTF-8 character tables are not installed";
    EXPECT_EQ(lowercased("\xC3\x89MILE"), "\xC3\xA9mile"); // É
    EXPECT_EQ(lowercased("FLATPA\xE2\x84\xAA"), "flatpak"); // Kelvin sign
    EXPECT_EQ(lowercased("\xD0\x9C\xD0\x9E\xD0\xA1"), "\xD0\xBC\xD0\xBE\xD1\x81"); // МОС
    EXPECT_EQ(lowercased("\xF0\x90\x90\x80"), "\xF0\x90\x90\xA8"); // Deseret, four bytes
}
