#pragma once

#include <QAbstractButton>
#include <QString>

namespace quarnel
{

/// A button drawn as a link: its title in the accent colour with no bezel, optionally after a symbol
/// ("chevron.left" for a back link), underlined while the pointer is over it. Titles are the windows' own constant
/// texts.
class LinkButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);

    /// A symbol name shown before the title; empty for none.
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int symbolSide() const;

    QString m_symbol;
    bool m_hovered = false;
};

} // namespace quarnel
