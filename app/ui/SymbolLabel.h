#pragma once

#include "app/ui/DynamicColor.h"

#include <QWidget>

class QLabel;

namespace quarnel
{

class SymbolView;

/// A symbol before a text that wraps onto as many lines as it needs, the symbol centred on the first line. The text
/// is plain (`setText`) or the rich text of a Markdown key (`setRichText`). The symbol and the text each take a
/// colour that follows the appearance: "text and symbol orange", or an orange symbol before primary text.
class SymbolLabel : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, const DynamicColor &color, QWidget *parent = nullptr);

    /// Shows `text` verbatim.
    void setText(const QString &text);

    /// Shows rich text made by `markdownKeyHtml`; never pass data through here unescaped.
    void setRichText(const QString &html);

    void setSymbol(const QString &symbol);

    /// Colours both the symbol and the text.
    void setColor(const DynamicColor &color);

    void setSymbolColor(const DynamicColor &color);

    void setTextColor(const DynamicColor &color);

    /// Pixels between the symbol and the text (6 by default).
    void setSpacing(int spacing);

    QLabel *label() const { return m_label; }

    SymbolView *symbolView() const { return m_symbol; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void alignSymbol();

    SymbolView *m_symbol;
    QLabel *m_label;
};

} // namespace quarnel
