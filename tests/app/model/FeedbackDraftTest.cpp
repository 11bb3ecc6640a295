/*
 * Pins the raw strings of the feedback kinds, their case-sensitive lookup back to a kind, and the
 * defaults and equality of a draft.
 */
#include "app/model/FeedbackDraft.h"

#include <gtest/gtest.h>

using namespace quarnel;

TEST(FeedbackKind, RawValuesAreExact)
{
    EXPECT_EQ(rawValue(FeedbackKind::problem), "Problem");
    EXPECT_EQ(rawValue(FeedbackKind::suggestion), "Suggestion");
    EXPECT_EQ(rawValue(FeedbackKind::question), "Question");
    for (FeedbackKind kind : allFeedbackKinds)
        EXPECT_EQ(feedbackKindFromRaw(rawValue(kind)), kind);
    EXPECT_FALSE(feedbackKindFromRaw("problem"));
    EXPECT_FALSE(feedbackKindFromRaw(""));
}

TEST(FeedbackDraft, StartsAsAProblemWithDiagnostics)
{
    const FeedbackDraft draft;
    EXPECT_EQ(draft.kind, FeedbackKind::problem);
    EXPECT_TRUE(draft.message.empty());
    EXPECT_TRUE(draft.includeDiagnostics);
    // Each right-hand draft differs from the default in one field, so an equality that skipped
    // message or includeDiagnostics fails here.
    EXPECT_NE(draft, (FeedbackDraft{FeedbackKind::problem, "x", true}));
    EXPECT_NE(draft, (FeedbackDraft{FeedbackKind::problem, "", false}));
}
