#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace quarnel
{

/// A row of segments of which exactly one is chosen (or none, until one is set). Each segment is a button with its
/// title as accessible name, seen by assistive tools as one of a group of radio buttons; Tab reaches the chosen
/// segment, Left and Right choose its neighbours. `activated` tells what the user chose, `currentChanged` every
/// change.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    int count() const { return static_cast<int>(m_segments.size()); }

    /// The chosen segment, -1 when none is.
    int currentIndex() const { return m_current; }

    /// Chooses a segment (-1 for none) without counting as a user action (no `activated`).
    void setCurrentIndex(int index);

    /// The button of one segment, for tests and for a window that names it.
    QAbstractButton *segment(int index) const;

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void activated(int index);
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Segment;

    /// Moves the choice by `delta` segments, as the user did from the keyboard.
    void step(int delta);
    void choose(int index, bool byUser);

    QList<QAbstractButton *> m_segments;
    QHBoxLayout *m_layout;
    int m_current = -1;
};

} // namespace quarnel
