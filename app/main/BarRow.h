#pragma once

#include "app/ui/DynamicColor.h"

#include <QAbstractButton>
#include <QString>

#include <cstdint>

namespace quarnel
{

/// One row of the overview's activity, category and project sections: an optional symbol, a label, the size at the
/// trailing edge and under them a thin bar whose length is `fraction` of the track (at least a 3 px sliver for any
/// non-empty row). A row with an action is a button; without one it is inert (no focus, clicks do nothing). Label and
/// tooltip are shown verbatim.
class BarRow : public QAbstractButton
{
    Q_OBJECT

public:
    struct Content {
        QString label;
        /// A symbol name; empty for none.
        QString symbol;
        std::int64_t bytes = 0;
        /// Of the track's width, 0…1.
        double fraction = 0;
        DynamicColor color = SemanticColor::accent;
        bool isFiltered = false;
        QString help;
        bool hasAction = false;

        bool operator==(const Content &) const = default;
    };

    explicit BarRow(QWidget *parent = nullptr);

    const Content &content() const { return m_content; }

    void setContent(const Content &content);

    /// The size as shown.
    QString sizeText() const;

    /// The bar's width on a track this wide: 0 below 1 byte, else at least 3.
    static double barWidth(std::int64_t bytes, double fraction, double trackWidth);

    /// The track at the current size.
    QRectF trackRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    Content m_content;
};

} // namespace quarnel
