#include "app/model/LocalizedText.h"

#include "app/model/QtText.h"

#include <QChar>
#include <QCollator>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace quarnel::LocalizedText
{

QString caseInsensitiveKey(const QString &text)
{
    // Lower-casing first applies the locale's own rules (Turkish dotted and dotless i); folding then evens out what
    // lower case leaves apart, such as the final sigma. Lower-casing can decompose ("İ" becomes "i" and a combining
    // dot), so the result is composed again.
    return QLocale()
        .toLower(text.normalized(QString::NormalizationForm_C))
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

bool caseInsensitiveContains(std::string_view text, std::string_view fragment)
{
    return containsCaseInsensitiveKey(text, caseInsensitiveKey(qString(fragment)));
}

bool containsCaseInsensitiveKey(std::string_view text, const QString &fragmentKey)
{
    return containsCaseInsensitiveKey(FoldedText{caseInsensitiveKey(qString(text)), false}, fragmentKey);
}

CaseFolder::CaseFolder()
{
    const QString upper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    m_plainASCII = caseInsensitiveKey(upper) == QStringLiteral("abcdefghijklmnopqrstuvwxyz");
}

FoldedText CaseFolder::fold(std::string_view text) const
{
    const bool ascii = std::ranges::all_of(text, [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    });
    if (!ascii || !m_plainASCII)
        return FoldedText{caseInsensitiveKey(qString(text)), false};
    QString key(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar *out = key.data();
    for (char c : text)
        *out++ = QLatin1Char(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    // CR LF is the one pair of ASCII characters that forms a single character.
    return FoldedText{std::move(key), text.find("\r\n") == std::string_view::npos};
}

bool containsCaseInsensitiveKey(const FoldedText &text, const QString &fragmentKey)
{
    if (fragmentKey.isEmpty())
        return true;
    const QString &key = text.key;
    qsizetype from = key.indexOf(fragmentKey);
    if (from < 0)
        return false;
    if (text.boundariesEverywhere)
        return true;
    // Composed text still keeps some marks apart (no precomposed letter exists for every pair): a match that starts
    // or ends inside a character would find a bare letter in an accented one.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, key);
    const auto isCharacterBoundary = [&](qsizetype position) {
        characters.setPosition(position);
        return characters.isAtBoundary();
    };
    for (; from >= 0; from = key.indexOf(fragmentKey, from + 1)) {
        if (isCharacterBoundary(from) && isCharacterBoundary(from + fragmentKey.size()))
            return true;
    }
    return false;
}

QString searchKey(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    // By code point, so that marks outside the Basic Multilingual Plane are recognised too.
    for (char32_t codePoint : decomposed.toUcs4()) {
        if (QChar::isMark(codePoint))
            continue;
        kept.append(QString::fromUcs4(&codePoint, 1));
    }
    return kept.toCaseFolded();
}

bool standardContains(std::string_view text, std::string_view fragment)
{
    return containsSearchKey(text, searchKey(qString(fragment)));
}

bool containsSearchKey(std::string_view text, const QString &fragmentKey)
{
    if (fragmentKey.isEmpty())
        return true;
    return searchKey(qString(text)).contains(fragmentKey);
}

QCollator standardCollator()
{
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

int standardCompare(std::string_view a, std::string_view b)
{
    return standardCollator().compare(qString(a), qString(b));
}

} // namespace quarnel::LocalizedText
