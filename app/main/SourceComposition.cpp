/*
 * Shows one project's source shares twice: as byte slices in a stacked bar and, below it, as a
 * wrapping legend of dot, name and percentage. setProject walks the shares once and derives both
 * lists from them, so bar and legend describe the same data. The bar gets its slices on each call
 * and compares them itself, while the legend's widgets are thrown away and rebuilt when the texts
 * in m_entries change.
 */
#include "app/main/SourceComposition.h"

#include "app/main/InspectorKit.h"
#include "app/main/StackedBar.h"
#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/PercentText.h"
#include "app/ui/TextSafety.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

constexpr int sourceDotSide = 6;

/// The coloured dot before a legend entry's name.
class LegendDot : public QWidget
{
public:
    LegendDot(Ecosystem ecosystem, QWidget *parent)
        : QWidget(parent)
        , m_ecosystem(ecosystem)
    {
        setFixedSize(sourceDotSide, sourceDotSide);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Resolved against the palette at each paint rather than stored, so a repaint after a
        // palette change picks up the matching colour.
        painter.setBrush(ecosystemColors()[m_ecosystem].resolved(palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    Ecosystem m_ecosystem;
};

} // namespace

SourceComposition::SourceComposition(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sourceComposition"));
    setPlainToolTip(this,
        QStringLiteral("Share of the project's source code, by file type. Ecosystems under the threshold in Settings › "
                       "General are folded into \"+N\" in the project list."));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    m_bar = new EcosystemStackedBar(8, QStringLiteral("Source code by ecosystem"), this);
    m_bar->setObjectName(QStringLiteral("sourceCompositionBar"));
    stack->addWidget(m_bar);
    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("sourceCompositionLegend"));
    auto *legend = new FlowLayout(12, m_legend);
    legend->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_legend);
}

void SourceComposition::setProject(const Project &project, const Shares &shares, const std::set<Ecosystem> &minor)
{
    std::vector<BreakdownSlice<Ecosystem>> slices;
    std::vector<Entry> entries;
    for (const auto &[ecosystem, share] : shares) {
        // Stays 0 when the project has no byte map or no entry for this ecosystem; the bar then
        // leaves the slice out while the legend still lists the share.
        std::int64_t bytes = 0;
        if (project.sourceBytesByEcosystem) {
            if (const auto found = project.sourceBytesByEcosystem->find(ecosystem);
                found != project.sourceBytesByEcosystem->end())
                bytes = found->second;
        }
        slices.push_back(BreakdownSlice<Ecosystem>{ecosystem, bytes});
        const QString name = ecosystem == Ecosystem::dart && project.usesFlutter ? QStringLiteral("Flutter")
                                                                                 : qString(displayName(ecosystem));
        entries.push_back(Entry{name, percentText(share), minor.contains(ecosystem)});
    }
    m_bar->setSlices(slices);
    // Compared after the bar is updated: bytes can change while the percentage texts stay the
    // same, and then the legend widgets can stay.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);

    // The legend holds a handful of entries: built anew when they change.
    auto *legend = static_cast<FlowLayout *>(m_legend->layout());
    // takeAt hands the item over to the caller, and a layout item does not own its widget, so both
    // are deleted here; leaving the widget would keep old entries on screen as children of
    // m_legend.
    while (QLayoutItem *item = legend->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QFont font = AppFont::caption();
    font.setWeight(QFont::Medium);
    // Entry i belongs to shares[i], since the loop above adds one entry per share in the same
    // order; skipping a share there would give dots the wrong colours.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        auto *entry = new QWidget(m_legend);
        entry->setObjectName(QStringLiteral("sourceShare-") + qString(rawValue(shares[i].first)));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new LegendDot(shares[i].first, entry), 0, Qt::AlignVCenter);
        QLabel *name = makePlainLabel(m_entries[i].name, entry);
        name->setFont(font);
        setForegroundColor(name, m_entries[i].isMinor ? SemanticColor::secondary : SemanticColor::primary);
        row->addWidget(name);
        QLabel *percent = makePlainLabel(m_entries[i].percent, entry);
        percent->setFont(font);
        setForegroundColor(percent, SemanticColor::secondary);
        row->addWidget(percent);
        entry->setAccessibleName(m_entries[i].name + QLatin1Char(' ') + m_entries[i].percent);
        legend->addWidget(entry);
    }
}

} // namespace quarnel
