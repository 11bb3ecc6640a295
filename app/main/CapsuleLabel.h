#pragma once

#include "app/ui/DynamicColor.h"

#include <QString>
#include <QWidget>

namespace quarnel
{

/// A short text, optionally after a symbol, on a filled capsule that keeps its ideal size: the inspector's artifact
/// tags, its status pill and its ecosystem capsules. Text and colours are set by the owner; the text is drawn
/// verbatim.
class CapsuleLabel : public QWidget
{
    Q_OBJECT

public:
    CapsuleLabel(
        const QString &text, const DynamicColor &foreground, const DynamicColor &fill, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }

    void setText(const QString &text);

    /// A symbol name before the text; empty for none.
    void setSymbol(const QString &symbol);

    void setColors(const DynamicColor &foreground, const DynamicColor &fill);

    /// Pixels left and right of the content (5 by default) and above and below it (1 by default).
    void setPadding(int horizontal, int vertical);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int symbolSide() const;

    QString m_text;
    QString m_symbol;
    DynamicColor m_foreground;
    DynamicColor m_fill;
    int m_horizontalPadding = 5;
    int m_verticalPadding = 1;
};

} // namespace quarnel
