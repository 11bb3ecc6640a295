/*
 * Presents a scan's state as one line of text beside a spinner, and as a progress bar to assistive
 * tools. The static functions derive the line, the tooltip and a (measured, found) pair from a
 * ScanState. refresh() applies them to the widgets, once in the constructor and then through a
 * CoalescedRefresh that watches scanStateChanged. The accessible object keeps no state of its own:
 * it reads the label's text and the pair that refresh() last stored in m_value.
 */
#include "app/main/ScanProgressView.h"

#include "app/model/ScansModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Spinner.h"
#include "app/ui/TextSafety.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QHBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

// Counts without digit grouping, as the format's "%lld" writes them.
QString count(std::int64_t value)
{
    return QString::number(value);
}

// A progress bar for assistive tools: its name the line shown, its value the projects measured of all found (no
// range, a busy bar, while the locations are walked).
class ScanProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ScanProgressAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The result travels as void*, so the cast has to pick the value interface's base here: a
        // plain `this` would carry the address of the whole object, not of its second base.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return view()->shownText();
        return QAccessibleWidget::text(kind);
    }

    // std::int64_t is `long` on some platforms, which QVariant's constructors do not take
    // unambiguously; qlonglong is one they do.
    QVariant currentValue() const override { return static_cast<qlonglong>(view()->progressValue().first); }

    // Read only: the scan sets it.
    void setCurrentValue(const QVariant &) override { }

    QVariant maximumValue() const override { return static_cast<qlonglong>(view()->progressValue().second); }

    QVariant minimumValue() const override { return 0; }

    QVariant minimumStepSize() const override { return 1; }

private:
    const ScanProgressView *view() const { return static_cast<const ScanProgressView *>(widget()); }
};

QAccessibleInterface *progressFactory(const QString &className, QObject *object)
{
    // The casts here and in view() are unchecked and rest on this name test. Null leaves the
    // object to the other factories.
    if (className == QLatin1String("quarnel::ScanProgressView") && object && object->isWidgetType())
        return new ScanProgressAccessible(static_cast<QWidget *>(object));
    return nullptr;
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
    // A function-local static is initialised once, so the factory is installed with the first view
    // and not again for later ones.
    static const bool accessible = (QAccessible::installFactory(progressFactory), true);
    Q_UNUSED(accessible);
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
    // The signal reports later changes only; without this call the label would start out empty.
    refresh();
}

QString ScanProgressView::shownText() const
{
    return m_label->text();
}

std::pair<std::int64_t, std::int64_t> ScanProgressView::progressValue(const ScanState &state)
{
    const ScanProgress::Sizing *sizing = state.progress ? state.progress->sizing() : nullptr;
    // A total of at least 1 also keeps the clamp's bounds in order. With 40 found, a count of 41
    // gives {40, 40} and one of -1 gives {0, 40}.
    if (!sizing || sizing->total < 1)
        return {0, 0};
    return {std::clamp<std::int64_t>(sizing->done, 0, sizing->total), sizing->total};
}

std::pair<std::int64_t, std::int64_t> ScanProgressView::progressValue() const
{
    return m_value;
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
    const std::pair<std::int64_t, std::int64_t> value = progressValue(state);
    // The whole pair is compared, so going from {3, 40} to {3, 42} is announced too, though the
    // event carries just the 3. m_value is stored before the event goes out, because a tool that
    // answers it by asking for the value or the maximum reads m_value.
    if (value != m_value) {
        m_value = value;
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, static_cast<qlonglong>(value.first));
            QAccessible::updateAccessibility(&event);
        }
    }
}

} // namespace quarnel
