/*
 * Checks how LocalizedText searches and orders text: one search ignores case but respects accents,
 * the other ignores both, and the collator sorts numbers by value. Tables pair a text with a
 * fragment and the expected answer. Two tests replace Qt's default locale, which the whole process
 * shares, and put it back before they end. The last test compares keys prepared ahead with the
 * one-off search, so it needs no table of expected answers.
 */
#include "app/model/LocalizedText.h"

#include <QLocale>

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quarnel;

TEST(LocalizedText, CaseInsensitiveContainsKeepsDiacriticsApart)
{
    // Accented letters appear both as one code point and as a base letter plus a combining mark,
    // and the two spellings must match each other. A fragment of spaces is taken literally: two
    // spaces are not found in "web", whereas the empty fragment is found in it.
    const struct {
        const char *text;
        const char *fragment;
        bool contained;
    } cases[] = {
        {"/home/u/dev/Café", "CAFÉ", true},
        {"/home/u/dev/Café", "cafe", false},
        {"/home/u/dev/Cafe", "café", false},
        {"/home/u/dev/Cafe\xCC\x81", "CAFÉ", true}, // decomposed é in the text
        {"/home/u/dev/Café", "cafe\xCC\x81", true}, // decomposed é in the fragment
        {"/home/u/dev/Cafe\xCC\x81", "cafe", false}, // the bare e must not match the accented one
        {"/home/u/dev/q\xCC\x83uux", "q", false}, // q with a tilde has no composed form
        {"/home/u/dev/q\xCC\x83uux", "Q\xCC\x83U", true},
        {"/home/u/dev/ÅNGSTRÖM", "ångström", true},
        {"/home/u/dev/ÅNGSTRÖM", "angstrom", false},
        {"/home/u/dev/ΟΔΟΣ", "οδος", true}, // final sigma
        {"/home/u/dev/web", "", true},
        {"/home/u/dev/web", "  ", false},
        {"/home/u/dev/two  spaces", "  ", true},
        {"/home/u/dev/web", "webs", false},
        {"/home/u/dev/Web", "DEV/w", true},
        {"/home/u/dev/日本語", "本", true},
    };

    for (const auto &c : cases) {
        EXPECT_EQ(LocalizedText::caseInsensitiveContains(c.text, c.fragment), c.contained)
            << c.text << " / " << c.fragment;
    }
}

TEST(LocalizedText, CaseFollowsTheLocale)
{
    // A default-constructed QLocale copies the current default, so this keeps the locale to return
    // to.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Turkish pairs dotted İ with i and dotless I with ı.
    const bool dotted = LocalizedText::caseInsensitiveContains("/home/u/dev/İZMİR", "izmir");
    const bool dotless = LocalizedText::caseInsensitiveContains("/home/u/dev/ISPARTA", "ısparta");
    const bool latinI = LocalizedText::caseInsensitiveContains("/home/u/dev/ISPARTA", "isparta");
    // Restored before the checks, because the last of them expects the earlier locale's casing.
    QLocale::setDefault(previous);
    EXPECT_TRUE(dotted);
    EXPECT_TRUE(dotless);
    EXPECT_FALSE(latinI);
    EXPECT_TRUE(LocalizedText::caseInsensitiveContains("/home/u/dev/ISPARTA", "isparta")) << "English again";
}

TEST(LocalizedText, StandardContainsIgnoresCaseAndDiacritics)
{
    // Here "cafe" matches "Café" and "angstrom" matches "ÅNGSTRÖM", pairs that the
    // case-insensitive search above rejects.
    const struct {
        const char *text;
        const char *fragment;
        bool contained;
    } cases[] = {
        {"/home/u/dev/Café", "cafe", true},
        {"/home/u/dev/Cafe", "CAFÉ", true},
        {"/home/u/dev/Cafe\xCC\x81", "café", true}, // decomposed é in the text
        {"/home/u/dev/ÅNGSTRÖM", "angstrom", true},
        {"/home/u/dev/web", "", true},
        {"/home/u/dev/web", "  ", false},
        {"/home/u/dev/two  spaces", "  ", true},
        {"/home/u/dev/web", "webs", false},
        {"/home/u/dev/web", "dev/w", true},
        {"/home/u/dev/日本語", "本", true},
    };

    for (const auto &c : cases)
        EXPECT_EQ(LocalizedText::standardContains(c.text, c.fragment), c.contained) << c.text << " / " << c.fragment;
}

TEST(LocalizedText, OrderIsNumericAndCaseInsensitive)
{
    std::vector<std::string> names = {"file10", "File2", "file1", "Zeta", "alpha", "Éclair", "eagle"};
    const QCollator collator = LocalizedText::standardCollator();
    // Less than zero, not less than or equal: std::ranges::sort needs a strict order, in which
    // equal names don't precede each other.
    std::ranges::sort(names, [&](const std::string &a, const std::string &b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
    // The digits compare as 1, 2, 10, so File2 comes before file10 despite its capital. Éclair
    // sorts as an e-word: "ea" comes before "éc", and the accent doesn't move it behind Zeta.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "eagle", "Éclair", "file1", "File2", "file10", "Zeta"}));
    EXPECT_LT(LocalizedText::standardCompare("item9", "item10"), 0);
    EXPECT_EQ(LocalizedText::standardCompare("Readme", "README"), 0);
}

// Texts prepared once give the same answers as preparing them at every test, in a locale with its own casing too.
TEST(LocalizedText, PreparedTextsAnswerAsUnpreparedOnes)
{
    const QLocale previous;
    const std::vector<std::string> texts = {"/home/u/dev/Web-App",
        "/home/u/dev/IDEA",
        "/home/u/Caf\xC3\xA9",
        "/home/u/Cafe\xCC\x81",
        "/home/u/line\r\nbreak",
        "/home/u/\xC4\xB0stanbul",
        "",
        "/tmp/MiXeD CaSe"};
    // The dotless ı is split from "dea" into two literals because d, e and a are hex digits and
    // would otherwise be read as part of the \xB1 escape. The lone \r and \n are tried against a
    // text that holds them as a pair.
    const std::vector<std::string> fragments = {"",
        "web",
        "WEB-A",
        "idea",
        "\xC4\xB1"
        "dea",
        "i",
        "caf\xC3\xA9",
        "cafe",
        "e",
        "\r",
        "\n",
        "\r\n",
        "istanbul",
        " case",
        "x"};
    for (const QLocale &locale :
        {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Turkish, QLocale::Turkey)}) {
        QLocale::setDefault(locale);
        // Made anew in each round, after the default locale is set, so that it folds under the
        // same locale as the one-off calls it is compared with.
        const LocalizedText::CaseFolder folder;
        for (const std::string &text : texts) {
            // Folded once and then reused for all 15 fragments; with 8 texts and 2 locales that
            // makes 240 comparisons.
            const LocalizedText::FoldedText folded = folder.fold(text);
            EXPECT_EQ(folded.key, LocalizedText::caseInsensitiveKey(QString::fromStdString(text))) << text;
            for (const std::string &fragment : fragments) {
                const QString key = LocalizedText::caseInsensitiveKey(QString::fromStdString(fragment));
                EXPECT_EQ(LocalizedText::containsCaseInsensitiveKey(folded, key),
                    LocalizedText::caseInsensitiveContains(text, fragment))
                    << locale.name().toStdString() << ": \"" << text << "\" and \"" << fragment << "\"";
            }
        }
    }
    QLocale::setDefault(previous);
}
