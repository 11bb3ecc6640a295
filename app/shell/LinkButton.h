#pragma once

#include <QAbstractButton>

class QAction;

namespace quarnel
{

/// A text that acts as a link: drawn in the link colour, underlined while the pointer is over it, with a pointing
/// hand. Made from a title, or from an action whose text, enabled state and trigger it follows. The title is never
/// taken for a mnemonic or for markup.
class LinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);

    /// Shows `action`'s text and enabled state and triggers it when clicked.
    explicit LinkButton(QAction *action, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace quarnel
