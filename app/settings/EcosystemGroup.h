// One ecosystem's disclosure group in the Cleanup Rules pane.
#pragma once

#include "app/model/Breakdown.h"
#include "core/rules/Ecosystem.h"
#include "core/rules/RuleCategory.h"

#include <QWidget>

#include <map>
#include <set>
#include <vector>

class QLabel;

namespace quarnel
{

class RuleCategoryRow;
class SymbolView;
class ToggleSwitch;

/// The header of a disclosure group: a button with an expanded state to assistive tools. A click, Space or Return
/// asks to open or close the group, Right to open it and Left to close it; the owner decides and shows the outcome
/// with `setExpanded`.
class DisclosureHeader : public QWidget
{
    Q_OBJECT

public:
    explicit DisclosureHeader(QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }

    void setExpanded(bool expanded);

signals:
    void toggleRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_expanded = false;
};

/// One ecosystem of the Cleanup Rules pane, as a disclosure group: a header row (its colour, its name, how many of
/// its categories are on when only some are, what the last scan found of it, and a switch for all its categories)
/// over one row per matching category while it is open. A click anywhere on the header outside the switch asks to
/// open or close it; the pane decides. GUI thread only.
class EcosystemGroup : public QWidget
{
    Q_OBJECT

public:
    explicit EcosystemGroup(Ecosystem ecosystem, QWidget *parent = nullptr);

    Ecosystem ecosystem() const { return m_ecosystem; }

    /// Shows the group: open or closed, the rows of `matching` (in category order) and the on/off state of every
    /// category from `disabled` and the footprints.
    void showState(bool isExpanded,
        const std::vector<RuleCategory> &matching,
        const std::set<RuleCategory> &disabled,
        const std::map<RuleCategory, RuleFootprint> &footprints);

    bool isExpanded() const { return m_expanded; }

    ToggleSwitch *headerSwitch() const { return m_switch; }

    DisclosureHeader *header() const { return m_header; }

    QLabel *countLabel() const { return m_count; }

    QLabel *bytesLabel() const { return m_bytes; }

    /// The row of `category`; null when the ecosystem has none.
    RuleCategoryRow *row(RuleCategory category) const;

    /// The header switch's tooltip for the current states.
    static QString switchToolTip(Ecosystem ecosystem, bool allOn);

    /// A hairline above the group, between it and the one before.
    void setShowsDivider(bool shows);

signals:
    void headerClicked();
    /// The user switched every category of the ecosystem on or off.
    void allSwitched(bool on);
    /// The user switched one category with its checkbox.
    void categorySwitched(RuleCategory category, bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ecosystem m_ecosystem;
    std::vector<RuleCategory> m_categories;
    bool m_expanded = false;
    bool m_showsDivider = false;
    DisclosureHeader *m_header;
    SymbolView *m_chevron;
    QLabel *m_count;
    QLabel *m_bytes;
    ToggleSwitch *m_switch;
    QWidget *m_content;
    std::vector<RuleCategoryRow *> m_rows;
};

} // namespace quarnel
