#include "app/model/LocalizedText.h"

#include <QChar>
#include <QCollator>
#include <QLocale>

namespace quarnel::LocalizedText
{

namespace
{

QString fromUTF8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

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
    return containsSearchKey(text, searchKey(fromUTF8(fragment)));
}

bool containsSearchKey(std::string_view text, const QString &fragmentKey)
{
    if (fragmentKey.isEmpty())
        return true;
    return searchKey(fromUTF8(text)).contains(fragmentKey);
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
    return standardCollator().compare(fromUTF8(a), fromUTF8(b));
}

} // namespace quarnel::LocalizedText
