/*
 * Checks how a draft, a snapshot of the app's state and a home directory turn into a mail subject,
 * a body, a mailto URL and a clipboard text. The helpers at the top build snapshots and reports,
 * and the fixture redirects the user settings so that each test starts without overrides. The
 * exact layout of the diagnostics is spelled out in one test; the tests on length and order then
 * build their expected bodies from diagnosticsText. The last tests cover the site and support
 * addresses, which come from settings and reach the mail through the report.
 */
#include "app/model/FeedbackReport.h"

#include "app/model/QtText.h"
#include "app/model/SiteLinks.h"
#include "core/base/ByteFormat.h"
#include "tests/support/TestSupport.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quarnel;

namespace
{

// Counts copies, not bytes: three copies of "é" make six bytes. The tests of the byte limit and of
// the character limit both depend on this difference.
std::string repeated(std::string_view piece, size_t count)
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += piece;
    return result;
}

// Points the application's user settings at a temporary folder, so overrides never touch the real configuration.
class ScopedSettingsFolder
{
public:
    ScopedSettingsFolder()
    {
        // A new path applies only to QSettings objects constructed afterwards, so each access in
        // this class constructs its own object instead of keeping one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qString(m_folder.path()));
        // Must follow the redirect: before it, the same call would empty the user's real settings.
        QSettings().clear();
    }

    ~ScopedSettingsFolder()
    {
        // Clears while the path still points at the temporary folder. After the path is restored,
        // this line would wipe the real configuration. The folder still exists here, because
        // members are destroyed after the destructor body.
        QSettings().clear();
        QSettings::setPath(QSettings::NativeFormat,
            QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    // A copy would clear the settings and restore the path in its own destructor, while the
    // original is still in use.
    ScopedSettingsFolder(const ScopedSettingsFolder &) = delete;
    ScopedSettingsFolder &operator=(const ScopedSettingsFolder &) = delete;

    // The temporary QSettings writes its changes when it is destroyed at the end of the statement,
    // so code that constructs its own QSettings next finds the value.
    void set(std::string_view key, const QVariant &value) { QSettings().setValue(qString(key), value); }

private:
    test::TempDir m_folder;
};

// The index goes into the rule ID, the size and the time, so a test can tell which lines survived.
// Index 1 is one hour older than index 0 and one byte larger.
FeedbackReport::Snapshot::LogLine logLine(int index)
{
    // Newest first: entry 0 is the most recent.
    return {Date::fromSecondsSince1970(1740821400.0 - index * 3600.0),
        "node.node_modules-" + std::to_string(index),
        1500000 + index,
        "in Trash"};
}

// Leaves the counts, the lists and the last scan at their defaults, so the diagnostics consist of
// six fixed lines without warnings, cleanup log or messages.
FeedbackReport::Snapshot minimalSnapshot()
{
    FeedbackReport::Snapshot snapshot;
    snapshot.appVersion = "1.4";
    snapshot.build = "27";
    snapshot.osVersion = "Debian GNU/Linux 12 (bookworm)";
    snapshot.hardwareModel = "ThinkPad X1";
    snapshot.locale = "en_US";
    return snapshot;
}

// Takes the snapshot by value, so a test can go on changing its own copy and build a second report
// for comparison.
FeedbackReport reportOf(FeedbackReport::Snapshot snapshot,
    std::string message = "",
    bool includeDiagnostics = true,
    std::string home = "/home/al",
    FeedbackKind kind = FeedbackKind::problem)
{
    FeedbackReport result;
    result.draft.kind = kind;
    result.draft.message = std::move(message);
    result.draft.includeDiagnostics = includeDiagnostics;
    result.snapshot = std::move(snapshot);
    result.homeDirectory = std::move(home);
    return result;
}

// Leaves the diagnostics out by default, unlike reportOf, so that the body is the trimmed and
// shortened message alone.
FeedbackReport report(std::string message,
    bool includeDiagnostics = false,
    std::string home = "/home/al",
    FeedbackKind kind = FeedbackKind::problem)
{
    return reportOf(minimalSnapshot(), std::move(message), includeDiagnostics, std::move(home), kind);
}

class FeedbackReportTest : public testing::Test
{
protected:
    // GoogleTest creates a new fixture object for each test, so an override set in one test is
    // gone before the next. Tests that set none need it too, since the mail and clipboard texts
    // contain the configurable address.
    ScopedSettingsFolder settings;
};

} // namespace

TEST_F(FeedbackReportTest, SubjectTakesTheFirstNonEmptyLine)
{
    struct Case {
        const char *name;
        std::string message;
        std::string expected;
        FeedbackKind kind = FeedbackKind::problem;
        std::string home = "/home/al";
    };

    const std::string prefix = "[Quarnel 1.4] Problem";
    // The line is picked before it is trimmed. A first line of spaces is not empty, so it is
    // picked, trims to nothing and leaves the bare prefix, although a second line has text. The
    // limit of 60 counts characters as a reader sees them: 59 letters plus "e" with a combining
    // accent are 60, and a flag of two code points is one. Home is shortened before counting: 9 +
    // 52 = 61 characters become 2 + 52 = 54 and stay whole, while 2 + 60 = 62 are cut to 60.
    const std::vector<Case> cases = {
        {"empty message", "", prefix},
        {"plain line", "Scan never finishes", prefix + ": Scan never finishes"},
        {"kind", "Why?", "[Quarnel 1.4] Question: Why?", FeedbackKind::question},
        {"first lines empty", "\n\n\r\n  Scan stops \t\nmore text", prefix + ": Scan stops"},
        {"spaces-only first line", "  \t \nSecond line", prefix},
        {"only line breaks", "\n\r\n\u2028", prefix},
        {"CR LF", "first\r\nsecond", prefix + ": first"},
        {"CR", "first\rsecond", prefix + ": first"},
        {"vertical tab", "first\vsecond", prefix + ": first"},
        {"form feed", "first\fsecond", prefix + ": first"},
        {"next line U+0085", "first\u0085second", prefix + ": first"},
        {"line separator U+2028", "first\u2028second", prefix + ": first"},
        {"paragraph separator U+2029", "first\u2029second", prefix + ": first"},
        {"60 characters stay whole", repeated("a", 60), prefix + ": " + repeated("a", 60)},
        {"61 characters are cut", repeated("a", 61), prefix + ": " + repeated("a", 60) + "…"},
        {"multi-byte characters count once", repeated("ü", 61), prefix + ": " + repeated("ü", 60) + "…"},
        {"combining mark kept with its letter at the limit",
            repeated("a", 59) + "e\u0301b",
            prefix + ": " + repeated("a", 59) + "e\u0301…"},
        {"60 decomposed characters stay whole", repeated("e\u0301", 60), prefix + ": " + repeated("e\u0301", 60)},
        {"flags are one character each",
            repeated("\U0001F1E9\U0001F1EA", 61),
            prefix + ": " + repeated("\U0001F1E9\U0001F1EA", 60) + "…"},
        {"home shortened before the cut", "/home/al/" + repeated("x", 52), prefix + ": ~/" + repeated("x", 52)},
        {"a longer line is cut after shortening",
            "/home/al/" + repeated("x", 60),
            prefix + ": ~/" + repeated("x", 58) + "…"},
        {"a sibling of home stays", "/home/alice/x fails", prefix + ": /home/alice/x fails"},
        {"root home never shortens", "/home/al/x", prefix + ": /home/al/x", FeedbackKind::problem, "/"},
        {"empty home never shortens", "/home/al/x", prefix + ": /home/al/x", FeedbackKind::problem, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The diagnostics are switched on here, yet the expected subjects hold nothing of them.
        EXPECT_EQ(report(c.message, true, c.home, c.kind).mailSubject(), c.expected);
    }
}

TEST_F(FeedbackReportTest, HomeIsShortenedOnlyAsAWholeLeadingPath)
{
    struct Case {
        std::string text;
        std::string home;
        std::string expected;
    };

    // Home is replaced only where a path starts and where the name ends. In "/home/alice/x"
    // another letter follows "al", and in "/srv/home/al/x" a path character comes before the
    // slash, so both stay. Whitespace, quotes, brackets and the Unicode line separator count as
    // borders. In "/home/al/home/al/z" the second occurrence continues the first path and is kept.
    // A trailing slash on home makes no difference, and a home of "/" or "" replaces nothing.
    const std::vector<Case> cases = {
        {"/home/al", "/home/al", "~"},
        {"/home/al/dev/x", "/home/al", "~/dev/x"},
        {"/home/al/dev/x", "/home/al/", "~/dev/x"},
        {"/home/alice/x", "/home/al", "/home/alice/x"},
        {"/home/al-backup", "/home/al", "/home/al-backup"},
        {"/srv/home/al/x", "/home/al", "/srv/home/al/x"},
        {"file:///home/al/x", "/home/al", "file:///home/al/x"},
        {"/home/al/home/al/z", "/home/al", "~/home/al/z"},
        {"see /home/al/x and '/home/al/y' (/home/al)", "/home/al", "see ~/x and '~/y' (~)"},
        {"\"/home/al\" [/home/al] {/home/al} </home/al> `/home/al`", "/home/al", "\"~\" [~] {~} <~> `~`"},
        {"“/home/al/x” «/home/al»", "/home/al", "“~/x” «~»"},
        {"a\n/home/al/x\t/home/al\u2028/home/al", "/home/al", "a\n~/x\t~\u2028~"},
        {"/home/al/x", "/", "/home/al/x"},
        {"/home/al/x", "", "/home/al/x"},
        {"/x /y", "/", "/x /y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " with home " + c.home);
        EXPECT_EQ(report(c.text, false, c.home).mailBody(), c.expected);

        // Runs the same text through the warnings, because the message and the diagnostics must
        // shorten home by the same rules.
        FeedbackReport::Snapshot snapshot = minimalSnapshot();
        snapshot.warnings = {c.text};
        const FeedbackReport withWarning = reportOf(snapshot, "", true, c.home);
        const std::string diagnostics = withWarning.diagnosticsText(0);
        // In the row with a line break, the text after the break is expected without an indent:
        // only the start of a warning is indented. The full diagnostics are printed on failure,
        // since find alone would not show the difference.
        EXPECT_NE(diagnostics.find("\nWarnings:\n  " + c.expected), std::string::npos) << diagnostics;
    }
}

TEST_F(FeedbackReportTest, DiagnosticsListEveryLineInOrder)
{
    FeedbackReport::Snapshot snapshot = minimalSnapshot();
    snapshot.scanRootCount = 2;
    snapshot.ignoredCount = 1;
    // The categories are expected as raw identifiers in the order given here, joined by a comma
    // and a space.
    snapshot.disabledCategories = {"cocoaPods", "unityLibrary"};
    snapshot.dryRun = true;
    ScanSummary summary;
    summary.projectCount = 1;
    summary.artifactCount = 3;
    summary.unreadableCount = 2;
    summary.missingRoots = {"/home/al/gone"};
    // Expected as "12.3 s", with one decimal.
    summary.duration = 12.34;
    snapshot.lastScan = summary;
    snapshot.warnings = {
        "Couldn't read /home/al/dev: Permission denied", "3 unreadable folder(s), 1 blocked by the system (EPERM)"};
    // The second time is one second before the new year in UTC. Formatting it in a time zone ahead
    // of UTC would give a different year and fail.
    snapshot.recentLog = {{Date::fromSecondsSince1970(1740821400), "node.node_modules", 1500000, "in Trash"},
        {Date::fromSecondsSince1970(1735689599), "rust.target", 999, "location unknown"}};
    const FeedbackReport full = reportOf(snapshot);

    // These lines appear however few log lines are asked for. The nouns stay plural for a count of
    // one, as in "1 projects".
    const std::string fixedLines = "Quarnel 1.4 (27)\n"
                                   "Debian GNU/Linux 12 (bookworm), ThinkPad X1\n"
                                   "Locale: en_US\n"
                                   "Scan locations: 2, ignored: 1, dry run: on\n"
                                   "Disabled categories: cocoaPods, unityLibrary\n"
                                   "Last scan: 1 projects, 3 items, 2 unreadable, 1 missing locations, 12.3 s\n"
                                   "Warnings:\n"
                                   "  Couldn't read ~/dev: Permission denied\n"
                                   "  3 unreadable folder(s), 1 blocked by the system (EPERM)";
    // Asking for no log lines must drop the heading of the log as well, not leave it above an
    // empty list.
    EXPECT_EQ(full.diagnosticsText(0), fixedLines);
    EXPECT_EQ(full.diagnosticsText(1),
        fixedLines + "\nRecent cleanup log:\n  2025-03-01T09:30:00Z  node.node_modules  " + ByteFormat::string(1500000)
            + "  in Trash");
    // Writes the sizes out, where the check above relies on ByteFormat: units are decimal, so
    // 1500000 bytes read "1.5 MB", and 999 stay below the first unit.
    const std::string allLines = fixedLines + "\nRecent cleanup log:\n"
        + "  2025-03-01T09:30:00Z  node.node_modules  1.5 MB  in Trash\n"
        + "  2024-12-31T23:59:59Z  rust.target  999 bytes  location unknown";
    EXPECT_EQ(full.diagnosticsText(2), allLines);
    EXPECT_EQ(full.diagnosticsText(5), allLines) << "never more lines than there are";

    const FeedbackReport bare = reportOf(minimalSnapshot());
    // Ten lines are asked for and the log is empty, so neither the log nor the warnings leave a
    // heading behind.
    EXPECT_EQ(bare.diagnosticsText(10),
        "Quarnel 1.4 (27)\n"
        "Debian GNU/Linux 12 (bookworm), ThinkPad X1\n"
        "Locale: en_US\n"
        "Scan locations: 0, ignored: 0, dry run: off\n"
        "Disabled categories: none\n"
        "Last scan: none this session");
}

TEST_F(FeedbackReportTest, TheLastLoggedLinesFollowTheCleanupLogWithHomeShortened)
{
    FeedbackReport::Snapshot snapshot = minimalSnapshot();
    snapshot.recentLog = {logLine(0)};
    snapshot.recentMessages = {"quarnel.model: warning: The check of a scan location has not answered: /home/al/nfs",
        "quarnel.windows: warning: 1 threads still wait on the disk"};
    const FeedbackReport withMessages = reportOf(snapshot);
    const std::string messages = "\nRecent messages:\n"
                                 "  quarnel.model: warning: The check of a scan location has not answered: ~/nfs\n"
                                 "  quarnel.windows: warning: 1 threads still wait on the disk";
    // The first report holds its own copy, so clearing the messages affects only the second one.
    // The two then differ in nothing else.
    snapshot.recentMessages.clear();
    const FeedbackReport without = reportOf(snapshot);

    // The messages are not counted as log lines: with none asked for they still appear, directly
    // after the fixed lines.
    for (std::size_t logLines : {0u, 1u}) {
        EXPECT_EQ(withMessages.diagnosticsText(logLines), without.diagnosticsText(logLines) + messages)
            << "after every other line, with " << logLines << " log lines";
    }
    EXPECT_EQ(without.diagnosticsText(1).find("Recent messages:"), std::string::npos);
    // With an empty message the body starts with the separator, and the messages are part of the
    // mailed text, not just of the preview.
    EXPECT_EQ(withMessages.mailBody(), "\n\n---\n" + withMessages.diagnosticsText(1));
}

TEST_F(FeedbackReportTest, DiagnosticsNeverListMoreThanTenLogLines)
{
    FeedbackReport::Snapshot snapshot = minimalSnapshot();
    // Twelve entries are two more than the cap. Indexes 0 to 9 are the ten newest, so 10 and 11
    // must be missing.
    for (int i = 0; i < 12; ++i)
        snapshot.recentLog.push_back(logLine(i));
    const FeedbackReport full = reportOf(snapshot);
    const std::string text = full.diagnosticsText(12);
    // The two spaces are the column gap after the rule ID, so the search matches the complete ID.
    EXPECT_NE(text.find("node.node_modules-9  "), std::string::npos);
    EXPECT_EQ(text.find("node.node_modules-10"), std::string::npos);
    EXPECT_EQ(text, full.diagnosticsText(10));
}

TEST_F(FeedbackReportTest, BodyDropsTheOldestLogLinesToStayWithinTheLimit)
{
    FeedbackReport::Snapshot snapshot = minimalSnapshot();
    for (int i = 0; i < 12; ++i)
        snapshot.recentLog.push_back(logLine(i));
    FeedbackReport full = reportOf(snapshot);

    // A message of two-byte characters that leaves room for exactly seven log lines: the limit counts UTF-8 bytes.
    const std::string separator = "\n\n---\n";
    // The bytes left for the message once the six-byte separator and seven log lines are counted.
    // The subtraction is unsigned, so maxMailBodyBytes has to stay above the sum of both.
    const size_t room = FeedbackReport::maxMailBodyBytes - separator.size() - full.diagnosticsText(7).size();
    // Each "é" takes two bytes, and one "x" fills an odd rest: a room of 2001 gives 1000 "é" and
    // one "x". A limit that counted characters would find space for more log lines and fail the
    // comparison below.
    const std::string message = repeated("é", room / 2) + repeated("x", room % 2);
    full.draft.message = message;
    const std::string body = full.mailBody();
    EXPECT_EQ(body, message + separator + full.diagnosticsText(7));
    // Exactly at the limit is still allowed; the boundary is inclusive.
    EXPECT_EQ(body.size(), FeedbackReport::maxMailBodyBytes);
    EXPECT_NE(body.find("node.node_modules-6  "), std::string::npos) << "the seven newest are kept";
    EXPECT_EQ(body.find("node.node_modules-7  "), std::string::npos);

    // One byte more no longer fits, and the seventh line goes as a whole instead of being cut
    // short.
    full.draft.message = message + "x";
    EXPECT_EQ(full.mailBody(), full.draft.message + separator + full.diagnosticsText(6));

    full.draft.message = "Short";
    EXPECT_EQ(full.mailBody(), "Short" + separator + full.diagnosticsText(10)) << "at most ten lines even when all fit";
}

TEST_F(FeedbackReportTest, ALongMessageIsNeverCut)
{
    FeedbackReport::Snapshot snapshot = minimalSnapshot();
    snapshot.recentLog = {logLine(0), logLine(1)};
    // Longer than the limit by itself, so removing log lines cannot bring the body under it. The
    // result keeps the whole message and the fixed diagnostics and gives up only the log.
    const std::string message = repeated("m", 7000);
    FeedbackReport full = reportOf(snapshot, message);
    const std::string body = full.mailBody();
    EXPECT_EQ(body, message + "\n\n---\n" + full.diagnosticsText(0));
    EXPECT_GT(body.size(), FeedbackReport::maxMailBodyBytes);
    EXPECT_EQ(body.find("Recent cleanup log:"), std::string::npos);

    // The body is worked out on each call, so changing the draft of an existing report is enough
    // to get the new text.
    full.draft.includeDiagnostics = false;
    EXPECT_EQ(full.mailBody(), message);
}

TEST_F(FeedbackReportTest, BodyTrimsTheMessageAndSeparatesTheDiagnostics)
{
    // Trimming covers more than ASCII blanks: the line separator U+2028 and the no-break space
    // U+00A0 at the end have to go too.
    FeedbackReport withoutDiagnostics = report(" \n\t Scan hangs at /home/al/dev \u2028\r\n\u00A0", false);
    EXPECT_EQ(withoutDiagnostics.mailBody(), "Scan hangs at ~/dev");

    // A message of nothing but blanks counts as empty, yet the separator stays in front of the
    // diagnostics, which leaves blank lines at the top to write in.
    FeedbackReport emptyMessage = report("  \n ", true);
    const std::string body = emptyMessage.mailBody();
    EXPECT_EQ(body, "\n\n---\n" + emptyMessage.diagnosticsText(0));
    // A backward search that begins at position 0 can match only there, so this tests for a
    // prefix.
    EXPECT_EQ(body.rfind("\n\n---\nQuarnel 1.4 (27)\n", 0), 0u);

    // With neither message nor diagnostics there is no separator either.
    EXPECT_EQ(report("", false).mailBody(), "");
}

TEST_F(FeedbackReportTest, MailtoURLEncodesQueryDelimiters)
{
    // The message is a single line, so every delimiter in it ends up in the subject as well as in
    // the body.
    const FeedbackReport r = report("a&b=c+d?e#f 100% /x:y@z", false);
    const std::optional<QUrl> url = r.mailtoURL();
    ASSERT_TRUE(url);
    const QByteArray encoded = url->toEncoded();
    // Characters that would split or end the query are escaped, such as "&" as %26 and "#" as %23.
    // Slash, colon and "@" may stand unescaped in a query and are expected to stay.
    EXPECT_EQ(encoded,
        "mailto:support@quarnel.app?subject=%5BQuarnel%201.4%5D%20Problem:%20a%26b%3Dc%2Bd%3Fe%23f%20100%25%20/"
        "x:y@z&body=a%26b%3Dc%2Bd%3Fe%23f%20100%25%20/x:y@z");
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(), QStringLiteral("support@quarnel.app"));
    // One question mark opens the query, one ampersand parts subject and body, and each of the two
    // has its equals sign. Any further one would come from the message. A literal plus must not
    // occur, because some programs decode it as a space.
    EXPECT_EQ(encoded.count('?'), 1);
    EXPECT_EQ(encoded.count('&'), 1);
    EXPECT_EQ(encoded.count('='), 2);
    EXPECT_EQ(encoded.count('#'), 0);
    EXPECT_EQ(encoded.count('+'), 0);
}

TEST_F(FeedbackReportTest, NonAsciiTextRoundTripsThroughTheURL)
{
    FeedbackReport::Snapshot snapshot = minimalSnapshot();
    snapshot.warnings = {"Ordner „Übung“ unlesbar"};
    snapshot.recentLog = {logLine(0)};
    const FeedbackReport r = reportOf(
        snapshot, "Größe falsch: 日本語 e\u0301 🇩🇪\nZweite Zeile & mehr", true, "/home/al", FeedbackKind::suggestion);
    const std::optional<QUrl> url = r.mailtoURL();
    ASSERT_TRUE(url);
    const QByteArray encoded = url->toEncoded();
    // The allowed bytes run from 0x21 to 0x7E. A plain space is 0x20 and "ü" starts with 0xC3, so
    // either one left unescaped would fail.
    for (char c : encoded)
        EXPECT_TRUE(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F) << encoded.data();

    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).toStdString(), r.mailSubject());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).toStdString(), r.mailBody());
    // The message contains an ampersand, which would show up here as a third item if it had split
    // the body.
    EXPECT_EQ(query.queryItems().size(), 2);
}

TEST_F(FeedbackReportTest, ClipboardReportHoldsAddressSubjectAndBody)
{
    // The subject takes only the first line, while the body keeps both and shortens home.
    const FeedbackReport r = report("Why?\nBecause /home/al/x", false, "/home/al", FeedbackKind::question);
    EXPECT_EQ(
        r.clipboardReport(), "To: support@quarnel.app\nSubject: [Quarnel 1.4] Question: Why?\n\nWhy?\nBecause ~/x");

    const FeedbackReport withDiagnostics = report("Hi", true);
    EXPECT_EQ(withDiagnostics.clipboardReport(),
        "To: support@quarnel.app\nSubject: [Quarnel 1.4] Problem: Hi\n\n" + withDiagnostics.mailBody());
}

TEST_F(FeedbackReportTest, SupportAddressOverrideReachesTheMailAndTheCopy)
{
    // The plus sign is valid in the local part of an address and has to survive the way into the
    // URL.
    settings.set(SiteLinks::supportAddressKey, QStringLiteral("help+quarnel@mail.example.org"));
    const FeedbackReport r = report("Hi", false);
    const std::optional<QUrl> url = r.mailtoURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), QStringLiteral("help+quarnel@mail.example.org"));
    // The expected prefix is 45 characters long. The plus stays literal here because it belongs to
    // the path; in the query it is escaped.
    EXPECT_EQ(url->toEncoded().left(45), "mailto:help+quarnel@mail.example.org?subject=");
    EXPECT_EQ(r.clipboardReport().rfind("To: help+quarnel@mail.example.org\n", 0), 0u);
}

TEST_F(FeedbackReportTest, SiteLinksDefaultToTheSite)
{
    EXPECT_EQ(SiteLinks::home(), QUrl(QStringLiteral("https://quarnel.app")));
    // Each page is the home address plus one slash and the page name, although home itself ends
    // without a slash.
    EXPECT_EQ(SiteLinks::changelog().toString(), QStringLiteral("https://quarnel.app/changelog"));
    EXPECT_EQ(SiteLinks::terms().toString(), QStringLiteral("https://quarnel.app/terms"));
    EXPECT_EQ(SiteLinks::privacy().toString(), QStringLiteral("https://quarnel.app/privacy"));
    EXPECT_EQ(SiteLinks::supportAddress(), "support@quarnel.app");
}

TEST_F(FeedbackReportTest, SiteAddressOverrideIsReadOnEveryCall)
{
    // Home comes back as entered, with its slash, and the pages must not get a second one.
    settings.set(SiteLinks::siteAddressKey, QStringLiteral("https://example.org/quarnel/"));
    EXPECT_EQ(SiteLinks::home().toString(), QStringLiteral("https://example.org/quarnel/"));
    EXPECT_EQ(SiteLinks::changelog().toString(), QStringLiteral("https://example.org/quarnel/changelog"));
    EXPECT_EQ(SiteLinks::privacy().toString(), QStringLiteral("https://example.org/quarnel/privacy"));

    // Changed with nothing rebuilt, so a value remembered from the first call would fail. Plain
    // http and a port are accepted.
    settings.set(SiteLinks::siteAddressKey, QStringLiteral("http://localhost:8080"));
    EXPECT_EQ(SiteLinks::terms().toString(), QStringLiteral("http://localhost:8080/terms"));
}

TEST_F(FeedbackReportTest, InvalidOverridesFallBackToTheDefaults)
{
    // Each row breaks one requirement or more: an http or https scheme, a host, and no user name,
    // query or fragment.
    for (const char *site : {"",
             "not a url",
             "quarnel.app",
             "ftp://example.org",
             "https://",
             "https://user@example.org",
             "https://example.org/?q=1",
             "https://example.org/#top",
             "javascript:alert(1)",
             "file:///etc"}) {
        SCOPED_TRACE(site);
        settings.set(SiteLinks::siteAddressKey, QString::fromUtf8(site));
        EXPECT_EQ(SiteLinks::home(), QUrl(QStringLiteral("https://quarnel.app")));
        EXPECT_EQ(SiteLinks::changelog().toString(), QStringLiteral("https://quarnel.app/changelog"));
    }
    // An address needs exactly one "@", text on both sides, ASCII only, and no empty parts between
    // dots. Characters such as "?", "&" and "#" are refused because they could add fields to the
    // mailto URL or cut it off.
    for (const char *address : {"",
             "nobody",
             "@example.org",
             "help@",
             "a b@example.org",
             "help@example.org?cc=x@evil.example",
             "help@example.org&body=hi",
             "help@example.org#x",
             "help@ex@ample.org",
             ".help@example.org",
             "he..lp@example.org",
             "help@-example.org",
             "help@example..org",
             "help@example.org.",
             "hélp@example.org"}) {
        SCOPED_TRACE(address);
        settings.set(SiteLinks::supportAddressKey, QString::fromUtf8(address));
        EXPECT_FALSE(SiteLinks::isValidSupportAddress(address));
        EXPECT_EQ(SiteLinks::supportAddress(), "support@quarnel.app");
    }
    // Stored as a list instead of a string, which is also how Qt's INI format reads an unquoted
    // value containing a comma. It has to fall back like any malformed address.
    settings.set(SiteLinks::supportAddressKey, QStringList{QStringLiteral("a@b.org"), QStringLiteral("c@d.org")});
    EXPECT_EQ(SiteLinks::supportAddress(), "support@quarnel.app");
}
