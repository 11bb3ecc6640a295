#pragma once

#include "app/ui/ControlSize.h"

#include <QAbstractButton>

namespace quarnel
{

/// An on/off switch. It is a checkable button, so Space toggles it from the keyboard, `clicked` reports what the
/// user did and `toggled` every change. A mixed state shows a switch that stands for several settings of which only
/// some are on; pressing it then turns it on. Assistive tools see a check box with its accessible name (the label
/// the window shows next to it, or a hidden one).
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    ControlSize controlSize() const { return m_size; }

    void setControlSize(ControlSize size);

    /// Checked, unchecked or mixed (`Qt::PartiallyChecked`).
    Qt::CheckState checkState() const;

    /// Sets the state without counting as a user action (no `clicked`).
    void setCheckState(Qt::CheckState state);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void checkStateChanged(Qt::CheckState state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;
    void checkStateSet() override;
    bool hitButton(const QPoint &position) const override;

private:
    QSizeF trackSize() const;
    void setMixed(bool mixed);
    void reportState();

    ControlSize m_size = ControlSize::regular;
    bool m_mixed = false;
    Qt::CheckState m_reported = Qt::Unchecked;
    bool m_settingState = false;
};

} // namespace quarnel
