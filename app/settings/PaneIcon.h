#pragma once

#include "app/settings/SettingsPane.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace quarnel
{

/// A pane's icon: its symbol in white on a rounded square filled with a gradient of the pane's colour, `size`
/// pixels on a side.
class PaneIcon : public QWidget
{
    Q_OBJECT

public:
    PaneIcon(SettingsPane pane, int size, QWidget *parent = nullptr);

    SettingsPane pane() const { return m_pane; }

    void setPane(SettingsPane pane);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

    QSize minimumSizeHint() const override { return sizeHint(); }

    /// Draws the icon into the square `rect` with the colours of `palette`'s appearance.
    static void paint(QPainter &painter, const QRectF &rect, SettingsPane pane, const QPalette &palette);

    /// The icon as a pixmap of `size` pixels for `devicePixelRatio`, for list rows.
    static QPixmap pixmap(SettingsPane pane, int size, const QPalette &palette, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SettingsPane m_pane;
    int m_size;
};

} // namespace quarnel
