#pragma once

#include "app/ui/DynamicColor.h"

#include <QWidget>

namespace quarnel
{

/// One symbol drawn in a colour that follows the appearance, in a square of `side` pixels. Decorative unless given
/// an accessible name (the "Filtered" mark, for instance).
class SymbolView : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &symbol, const DynamicColor &color, int side, QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }

    void setSymbol(const QString &symbol);

    const DynamicColor &color() const { return m_color; }

    void setColor(const DynamicColor &color);

    int side() const { return m_side; }

    void setSide(int side);

    QSize sizeHint() const override { return QSize(m_side, m_side); }

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_symbol;
    DynamicColor m_color;
    int m_side;
};

} // namespace quarnel
