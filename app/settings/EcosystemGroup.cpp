/*
 * Shows one ecosystem's rules as a collapsible group and reports what the user asks for, without
 * changing any rule itself. Clicks, keys and assistive actions on the header become
 * `toggleRequested`, which the group passes on as `headerClicked`; the switch and the rows'
 * checkboxes become `allSwitched` and `categorySwitched`. The owner answers through `showState`,
 * which updates the header, the rows and the open state together. The group also paints the
 * header's focus ring, so it watches the header's focus events.
 */
#include "app/settings/EcosystemGroup.h"

#include "app/settings/RuleCategoryRow.h"
#include "app/settings/RulesArrangement.h"
#include "app/ui/Announcement.h"
#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/SymbolView.h"
#include "app/ui/ToggleSwitch.h"
#include "core/base/ByteFormat.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

/// The ecosystem's colour, a small rounded square.
class ColorSquare : public QWidget
{
public:
    ColorSquare(Ecosystem ecosystem, QWidget *parent)
        : QWidget(parent)
        , m_ecosystem(ecosystem)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Resolved from the palette at each paint, so no colour is stored that could go stale when
        // the palette changes.
        painter.setBrush(ecosystemColors()[m_ecosystem].resolved(palette()));
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    Ecosystem m_ecosystem;
};

// Presents the header to assistive tools as a button that can be expanded. The state is read from
// the widget on each query, and press and toggle actions emit the same signal as a click, so the
// owner still decides the outcome.
class DisclosureHeaderAccessible : public QAccessibleWidget
{
public:
    explicit DisclosureHeaderAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = static_cast<const DisclosureHeader *>(widget())->isExpanded();
        // The two flags are opposites, so exactly one of them is set at any time.
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // An action can arrive without any mouse or key event, so the enabled state is checked
        // here.
        if ((action == pressAction() || action == toggleAction()) && widget()->isEnabled())
            emit static_cast<DisclosureHeader *>(widget())->toggleRequested();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *headerFactory(const QString &className, QObject *object)
{
    // The name must match the class's meta-object name, namespace included. If the class is
    // renamed or moved, this string has to follow, or the header loses its expanded state for
    // assistive tools. Returning null for other classes leaves them to other factories.
    if (className == QLatin1String("quarnel::DisclosureHeader") && object && object->isWidgetType())
        return new DisclosureHeaderAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

DisclosureHeader::DisclosureHeader(QWidget *parent)
    : QWidget(parent)
{
    // The static local registers the factory once, when the first header is constructed. The comma
    // expression only serves to give the variable a value.
    static const bool installed = (QAccessible::installFactory(headerFactory), true);
    Q_UNUSED(installed);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the header, but a click doesn't move the focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void DisclosureHeader::setExpanded(bool expanded)
{
    // `showState` calls this on every update, so an unchanged state must return before any event
    // or announcement goes out.
    if (m_expanded == expanded)
        return;
    // Stored before the event is sent, because an assistive tool may query the state in response
    // and `state` reads this member.
    m_expanded = expanded;
    // This marks which flags changed, not their new values. Both are set because they flip
    // together.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    // The toolkit's bridge passes no change of the expanded state on to screen readers: the new state is said.
    if (hasFocus())
        announce(this, expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
}

void DisclosureHeader::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    // Space, Return and Enter toggle in either state. Right counts only while closed and Left only
    // while open, so an arrow never reverses what it stands for.
    const bool toggles = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter
        || (key == Qt::Key_Right && !m_expanded) || (key == Qt::Key_Left && m_expanded);
    if (plain && toggles) {
        emit toggleRequested();
        return;
    }
    // Right on an open group and Left on a closed one are taken too: they have nowhere else to go.
    if (plain && (key == Qt::Key_Right || key == Qt::Key_Left))
        return;
    QWidget::keyPressEvent(event);
}

void DisclosureHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the header does nothing, so the user can back out of a click by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit toggleRequested();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Members are initialised in the order the class declares them. `m_header` has to stay declared
// before the chevron, labels and switch, which take it as their parent.
EcosystemGroup::EcosystemGroup(Ecosystem ecosystem, QWidget *parent)
    : QWidget(parent)
    , m_ecosystem(ecosystem)
    , m_categories(RulesArrangement::categories(ecosystem))
    , m_header(new DisclosureHeader(this))
    , m_chevron(new SymbolView(QStringLiteral("chevron.right"), SemanticColor::secondary, 12, m_header))
    , m_count(new QLabel(m_header))
    , m_bytes(new QLabel(m_header))
    , m_switch(new ToggleSwitch(m_header))
    , m_content(new QWidget(this))
{
    const QString name = QString::fromUtf8(displayName(ecosystem));
    setObjectName(QStringLiteral("ecosystemGroup.") + QString::fromUtf8(rawValue(ecosystem)));

    m_header->setObjectName(QStringLiteral("ecosystemGroupHeader"));
    m_header->setAccessibleName(name);
    // Needed for the focus ring, which this widget paints around the header.
    m_header->installEventFilter(this);
    connect(m_header, &DisclosureHeader::toggleRequested, this, &EcosystemGroup::headerClicked);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 4, 0, 4);
    header->setSpacing(8);
    header->addWidget(m_chevron);
    header->addWidget(new ColorSquare(ecosystem, m_header));
    auto *title = new QLabel(name, m_header);
    title->setObjectName(QStringLiteral("ecosystemGroupTitle"));
    title->setFont(AppFont::headline());
    header->addWidget(title);
    header->addStretch(1);
    m_count->setObjectName(QStringLiteral("ecosystemGroupCount"));
    setForegroundColor(m_count, SemanticColor::secondary);
    header->addWidget(m_count);
    m_bytes->setObjectName(QStringLiteral("ecosystemGroupBytes"));
    setForegroundColor(m_bytes, SemanticColor::secondary);
    header->addWidget(m_bytes);
    m_switch->setObjectName(QStringLiteral("ecosystemGroupSwitch"));
    m_switch->setControlSize(ControlSize::small);
    m_switch->setAccessibleName(name);
    m_switch->setCursor(Qt::ArrowCursor);
    header->addWidget(m_switch);
    connect(m_switch, &ToggleSwitch::clicked, this, [this](bool checked) {
        emit allSwitched(checked);
    });

    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 8, 0, 4);
    content->setSpacing(12);
    // With a single category, the header switch already makes the same choice, so the row gets no
    // checkbox.
    const bool showsCheckbox = m_categories.size() > 1;
    for (RuleCategory category : m_categories) {
        auto *row = new RuleCategoryRow(category, showsCheckbox, m_content);
        connect(row, &RuleCategoryRow::toggled, this, [this, category](bool on) {
            emit categorySwitched(category, on);
        });
        // The list only refers to the rows; `m_content` owns them as their parent widget.
        m_rows.push_back(row);
        content->addWidget(row);
    }
    // Matches the initial `m_expanded` of false, so the group starts closed until `showState`
    // opens it.
    m_content->setVisible(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_content);
}

RuleCategoryRow *EcosystemGroup::row(RuleCategory category) const
{
    const auto found = std::ranges::find_if(m_rows, [category](const RuleCategoryRow *row) {
        return row->category() == category;
    });
    return found == m_rows.end() ? nullptr : *found;
}

QString EcosystemGroup::switchToolTip(Ecosystem ecosystem, bool allOn)
{
    return (allOn ? QStringLiteral("Turn off every ") : QStringLiteral("Turn on every "))
        + QString::fromUtf8(displayName(ecosystem)) + QStringLiteral(" rule");
}

void EcosystemGroup::setShowsDivider(bool shows)
{
    if (m_showsDivider == shows)
        return;
    m_showsDivider = shows;
    update();
}

// The count, size and switch cover every category of the ecosystem, also those missing from
// `matching`. A filter therefore hides rows but doesn't change the header's figures.
void EcosystemGroup::showState(bool isExpanded,
    const std::vector<RuleCategory> &matching,
    const std::set<RuleCategory> &disabled,
    const std::map<RuleCategory, RuleFootprint> &footprints)
{
    const auto total = static_cast<std::int64_t>(m_categories.size());
    const auto enabled = std::ranges::count_if(m_categories, [&](RuleCategory category) {
        return !disabled.contains(category);
    });
    std::int64_t bytes = 0;
    for (RuleCategory category : m_categories) {
        // A category without a footprint adds nothing, and the saturating sum stays at the limit
        // instead of wrapping around.
        if (const auto entry = footprints.find(category); entry != footprints.end())
            bytes = saturatingAdd(bytes, entry->second.bytes);
    }

    // Shown only for a mixed state. With three categories and one disabled it reads "2 of 3 on"
    // and the switch is partially checked; with all on or all off the switch says enough.
    m_count->setVisible(enabled >= 1 && enabled < total);
    m_count->setText(QStringLiteral("%1 of %2 on").arg(enabled).arg(total));
    m_bytes->setVisible(bytes >= 1);
    m_bytes->setText(QString::fromStdString(ByteFormat::string(bytes)));
    m_switch->setCheckState(enabled == total ? Qt::Checked : enabled == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    m_switch->setToolTip(switchToolTip(m_ecosystem, enabled == total));

    m_expanded = isExpanded;
    m_chevron->setSymbol(isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    m_header->setExpanded(isExpanded);
    for (RuleCategoryRow *row : m_rows) {
        const RuleCategory category = row->category();
        const auto entry = footprints.find(category);
        // A missing footprint is passed on as absent, not as a footprint of zero bytes.
        row->showState(!disabled.contains(category),
            entry == footprints.end() ? std::nullopt : std::optional<RuleFootprint>(entry->second));
        row->setVisible(std::ranges::find(matching, category) != matching.end());
    }
    // Comes after the rows are set, so an opening group appears with the right rows already
    // chosen.
    m_content->setVisible(isExpanded);
}

bool EcosystemGroup::eventFilter(QObject *watched, QEvent *event)
{
    // Only a repaint is requested. The event isn't consumed, so the header still handles its own
    // focus change.
    if (watched == m_header && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void EcosystemGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_showsDivider) {
        QColor line = palette().color(QPalette::WindowText);
        // The line is a faint tint of the text colour, a little stronger in a dark appearance.
        line.setAlphaF(isDarkAppearance(palette()) ? 0.12 : 0.09);
        painter.fillRect(QRect(0, 0, width(), 1), line);
    }
    if (m_header->hasFocus()) {
        // The focus ring of the header, which draws nothing of its own.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(semanticColor(SemanticColor::accent, palette()), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole stroke
        // within the header's rectangle.
        painter.drawRoundedRect(QRectF(m_header->geometry()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

} // namespace quarnel
