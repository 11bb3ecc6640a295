#pragma once

#include "app/ui/DynamicColor.h"

#include <QAbstractButton>

namespace quarnel
{

/// A borderless button that shows only a symbol ("xmark" to dismiss a banner, "minus.circle.fill" to remove a row).
/// With no title to read, it always carries an accessible name; it darkens while pressed and shows a focus ring.
class SymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    SymbolButton(const QString &symbol,
        const QString &accessibleName,
        const DynamicColor &color = SemanticColor::secondary,
        QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);

    void setColor(const DynamicColor &color);

    /// The symbol's side in pixels (16 by default); the button adds room for its focus ring.
    void setSymbolSide(int side);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_symbol;
    DynamicColor m_color;
    int m_side = 16;
};

} // namespace quarnel
