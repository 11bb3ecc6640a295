#pragma once

#include <QAbstractButton>
#include <QString>

class QAction;

namespace quarnel
{

/// A button drawn as a link: its title in the accent colour with no bezel, optionally after a symbol
/// ("chevron.left" for a back link), underlined while the pointer is over it. Made from a title, or from an action
/// whose text, enabled state and trigger it follows. The title is never taken for a mnemonic or for markup.
class LinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);

    /// Shows `action`'s text and enabled state and triggers it when clicked.
    explicit LinkButton(QAction *action, QWidget *parent = nullptr);

    /// A symbol name shown before the title; empty for none.
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int symbolSide() const;

    QString m_symbol;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

} // namespace quarnel
