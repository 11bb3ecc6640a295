#pragma once

#include <QTimer>
#include <QWidget>

namespace quarnel
{

/// A pair of arrows that raise or lower a whole number by one within a range; it never leaves the range. Clicking
/// an arrow (held down, it repeats), the Up and Down keys and an assistive tool's increase and decrease actions all
/// step it. It shows no number itself: a text field next to it does. Assistive tools see a spin box with the
/// stepper's accessible name and value.
class Stepper : public QWidget
{
    Q_OBJECT

public:
    explicit Stepper(QWidget *parent = nullptr);

    int value() const { return m_value; }

    int minimum() const { return m_minimum; }

    int maximum() const { return m_maximum; }

    /// The range, both ends included (`maximum` below `minimum` is raised to it); the value is clamped into it.
    void setRange(int minimum, int maximum);

    /// Sets the value, clamped into the range. A change emits `valueChanged` but not `stepped`: it is not the
    /// user's doing.
    void setValue(int value);

    /// Steps by `steps` as the user would: clamped, and `stepped` follows `valueChanged` when the value changed.
    void stepBy(int steps);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    /// Every change of the value.
    void valueChanged(int value);

    /// A change the user made with the arrows, the keyboard or an assistive tool.
    void stepped(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF body() const;
    void repeat();

    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 99;
    int m_pressed = 0; // +1 while the upper arrow is held, -1 for the lower, 0 otherwise
    QTimer m_repeat;
};

} // namespace quarnel
