#include "app/settings/PathRow.h"

#include "app/ui/AppFont.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"
#include "core/base/PathUtil.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quarnel
{

PathRow::PathRow(const PathRowContent &content, std::function<void()> remove, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_symbol(new SymbolView(content.systemImage, content.tint, 16, this))
    , m_path(
          new ElidedLabel(QString::fromStdString(PathUtil::abbreviatingWithTilde(content.path)), Qt::ElideMiddle, this))
    , m_remove(
          new SymbolButton(QStringLiteral("minus.circle.fill"), content.removeHelp, SemanticColor::secondary, this))
{
    setObjectName(QStringLiteral("pathRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *symbolFrame = new QWidget(this);
    symbolFrame->setFixedWidth(18);
    auto *symbolLayout = new QHBoxLayout(symbolFrame);
    symbolLayout->setContentsMargins(0, 0, 0, 0);
    symbolLayout->addWidget(m_symbol, 0, Qt::AlignCenter);
    m_symbol->setObjectName(QStringLiteral("pathRowSymbol"));
    row->addWidget(symbolFrame);

    m_path->setObjectName(QStringLiteral("pathRowPath"));
    row->addWidget(m_path, 1);

    if (content.detail) {
        QLabel *detail = makePlainLabel(*content.detail, this);
        detail->setObjectName(QStringLiteral("pathRowDetail"));
        detail->setFont(AppFont::caption());
        setForegroundColor(detail, SemanticColor::secondary);
        row->addWidget(detail);
    }

    m_remove->setObjectName(QStringLiteral("pathRowRemove"));
    setPlainToolTip(m_remove, content.removeHelp);
    // A list of remove buttons that all say "Stop scanning this folder" leaves a screen reader user guessing which.
    m_remove->setAccessibleName(content.removeHelp + QStringLiteral(": ") + m_path->text());
    row->addWidget(m_remove);
    connect(m_remove, &SymbolButton::clicked, this, [remove = std::move(remove)] {
        remove();
    });

    // The row's reason shows over the whole row, the path included (the label's own tooltip is only the path,
    // which the reason names too).
    if (!content.toolTip.isEmpty()) {
        setPlainToolTip(this, content.toolTip);
        setPlainToolTip(m_path, content.toolTip);
    }
}

} // namespace quarnel
