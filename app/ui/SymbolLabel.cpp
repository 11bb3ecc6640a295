/*
 * Puts a symbol and a wrapping label side by side and passes text, colours and spacing on to them.
 * What it adds is an accessible name that follows the text, and a symbol that is resized to the
 * text's line height when the font changes.
 */
#include "app/ui/SymbolLabel.h"

#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocumentFragment>

namespace quarnel
{

// The symbol is created before the label, so it starts at this widget's own font height;
// alignSymbol() corrects it at the end, once the label exists.
SymbolLabel::SymbolLabel(const QString &symbol, const DynamicColor &color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(symbol, color, fontMetrics().height(), this))
    , m_label(makePlainLabel(QString(), this))
{
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setForegroundColor(m_label, color);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_label, 1);
    alignSymbol();
}

void SymbolLabel::setText(const QString &text)
{
    setPlainLabelText(m_label, text);
    setAccessibleName(text);
}

void SymbolLabel::setRichText(const QString &html)
{
    // Set before the text, so that the label reads it as markup whatever format was left by an
    // earlier text.
    m_label->setTextFormat(Qt::RichText);
    // The label then reports a clicked link through its linkActivated signal instead of opening
    // it.
    m_label->setOpenExternalLinks(false);
    m_label->setText(html);
    // Assistive tools get the words without the markup.
    setAccessibleName(QTextDocumentFragment::fromHtml(html).toPlainText());
}

void SymbolLabel::setSymbol(const QString &symbol)
{
    m_symbol->setSymbol(symbol);
}

void SymbolLabel::setColor(const DynamicColor &color)
{
    setSymbolColor(color);
    setTextColor(color);
}

void SymbolLabel::setSymbolColor(const DynamicColor &color)
{
    m_symbol->setColor(color);
}

void SymbolLabel::setTextColor(const DynamicColor &color)
{
    setForegroundColor(m_label, color);
}

void SymbolLabel::setSpacing(int spacing)
{
    // The cast holds because the constructor installs a QHBoxLayout; another kind of layout there
    // would break it.
    static_cast<QHBoxLayout *>(layout())->setSpacing(spacing);
}

void SymbolLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        alignSymbol();
}

void SymbolLabel::alignSymbol()
{
    // The symbol is as tall as a line of the text, so top alignment centres it on the first line.
    const int line = m_label->fontMetrics().height();
    m_symbol->setSide(line);
}

} // namespace quarnel
