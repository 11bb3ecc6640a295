/*
 * Lays out one folder line and routes the user's flips through its checkbox, which holds the only
 * on/off state. A click on the box, or one elsewhere in the row that `mouseReleaseEvent` passes
 * on, ends in the checkbox's `clicked` signal, which the constructor connects to `toggled`.
 * `setOn` changes the mark from code without taking that route.
 */
#include "app/shell/FolderRow.h"

#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace quarnel
{

FolderRow::FolderRow(const QString &path, int subfolders, QWidget *parent)
    : QWidget(parent)
    , m_checkBox(new QCheckBox)
    , m_path(new ElidedLabel(path, Qt::ElideMiddle))
    , m_count(makePlainLabel(countText(subfolders)))
{
    setObjectName(QStringLiteral("folderRow"));
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);

    m_checkBox->setObjectName(QStringLiteral("folderCheckBox"));
    m_checkBox->setAccessibleName(path);
    m_checkBox->setAccessibleDescription(m_count->text());
    m_path->setObjectName(QStringLiteral("folderPath"));
    m_path->setFont(AppFont::body());
    m_count->setObjectName(QStringLiteral("folderCount"));
    m_count->setFont(AppFont::callout());
    setForegroundColor(m_count, SemanticColor::secondary);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);
    // The widgets were made without a parent; adding them here gives them to the row, which then
    // deletes them.
    layout->addWidget(m_checkBox);
    layout->addWidget(new SymbolView(QStringLiteral("folder.fill"), SemanticColor::accent, 16));
    layout->addWidget(m_path, 1);
    layout->addWidget(m_count);

    // `clicked` is not emitted by `setChecked`, so a mark set from code never comes back as a
    // user's flip.
    connect(m_checkBox, &QCheckBox::clicked, this, &FolderRow::toggled);
}

QString FolderRow::countText(int subfolders)
{
    if (subfolders == 1)
        return QStringLiteral("1 folder");
    return formatKey(u"%lld folders", {subfolders});
}

bool FolderRow::isOn() const
{
    return m_checkBox->isChecked();
}

void FolderRow::setOn(bool on)
{
    // Silences the checkbox's own `toggled` signal too, until the function returns.
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(on);
}

QString FolderRow::path() const
{
    return m_path->text();
}

void FolderRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Clicks on the box itself never get here; those on the path, the symbol, the count or the padding do.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // A press dragged off the row and released outside it fails the `rect` test above and
        // flips nothing.
        m_checkBox->click();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace quarnel
