#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel
{

/// What a problem report is about. The raw value is also its title in the window and in the mail subject.
enum class FeedbackKind {
    problem,
    suggestion,
    question,
};

inline constexpr std::array<FeedbackKind, 3> allFeedbackKinds = {
    FeedbackKind::problem,
    FeedbackKind::suggestion,
    FeedbackKind::question,
};

/// "Problem", "Suggestion" or "Question".
constexpr std::string_view rawValue(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::problem:
        return "Problem";
    case FeedbackKind::suggestion:
        return "Suggestion";
    case FeedbackKind::question:
        return "Question";
    }
    return "Problem";
}

/// Only the exact raw values construct a kind.
constexpr std::optional<FeedbackKind> feedbackKindFromRaw(std::string_view raw)
{
    for (FeedbackKind kind : allFeedbackKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

/// The problem report being written. Held by the model for the whole run, never saved.
struct FeedbackDraft {
    FeedbackKind kind = FeedbackKind::problem;
    std::string message;
    bool includeDiagnostics = true;

    bool operator==(const FeedbackDraft &) const = default;
};

} // namespace quarnel
