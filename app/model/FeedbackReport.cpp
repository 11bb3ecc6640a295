#include "app/model/FeedbackReport.h"

#include "app/model/QtText.h"
#include "app/model/SiteLinks.h"
#include "core/base/ByteFormat.h"

#include <QByteArray>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace quarnel
{

namespace
{

bool isQuote(char16_t c)
{
    switch (c) {
    case u'"':
    case u'\'':
    case u'`':
    case u'\u2018':
    case u'\u2019':
    case u'\u201C':
    case u'\u201D':
    case u'\u00AB':
    case u'\u00BB':
        return true;
    default:
        return false;
    }
}

// Characters that may stand right before a path that starts with the home folder.
bool opensPath(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || isQuote(u) || u == u'(' || u == u'[' || u == u'{' || u == u'<';
}

// Characters that may stand right after the home folder when it is a whole path component.
bool closesPath(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'/' || c.isSpace() || isQuote(u) || u == u')' || u == u']' || u == u'}' || u == u'>';
}

// Replaces the home folder by "~" wherever it is a whole leading path (see the header). Matching the home folder
// anywhere would turn "/home/alice" into "~ice" for home "/home/al".
QString shorteningHome(const QString &text, const std::string &homeDirectory)
{
    QString home = qString(homeDirectory);
    while (home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.isEmpty())
        return text;

    QString result;
    qsizetype copiedUpTo = 0;
    qsizetype searchFrom = 0;
    qsizetype found;
    while ((found = text.indexOf(home, searchFrom)) >= 0) {
        const qsizetype end = found + home.size();
        const bool starts = found == 0 || opensPath(text.at(found - 1));
        const bool ends = end == text.size() || closesPath(text.at(end));
        if (starts && ends) {
            result += QStringView(text).mid(copiedUpTo, found - copiedUpTo);
            result += QLatin1Char('~');
            copiedUpTo = end;
            searchFrom = end;
        } else {
            searchFrom = found + 1;
        }
    }
    if (copiedUpTo == 0)
        return text;
    result += QStringView(text).mid(copiedUpTo);
    return result;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The first non-empty line, spaces and tabs trimmed; empty when there is none or it is blank.
QString firstLine(const QString &message)
{
    qsizetype start = 0;
    while (start < message.size() && isLineBreak(message.at(start)))
        ++start;
    qsizetype end = start;
    while (end < message.size() && !isLineBreak(message.at(end)))
        ++end;
    while (start < end && isHorizontalSpace(message.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(message.at(end - 1)))
        --end;
    return message.mid(start, end - start);
}

// The first `limit` grapheme clusters, followed by "…" when the text had more.
QString cutToCharacters(const QString &text, std::size_t limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (std::size_t count = 0; count < limit; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
    }
    if (position >= text.size())
        return text;
    return text.left(position) + QChar(0x2026);
}

std::string decimal(std::int64_t value)
{
    return std::to_string(value);
}

// "%.1f" without the process locale (Qt sets it from the environment), so the report always reads "1.5 s".
std::string oneDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return "?";
    return std::string(buffer, result.ptr);
}

std::string joined(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
    return result;
}

// Everything a mailto query value may carry unencoded: RFC 3986's query characters except "&=+?#". Letters, digits
// and "-._~" are never encoded by QUrl::toPercentEncoding.
const QByteArray &queryValueCharacters()
{
    static const QByteArray characters("!$'()*,;:@/");
    return characters;
}

} // namespace

std::string FeedbackReport::mailSubject() const
{
    std::string subject = "[Quarnel " + snapshot.appVersion + "] " + std::string(rawValue(draft.kind));
    const QString line = firstLine(qString(draft.message));
    if (line.isEmpty())
        return subject;
    const QString text = cutToCharacters(shorteningHome(line, homeDirectory), maxSubjectCharacters);
    return subject + ": " + text.toStdString();
}

std::string FeedbackReport::diagnosticsText(std::size_t logLines) const
{
    const Snapshot &s = snapshot;
    std::vector<std::string> lines;
    lines.push_back("Quarnel " + s.appVersion + " (" + s.build + ")");
    lines.push_back(s.osVersion + ", " + s.hardwareModel);
    lines.push_back("Locale: " + s.locale);
    lines.push_back("Scan locations: " + decimal(s.scanRootCount) + ", ignored: " + decimal(s.ignoredCount)
        + ", dry run: " + (s.dryRun ? "on" : "off"));
    lines.push_back("Disabled categories: "
        + (s.disabledCategories.empty() ? std::string("none") : joined(s.disabledCategories, ", ")));
    if (const std::optional<ScanSummary> &scan = s.lastScan) {
        lines.push_back("Last scan: " + decimal(scan->projectCount) + " projects, " + decimal(scan->artifactCount)
            + " items, " + decimal(scan->unreadableCount) + " unreadable, "
            + decimal(static_cast<std::int64_t>(scan->missingRoots.size())) + " missing locations, "
            + oneDecimal(scan->duration) + " s");
    } else {
        lines.push_back("Last scan: none this session");
    }
    if (!s.warnings.empty()) {
        lines.push_back("Warnings:");
        for (const std::string &warning : s.warnings)
            lines.push_back("  " + shorteningHome(qString(warning), homeDirectory).toStdString());
    }
    const std::size_t shown = std::min({logLines, s.recentLog.size(), maxLogLines});
    if (shown > 0) {
        lines.push_back("Recent cleanup log:");
        for (std::size_t i = 0; i < shown; ++i) {
            const Snapshot::LogLine &line = s.recentLog[i];
            lines.push_back("  " + formatISO8601(line.date) + "  " + line.ruleID + "  " + ByteFormat::string(line.bytes)
                + "  " + line.state);
        }
    }
    if (!s.recentMessages.empty()) {
        lines.push_back("Recent messages:");
        for (const std::string &message : s.recentMessages)
            lines.push_back("  " + shorteningHome(qString(message), homeDirectory).toStdString());
    }
    return joined(lines, "\n");
}

std::string FeedbackReport::mailBody() const
{
    // QString::trimmed drops Unicode white space and line breaks of every kind; the round trip also replaces
    // invalid UTF-8, so the body is always valid text.
    const std::string message = shorteningHome(qString(draft.message).trimmed(), homeDirectory).toStdString();
    if (!draft.includeDiagnostics)
        return message;
    const std::string head = message + "\n\n---\n";
    std::size_t logLines = std::min(snapshot.recentLog.size(), maxLogLines);
    while (true) {
        std::string candidate = head + diagnosticsText(logLines);
        if (candidate.size() <= maxMailBodyBytes || logLines == 0)
            return candidate;
        --logLines;
    }
}

std::optional<QUrl> FeedbackReport::mailtoURL() const
{
    const QByteArray &allowed = queryValueCharacters();
    QByteArray encoded = "mailto:";
    // The address only ever holds characters that need no encoding; encoding it anyway keeps the URL's structure
    // out of any setting's hands.
    encoded += QUrl::toPercentEncoding(qString(SiteLinks::supportAddress()), "@+");
    encoded += "?subject=";
    encoded += QUrl::toPercentEncoding(qString(mailSubject()), allowed);
    encoded += "&body=";
    encoded += QUrl::toPercentEncoding(qString(mailBody()), allowed);
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::string FeedbackReport::clipboardReport() const
{
    return "To: " + SiteLinks::supportAddress() + "\n" + "Subject: " + mailSubject() + "\n\n" + mailBody();
}

} // namespace quarnel
