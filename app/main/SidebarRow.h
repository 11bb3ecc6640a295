// One row of the main window's sidebar.
#pragma once

#include "app/ui/DynamicColor.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <optional>

namespace quarnel
{

/// One row of the main window's sidebar: an icon (a symbol, or a small coloured dot), a title and, at the trailing
/// edge, a count badge (none for 0) or a caption. A selectable row shows its selection; an emphasised row draws its
/// title semibold with the "Filtered" mark after it. Titles are verbatim text.
class SidebarRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 28;

    explicit SidebarRow(QWidget *parent = nullptr);

    void setTitle(const QString &title);

    const QString &title() const { return m_title; }

    void setSymbol(const QString &symbol, const DynamicColor &color);

    const QString &symbol() const { return m_symbol; }

    /// An 8 × 8 circle instead of a symbol.
    void setDot(const DynamicColor &color);

    bool hasDot() const { return m_dot; }

    const DynamicColor &iconColor() const { return m_iconColor; }

    /// A count badge; 0 shows none.
    void setBadge(std::int64_t count);

    std::int64_t badge() const { return m_badge; }

    /// A trailing caption in place of a badge; empty shows none.
    void setCaption(const QString &caption);

    const QString &caption() const { return m_caption; }

    /// Shows the row as selected; a checkable row (one of a set of exclusive choices) is checked too.
    void setSelected(bool selected);

    bool isSelected() const { return m_selected; }

    void setEmphasized(bool emphasized);

    /// A row that switches a filter on and off: a toggle that assistive tools see checked while it is emphasised.
    void setFilterToggle(bool toggle);

    bool isFilterToggle() const { return m_filterToggle; }

    bool isEmphasized() const { return m_emphasized; }

    /// The title as the row's width lets it be drawn: whole, or cut with "…".
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateAccessibleName();
    /// The room the badge or the caption takes at the trailing edge, with the gap before it.
    qreal trailingWidth() const;

    QString m_title;
    QString m_symbol;
    DynamicColor m_iconColor = SemanticColor::secondary;
    bool m_dot = false;
    std::int64_t m_badge = 0;
    QString m_caption;
    bool m_selected = false;
    bool m_emphasized = false;
    bool m_filterToggle = false;
    bool m_hovered = false;
};

} // namespace quarnel
