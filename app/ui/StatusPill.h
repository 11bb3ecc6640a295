// A project's activity status as a coloured capsule.
#pragma once

#include "core/rules/ActivitySettings.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

namespace quarnel
{

/// A project's activity status as a coloured capsule: "Active" (orange), "Older" (yellow) or "Inactive" (green), its
/// tooltip the age range of the status under the current activity settings. The painting is static so that the
/// project table draws it in its cells; the widget is for views that show one project.
class StatusPill : public QWidget
{
    Q_OBJECT

public:
    static QString text(ActivityStatus status);
    /// The tooltip: the source's label and the status's age range ("Last Git activity 7–21 days ago").
    static QString help(ActivityStatus status, const ActivitySettings &settings);
    static QFont font();
    static QSizeF size(ActivityStatus status);

    /// The capsule's fill and its text's colour on `background`. On a selected row (`selected`, `background` the
    /// selection) the capsule is filled with its status colour in full, so that the hue stays apart from the
    /// selection, and the text is black or white, whichever reads better on it.
    struct Colors {
        QColor fill;
        QColor text;
    };

    static Colors colors(ActivityStatus status, const QPalette &palette, const QColor &background, bool selected);

    /// Paints the pill at its ideal size, vertically centred at the leading edge of `bounds`, over `background`.
    static void paint(QPainter &painter,
        const QRectF &bounds,
        ActivityStatus status,
        const QPalette &palette,
        const QColor &background,
        bool selected = false);

    StatusPill(ActivityStatus status, const ActivitySettings &settings, QWidget *parent = nullptr);

    ActivityStatus status() const { return m_status; }

    void setStatus(ActivityStatus status, const ActivitySettings &settings);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ActivityStatus m_status;
};

} // namespace quarnel
