#include "app/main/SummaryBar.h"

#include "app/main/StackedBar.h"
#include "app/model/AppModel.h"
#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DateText.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Spinner.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

QString bytes(std::int64_t count)
{
    return qString(ByteFormat::string(count));
}

QLabel *captionLabel(const QString &name)
{
    auto *label = makePlainLabel(QString());
    label->setObjectName(name);
    label->setFont(AppFont::caption());
    setForegroundColor(label, SemanticColor::secondary);
    return label;
}

} // namespace

SummaryBar::EcosystemBar::EcosystemBar(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("summaryEcosystemBar"));
    setAccessibleName(QStringLiteral("Reclaimable space by ecosystem"));
    setFixedWidth(140);
    setCursor(Qt::PointingHandCursor);
}

void SummaryBar::EcosystemBar::setSlices(std::vector<BreakdownSlice<Ecosystem>> slices)
{
    m_slices = std::move(slices);
    QStringList value;
    for (const auto &slice : m_slices)
        value.append(QString::fromUtf8(displayName(slice.key).data()) + QLatin1Char(' ') + bytes(slice.bytes));
    setAccessibleDescription(value.join(QStringLiteral(", ")));
    update();
}

void SummaryBar::EcosystemBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal height = 8;
    const QRectF bar(0, (this->height() - height) / 2, width(), height);
    double total = 0;
    for (const auto &slice : m_slices)
        total += static_cast<double>(std::max<std::int64_t>(slice.bytes, 0));
    if (total <= 0)
        return;
    QPainterPath clip;
    clip.addRoundedRect(bar, height / 2, height / 2);
    painter.setClipPath(clip);
    const qreal gap = 1;
    qreal x = bar.left();
    for (Ecosystem ecosystem : EcosystemStackedBar::stackingOrder) {
        const auto slice = std::ranges::find(m_slices, ecosystem, &BreakdownSlice<Ecosystem>::key);
        if (slice == m_slices.end() || slice->bytes <= 0)
            continue;
        const qreal width = std::max<qreal>(2, bar.width() * static_cast<double>(slice->bytes) / total);
        painter.fillRect(QRectF(x, bar.top(), std::max<qreal>(width - gap, 1), height),
            ecosystemColors()[ecosystem].resolved(palette()));
        x += width;
    }
}

QString SummaryBar::cleanupHelp(bool scanning, bool cleaning, bool planEmpty)
{
    if (scanning)
        return QStringLiteral("Available when the scan finishes");
    if (cleaning)
        return QStringLiteral("A cleanup is in progress");
    if (planEmpty)
        return QStringLiteral("Select items to clean up");
    return {};
}

SummaryBar::SummaryBar(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_refresh(new CoalescedRefresh(this,
          [this] {
              refresh();
          }))
    , m_totals(new QLabel)
    , m_scanned(captionLabel(QStringLiteral("scannedLabel")))
    , m_updating(new QWidget)
    , m_updatingLabel(captionLabel(QStringLiteral("updatingLabel")))
    , m_spinner(new Spinner(ControlSize::mini))
    , m_dryRun(captionLabel(QStringLiteral("dryRunLabel")))
    , m_trash(captionLabel(QStringLiteral("trashLabel")))
    , m_bar(new EcosystemBar)
    , m_selection(makePlainLabel(QString()))
    , m_deselect(new QPushButton(QStringLiteral("Deselect")))
    , m_cleanup(new QPushButton)
{
    setObjectName(QStringLiteral("summaryBar"));
    m_totals->setObjectName(QStringLiteral("summaryTotals"));
    m_totals->setTextInteractionFlags(Qt::NoTextInteraction);
    m_selection->setObjectName(QStringLiteral("selectionSummary"));
    setForegroundColor(m_selection, SemanticColor::secondary);
    m_deselect->setObjectName(QStringLiteral("deselectButton"));
    m_cleanup->setObjectName(QStringLiteral("cleanupButton"));
    setForegroundColor(m_dryRun, SemanticColor::orange);
    setPlainToolTip(m_trash, QStringLiteral("Cleaned items still take up disk space until you empty the Trash."));
    m_dryRun->setText(QStringLiteral("· Dry run is on"));

    auto *updatingLayout = new QHBoxLayout(m_updating);
    updatingLayout->setContentsMargins(0, 0, 0, 0);
    updatingLayout->setSpacing(4);
    updatingLayout->addWidget(m_updatingLabel);
    updatingLayout->addWidget(m_spinner);

    auto *status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    status->addWidget(m_scanned);
    status->addWidget(m_updating);
    status->addWidget(m_dryRun);
    status->addWidget(m_trash);
    status->addStretch(1);

    auto *totals = new QVBoxLayout;
    totals->setContentsMargins(0, 0, 0, 0);
    totals->setSpacing(2);
    totals->addWidget(m_totals);
    totals->addLayout(status);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(16);
    layout->addLayout(totals);
    layout->addWidget(m_bar, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(m_selection);
    layout->addWidget(m_deselect);
    layout->addWidget(m_cleanup);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    // The cleanup is the main action here.
    m_cleanup->setDefault(true);

    connect(m_bar, &QAbstractButton::clicked, this, [this] {
        if (m_model.focusedProjectID())
            m_model.setFocusedProjectID(std::nullopt);
    });
    connect(m_deselect, &QPushButton::clicked, this, [this] {
        m_model.clearSelection();
    });
    connect(m_cleanup, &QPushButton::clicked, this, [this] {
        m_model.requestCleanupOfSelection();
    });

    for (auto signal : {&AppModel::knownProjectsChanged,
             &AppModel::settingsChanged,
             &AppModel::lastScanDateChanged,
             &AppModel::scanStateChanged,
             &AppModel::isCleaningChanged,
             &AppModel::bytesInTrashChanged,
             &AppModel::selectedArtifactsChanged})
        m_refresh->watch(&model, signal);
    refresh();
}

void SummaryBar::flushRefresh()
{
    m_refresh->flush();
}

QString SummaryBar::statusText() const
{
    QStringList parts;
    for (QLabel *label : {m_scanned, m_updatingLabel, m_dryRun, m_trash}) {
        if (!label->isHidden() && !(label == m_updatingLabel && m_updating->isHidden()))
            parts.append(label->text());
    }
    return parts.join(QLatin1Char(' '));
}

void SummaryBar::refresh()
{
    const AppSettings &settings = m_model.settings();
    setMarkdownKeyText(m_totals,
        u"**%lld** projects scanned · **%@** reclaimable",
        {QString::number(m_model.knownProjects().size()), bytes(m_model.totalReclaimableBytes())});

    const std::optional<Date> &lastScan = m_model.lastScanDate();
    const bool scanning = !m_model.scanState().isIdle();
    m_scanned->setVisible(lastScan.has_value());
    if (lastScan)
        m_scanned->setText(QStringLiteral("Scanned ") + DateText::relativeDate(*lastScan, m_model.currentDate()));
    m_updating->setVisible(scanning);
    m_updatingLabel->setText(lastScan ? QStringLiteral("· Updating…") : QStringLiteral("Scanning…"));
    m_dryRun->setVisible(settings.dryRun);
    const std::int64_t inTrash = m_model.bytesInTrash();
    m_trash->setVisible(inTrash >= 1);
    if (inTrash >= 1)
        m_trash->setText(QStringLiteral("· ") + bytes(inTrash) + QStringLiteral(" waiting in the Trash"));

    const std::vector<BreakdownSlice<Ecosystem>> slices =
        m_model.ecosystemSlices(m_model.breakdownArtifacts(BreakdownScope::all));
    m_bar->setVisible(!slices.empty());
    m_bar->setSlices(slices);
    setPlainToolTip(m_bar,
        m_model.selectedArtifacts().empty() ? QStringLiteral("Show the breakdown of reclaimable space")
                                            : QStringLiteral("Show the summary of the checked items"));

    const CleanupPlan plan = m_model.planForSelection();
    m_selection->setVisible(!plan.isEmpty());
    m_deselect->setVisible(!plan.isEmpty());
    if (!plan.isEmpty())
        setPlainLabelText(m_selection,
            QString::number(plan.items.size()) + QStringLiteral(" selected · ") + bytes(plan.totalBytes()));

    m_cleanup->setText(
        settings.dryRun ? QStringLiteral("Simulate Cleanup…") : QStringLiteral("Move Selected Items to Trash…"));
    const bool cleaning = m_model.isCleaning();
    m_cleanup->setEnabled(!plan.isEmpty() && !scanning && !cleaning);
    setPlainToolTip(m_cleanup, cleanupHelp(scanning, cleaning, plan.isEmpty()));
}

void SummaryBar::paintEvent(QPaintEvent *)
{
    // The bar's material: the window colour, a shade apart from the table above it.
    QPainter painter(this);
    QColor fill = palette().color(QPalette::Window);
    painter.fillRect(rect(), fill);
}

} // namespace quarnel
