#pragma once

#include "app/ui/DynamicColor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace quarnel
{

class ElidedLabel;
class SymbolButton;
class SymbolView;

/// What one row of the Scanning pane's lists shows.
struct PathRowContent {
    /// The stored absolute path; shown with the home folder as "~".
    std::string path;
    QString systemImage;
    DynamicColor tint = SemanticColor::secondary;
    /// A short text before the remove button; absent for none.
    std::optional<QString> detail;
    /// The remove button's tooltip.
    QString removeHelp;
    /// The row's tooltip; empty for none.
    QString toolTip;

    bool operator==(const PathRowContent &) const = default;
};

/// One row of the scan locations or the ignored entries: a symbol, the path on one line (cut in the middle when too
/// long), an optional detail and a remove button. The path is verbatim text.
class PathRow : public QWidget
{
    Q_OBJECT

public:
    PathRow(const PathRowContent &content, std::function<void()> remove, QWidget *parent = nullptr);

    const PathRowContent &content() const { return m_content; }

    SymbolButton *removeButton() const { return m_remove; }

    ElidedLabel *pathLabel() const { return m_path; }

private:
    PathRowContent m_content;
    SymbolView *m_symbol;
    ElidedLabel *m_path;
    SymbolButton *m_remove;
};

} // namespace quarnel
