#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <concepts>
#include <initializer_list>

class QLabel;

namespace quarnel
{

/// One value for a placeholder of a text key: a text, or a whole number written in the default locale.
class KeyArgument
{
public:
    KeyArgument(const QString &text)
        : m_text(text)
    {
    }

    template <std::integral Number>

    requires(!std::same_as<Number, bool>) KeyArgument(Number number)
    {
        if constexpr (std::is_signed_v<Number>)
            m_text = QLocale().toString(static_cast<qlonglong>(number));
        else
            m_text = QLocale().toString(static_cast<qulonglong>(number));
    }

    const QString &text() const { return m_text; }

private:
    QString m_text;
};

/// A text key with its placeholders filled, as plain text: each "%@" and "%lld" takes the next argument in order,
/// "%%" is a percent sign; a placeholder without an argument is left empty. Show the result with `Qt::PlainText`.
QString formatKey(QStringView key, std::initializer_list<KeyArgument> arguments = {});

/// A key with inline Markdown as rich text: its "**bold**" spans become bold and its backtick spans code, then the
/// placeholders are filled with the arguments escaped, so no argument can add markup ("**x**" or "<b>x" in a name
/// shows literally). Everything else of the key is escaped too; spaces and line breaks are kept.
QString markdownKeyHtml(QStringView key, std::initializer_list<KeyArgument> arguments = {});

/// Shows `markdownKeyHtml(key, arguments)` in `label` as rich text that opens no links.
void setMarkdownKeyText(QLabel *label, QStringView key, std::initializer_list<KeyArgument> arguments = {});

} // namespace quarnel
