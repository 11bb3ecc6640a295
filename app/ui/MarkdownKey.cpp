/*
 * Fills a text key's placeholders in one left-to-right scan, which either copies the text or
 * writes it as HTML. One renderer object serves one call: it holds the arguments, the position of
 * the next one and the output mode. In HTML mode a span is rendered by a recursive call on its
 * inner text, which draws on the same position, so arguments keep their order across span borders.
 * Markup is recognised in the key alone; an argument goes straight to the output and isn't scanned
 * again.
 */
#include "app/ui/MarkdownKey.h"

#include <QFontDatabase>
#include <QLabel>

namespace quarnel
{

namespace
{

class KeyRenderer
{
public:
    KeyRenderer(std::initializer_list<KeyArgument> arguments, bool html)
        : m_arguments(arguments)
        , m_html(html)
    {
    }

    QString render(QStringView text, bool inCode = false)
    {
        QString out;
        qsizetype i = 0;
        while (i < text.size()) {
            const QStringView rest = text.mid(i);
            if (m_html && !inCode && rest.startsWith(QLatin1Char('`'))) {
                const qsizetype close = text.indexOf(QLatin1Char('`'), i + 1);
                // An unmatched mark gives -1 and an empty span gives i + 1; both fail here, so the
                // backtick is written as an ordinary character.
                if (close > i + 1) {
                    // Passing true turns off the span tests inside, so "**" within backticks stays
                    // as it is, while placeholders are still filled.
                    out += codeOpening() + render(text.mid(i + 1, close - i - 1), true) + QStringLiteral("</code>");
                    i = close + 1;
                    continue;
                }
            }
            if (m_html && !inCode && rest.startsWith(QLatin1String("**"))) {
                const qsizetype close = text.indexOf(QLatin1String("**"), i + 2);
                if (close > i + 2) {
                    out += QStringLiteral("<b>") + render(text.mid(i + 2, close - i - 2)) + QStringLiteral("</b>");
                    i = close + 2;
                    continue;
                }
            }
            // Tested before the placeholders, so "%%@" gives "%@" and uses no argument.
            if (rest.startsWith(QLatin1String("%%"))) {
                out += QLatin1Char('%');
                i += 2;
                continue;
            }
            if (rest.startsWith(QLatin1String("%@"))) {
                out += literal(nextArgument());
                i += 2;
                continue;
            }
            if (rest.startsWith(QLatin1String("%lld"))) {
                out += literal(nextArgument());
                i += 4;
                continue;
            }
            out += literal(text.mid(i, 1).toString());
            ++i;
        }
        return out;
    }

private:
    QString nextArgument()
    {
        if (m_next >= m_arguments.size())
            return {};
        return (m_arguments.begin() + m_next++)->text();
    }

    QString literal(const QString &text) const
    {
        if (!m_html)
            return text;
        return text.toHtmlEscaped();
    }

    static QString codeOpening()
    {
        const QString family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        return QStringLiteral("<code style=\"font-family:'%1'\">").arg(family.toHtmlEscaped());
    }

    // The list only refers to the caller's array, so a renderer must not outlive the call that
    // made it.
    std::initializer_list<KeyArgument> m_arguments;
    size_t m_next = 0;
    bool m_html;
};

} // namespace

QString formatKey(QStringView key, std::initializer_list<KeyArgument> arguments)
{
    return KeyRenderer(arguments, false).render(key);
}

QString markdownKeyHtml(QStringView key, std::initializer_list<KeyArgument> arguments)
{
    // Pre-wrap keeps a name's runs of spaces and the line breaks, and still wraps long lines.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + KeyRenderer(arguments, true).render(key)
        + QStringLiteral("</span>");
}

void setMarkdownKeyText(QLabel *label, QStringView key, std::initializer_list<KeyArgument> arguments)
{
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setText(markdownKeyHtml(key, arguments));
}

} // namespace quarnel
