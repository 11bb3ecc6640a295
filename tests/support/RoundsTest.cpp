/*
 * Runs the counter to its end for pairs of wanted rounds and budget, checking numbering and total;
 * a zero budget has passed at the first question.
 */
#include "tests/support/Rounds.h"

#include <gtest/gtest.h>

using quarnel::test::Rounds;

TEST(Rounds, AllWithinTheBudgetAQuarterOnceItHasPassed)
{
    struct Case {
        unsigned wanted;
        std::chrono::seconds budget;
        unsigned made;
    };

    // The quarter rounds up: 20 wanted gives (20 + 3) / 4 = 5.
    for (const Case &c : {Case{40, std::chrono::seconds(45), 40},
             Case{40, std::chrono::seconds(0), 10},
             Case{20, std::chrono::seconds(0), 5},
             Case{1, std::chrono::seconds(0), 1},
             Case{0, std::chrono::seconds(45), 0}}) {
        Rounds rounds(c.wanted, c.budget);
        unsigned expectedRound = 0;
        while (rounds.another())
            EXPECT_EQ(rounds.next(), expectedRound++);
        EXPECT_EQ(rounds.made(), c.made) << c.wanted << " wanted, " << c.budget.count() << " s";
    }
}
