#pragma once

#include "app/model/FeedbackDraft.h"
#include "core/base/Date.h"
#include "core/scan/ScanEvent.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

/// One problem report ready to be turned into text: the draft, the diagnostics taken from the model, and the home
/// folder used to shorten paths to "~". Built fresh whenever the report window needs one; every operation is pure
/// apart from reading the support address from the settings (see `SiteLinks::supportAddress`).
///
/// Home shortening (subject, body and warnings) replaces the home folder by "~" only where it stands as a whole
/// leading path: the occurrence starts the text or follows white space, a quote (' " ` ‘ ’ “ ” « ») or an opening
/// bracket (( [ { <), and it ends the text or is followed by "/", white space, a quote or a closing bracket
/// () ] } >). With home "/home/al", "/home/alice/x" and "x/home/al" stay as they are. A home folder of "" or "/"
/// (trailing slashes ignored) never shortens anything.
struct FeedbackReport {
    /// The diagnostics, taken from the model when the report is built.
    struct Snapshot {
        /// One cleanup-history record.
        struct LogLine {
            /// When the item was moved.
            Date date;
            std::string ruleID;
            std::int64_t bytes = 0;
            /// "in Trash", "not in Trash" or "location unknown".
            std::string state;

            bool operator==(const LogLine &) const = default;
        };

        std::string appVersion;
        std::string build;
        /// The operating system's name and version ("Debian GNU/Linux 12 (bookworm)"), shown as it is.
        std::string osVersion;
        /// The machine's model name, "unknown computer" when it cannot be read.
        std::string hardwareModel;
        std::string locale;
        std::int64_t scanRootCount = 0;
        std::int64_t ignoredCount = 0;
        /// Raw values of the disabled rule categories, sorted.
        std::vector<std::string> disabledCategories;
        bool dryRun = false;
        /// The last scan finished in this run; absent before the first one finishes.
        std::optional<ScanSummary> lastScan;
        /// The warnings the application is showing, in order; paths in them are shortened when shown.
        std::vector<std::string> warnings;
        /// The newest cleanup-history records first.
        std::vector<LogLine> recentLog;
        /// The last lines of the application's own log (`RecentLog::lines`), oldest first; paths in them are
        /// shortened when shown.
        std::vector<std::string> recentMessages;

        bool operator==(const Snapshot &) const = default;
    };

    /// A mail body over this many bytes of UTF-8 is never opened as a mail draft.
    static constexpr std::size_t maxMailBodyBytes = 6000;
    /// The diagnostics never list more log lines than this.
    static constexpr std::size_t maxLogLines = 10;
    /// The subject carries at most this many user-perceived characters of the message.
    static constexpr std::size_t maxSubjectCharacters = 60;

    FeedbackDraft draft;
    Snapshot snapshot;
    /// The user's home folder.
    std::string homeDirectory;

    bool operator==(const FeedbackReport &) const = default;

    /// "[Quarnel <version>] <Kind>", then ": " and the message's first non-empty line (spaces and tabs trimmed,
    /// home shortened, then cut to 60 user-perceived characters plus "…"); no ": " part when that line is blank.
    /// Lines end at LF, VT, FF, CR, U+0085, U+2028 and U+2029.
    std::string mailSubject() const;

    /// The diagnostics block with the first `logLines` entries of `recentLog` (at most as many as there are, and at
    /// most `maxLogLines`); no "Recent cleanup log:" line for 0. Then, when there are any, "Recent messages:" and
    /// each of `recentMessages`. Lines joined by "\n", no final line feed.
    std::string diagnosticsText(std::size_t logLines) const;

    /// The trimmed message with home shortened; with diagnostics included, followed by "\n\n---\n" and the
    /// diagnostics with as many of the newest log lines as keep the body within `maxMailBodyBytes`. The message is
    /// never cut: when it is too long even without log lines, the body exceeds the limit (callers check).
    std::string mailBody() const;

    /// "mailto:" + the support address with the subject and body as percent-encoded query values ("&=+?#"
    /// encoded too). Absent only when the result does not parse as a URL.
    std::optional<QUrl> mailtoURL() const;

    /// "To: <address>\nSubject: <subject>\n\n<body>": the whole report as plain text, for the clipboard.
    std::string clipboardReport() const;
};

} // namespace quarnel
