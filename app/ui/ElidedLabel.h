#pragma once

#include <QWidget>

namespace quarnel
{

/// One line of verbatim text that is cut with an ellipsis (at the start, in the middle or at the end) when it does
/// not fit. The full text is always its tooltip and its accessible name, so nothing is lost to the cut. It may be
/// narrower than its text: it asks for the full width but accepts any.
class ElidedLabel : public QWidget
{
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget *parent = nullptr);
    ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent = nullptr);

    /// The full text, as set.
    const QString &text() const { return m_text; }

    void setText(const QString &text);

    Qt::TextElideMode elideMode() const { return m_mode; }

    void setElideMode(Qt::TextElideMode mode);

    Qt::Alignment alignment() const { return m_alignment; }

    /// Horizontal alignment of the shown text within the label (leading by default).
    void setAlignment(Qt::Alignment alignment);

    /// The text as it is drawn at the current width.
    QString shownText() const;

    bool isElided() const { return shownText() != m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    Qt::Alignment m_alignment = Qt::AlignLeading;
};

} // namespace quarnel
