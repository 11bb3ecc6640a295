#include "app/main/ScanProgressView.h"

#include "app/model/ScansModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Spinner.h"
#include "app/ui/TextSafety.h"

#include <QHBoxLayout>

namespace quarnel
{

namespace
{

// Counts without digit grouping, as the format's "%lld" writes them.
QString count(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

QString ScanProgressView::text(const ScanState &state)
{
    if (!state.progress)
        return QStringLiteral("Starting…");
    const ScanProgress &progress = *state.progress;
    if (const ScanProgress::Sizing *sizing = progress.sizing())
        return QStringLiteral("Measuring %1/%2").arg(count(sizing->done), count(sizing->total));
    return QStringLiteral("%1 projects · %2 folders")
        .arg(count(progress.projectsFound), count(progress.directoriesVisited));
}

QString ScanProgressView::help(const ScanState &state)
{
    return state.progress ? QString::fromStdString(state.progress->currentPath) : QString();
}

ScanProgressView::ScanProgressView(ScansModel &scansModel, QWidget *parent)
    : QWidget(parent)
    , m_scansModel(scansModel)
    , m_spinner(new Spinner(ControlSize::small))
    , m_label(new ElidedLabel(Qt::ElideRight))
{
    setObjectName(QStringLiteral("scanProgress"));
    m_label->setObjectName(QStringLiteral("scanProgressText"));
    m_label->setFont(AppFont::callout());
    setForegroundColor(m_label, SemanticColor::secondary);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    layout->setSpacing(8);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    setFixedWidth(contentWidth + 2 * sideMargin);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *refresher = new CoalescedRefresh(this, [this] {
        refresh();
    });
    refresher->watch(&m_scansModel, &ScansModel::scanStateChanged);
    refresh();
}

QString ScanProgressView::shownText() const
{
    return m_label->text();
}

void ScanProgressView::refresh()
{
    const ScanState &state = m_scansModel.scanState();
    m_label->setText(text(state));
    // The label's own tooltip is its text; the row's is the folder the scanner is in.
    const QString path = help(state);
    setPlainToolTip(this, path);
    setPlainToolTip(m_label, path);
    setAccessibleName(text(state));
}

} // namespace quarnel
