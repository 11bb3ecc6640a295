// One rule category's row in the Cleanup Rules pane.
#pragma once

#include "app/model/Breakdown.h"
#include "core/rules/RuleCategory.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;

namespace quarnel
{

/// One rule category in the Cleanup Rules pane: its checkbox (drawn only when its ecosystem has more than one
/// category; otherwise the group's switch alone turns it on and off, and the empty place keeps the texts aligned),
/// its title with a "Needs reinstall" tag when one of its rules needs a reinstall, its summary, one chip per rule
/// folder (the rule's reason and recovery as tooltip), and what the last scan found of it. The texts are drawn at
/// half opacity while the category is off.
class RuleCategoryRow : public QWidget
{
    Q_OBJECT

public:
    RuleCategoryRow(RuleCategory category, bool showsCheckbox, QWidget *parent = nullptr);

    RuleCategory category() const { return m_category; }

    /// Shows whether the category is on and its footprint (absent: the known projects hold none of it).
    void showState(bool isOn, const std::optional<RuleFootprint> &footprint);

    QCheckBox *checkbox() const { return m_checkbox; }

    /// The size and project count; hidden without a footprint.
    QLabel *bytesLabel() const { return m_bytes; }

    QLabel *projectsLabel() const { return m_projects; }

    /// "1 project", otherwise "N projects".
    static QString projectCountText(std::int64_t projects);

    /// A chip's tooltip: the rule's reason, a space and its recovery, without backquotes.
    static QString chipToolTip(std::string_view reason, std::string_view recovery);

signals:
    /// The user turned the category on or off with its checkbox.
    void toggled(bool isOn);

private:
    RuleCategory m_category;
    QCheckBox *m_checkbox;
    QWidget *m_texts;
    QGraphicsOpacityEffect *m_fade;
    QWidget *m_footprint;
    QLabel *m_bytes;
    QLabel *m_projects;
};

} // namespace quarnel
