#pragma once

#include "app/ui/ControlSize.h"

#include <QTimer>
#include <QWidget>

namespace quarnel
{

/// An indeterminate activity indicator: spokes that turn. It animates only while it is visible and motion is not
/// reduced; with reduced motion it shows still spokes. The spokes are the palette's text colour, fading.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(ControlSize size = ControlSize::regular, QWidget *parent = nullptr);

    ControlSize controlSize() const { return m_size; }

    void setControlSize(ControlSize size);

    /// Overrides the user's reduce-motion setting (`ReduceMotion::isOn()` by default).
    void setReduceMotion(bool reduce);

    bool reducesMotion() const { return m_reduceMotion; }

    /// True while the spokes turn: visible, and motion not reduced.
    bool isAnimating() const { return m_timer.isActive(); }

    /// The side of the indicator's square in pixels for a size.
    static int side(ControlSize size);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateTimer();

    ControlSize m_size;
    bool m_reduceMotion;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace quarnel
