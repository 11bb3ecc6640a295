/*
 * Shows a centred placeholder of symbol, title, description and optional button, either in a
 * layout or laid over another widget. The title's width is fitted again whenever the title or the
 * view's size changes. `overlay()` puts event filters on the target and on the item view around
 * it; their resize, move, show and parent changes lead to `placeOverTarget()`, which chooses the
 * parent and copies the geometry.
 */
#include "app/ui/ContentUnavailableView.h"

#include "app/ui/AppFont.h"
#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

constexpr int placeholderSymbolSide = 44;
constexpr int textWidth = 320;
constexpr int outerMargin = 20;

} // namespace

ContentUnavailableView::ContentUnavailableView(
    const QString &symbol, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(symbol, SemanticColor::secondary, placeholderSymbolSide, this))
    , m_title(makePlainLabel(title, this))
    , m_description(makePlainLabel(description, this))
{
    QFont titleFont = AppFont::title2();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setObjectName(QStringLiteral("contentUnavailableTitle"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_description->setFont(AppFont::body());
    m_description->setObjectName(QStringLiteral("contentUnavailableDescription"));
    m_description->setAlignment(Qt::AlignHCenter);
    m_description->setWordWrap(true);
    // A hidden label takes no room in the column, so an empty description leaves no blank line
    // under the title.
    m_description->setVisible(!description.isEmpty());
    setForegroundColor(m_description, SemanticColor::secondary);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_description);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(outerMargin, outerMargin, outerMargin, outerMargin);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_holder = new QWidget(this);
    // Installing the layout makes the holder the parent of the symbol and labels, which were
    // created as children of this view. `button()` relies on that to reach the column through the
    // title's parent.
    m_holder->setLayout(column);
    m_holder->setMaximumWidth(textWidth);
    row->addWidget(m_holder);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    setAccessibleName(title);
    fitTitle();
}

void ContentUnavailableView::fitTitle()
{
    // A title keeps to one line wherever the view has room for it; only a longer one (a search's) wraps.
    const int natural = QFontMetrics(m_title->font()).horizontalAdvance(m_title->text()) + 2;
    // A view narrower than its two margins, under 40 px, counts as having no room rather than a
    // negative width.
    const int room = std::max(0, width() - 2 * outerMargin);
    // Take a title 400 px wide. In a view of 600 the room is 560, so the line is 400 and the
    // holder may grow from 320 to 400. In a view of 300 the room is 260: the title wraps, and the
    // holder's maximum stays 320.
    const int line = std::min(natural, room);
    m_title->setMinimumWidth(line);
    m_holder->setMaximumWidth(std::max(textWidth, line));
}

void ContentUnavailableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTitle();
}

ContentUnavailableView *ContentUnavailableView::forSearch(const QString &query, QWidget *parent)
{
    auto *view = new ContentUnavailableView(QStringLiteral("magnifyingglass"), QString(), QString(), parent);
    view->setSearchQuery(query);
    return view;
}

void ContentUnavailableView::setSymbol(const QString &symbol)
{
    m_symbol->setSymbol(symbol);
}

void ContentUnavailableView::setTitle(const QString &title)
{
    setPlainLabelText(m_title, title);
    setAccessibleName(title);
    fitTitle();
}

void ContentUnavailableView::setDescription(const QString &description)
{
    setPlainLabelText(m_description, description);
    m_description->setVisible(!description.isEmpty());
}

void ContentUnavailableView::setSearchQuery(const QString &query)
{
    setSymbol(QStringLiteral("magnifyingglass"));
    setTitle(QStringLiteral("No Results for \u201C") + query + QStringLiteral("\u201D"));
    setDescription(QStringLiteral("Check the spelling or try a new search."));
}

// The button is made on the first call and reused afterwards, when only its texts change.
// Connections made to it therefore add up if a caller connects after every call.
QPushButton *ContentUnavailableView::button(const QString &title)
{
    if (!m_button) {
        m_button = new QPushButton(this);
        m_button->setObjectName(QStringLiteral("contentUnavailableButton"));
        static_cast<QVBoxLayout *>(m_title->parentWidget()->layout())->addSpacing(8);
        static_cast<QVBoxLayout *>(m_title->parentWidget()->layout())->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    m_button->setText(actionText(title));
    m_button->setAccessibleName(title);
    return m_button;
}

QString ContentUnavailableView::title() const
{
    return m_title->text();
}

QString ContentUnavailableView::description() const
{
    return m_description->text();
}

void ContentUnavailableView::overlay(QWidget *target)
{
    // Filters from an earlier call go first, so the old target no longer moves this view.
    for (QWidget *watched : {m_target.data(), m_view.data()}) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_target = target;
    m_view = nullptr;
    // The search starts at the target itself, so an item view or its viewport can be passed; the
    // nearest item view wins.
    for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            m_view = view;
            break;
        }
    }
    target->installEventFilter(this);
    // Moving an item view does not move the viewport inside it, so the view needs a filter of its
    // own. If the target is the item view, the filter above already covers it.
    if (m_view && m_view != target) {
        m_view->installEventFilter(this);
        // Beside the view, it would outlive it.
        connect(m_view, &QObject::destroyed, this, [this] {
            // Hidden at once, but deleted from the event loop, because the item view is still in
            // the middle of its destruction.
            hide();
            deleteLater();
        });
    }
    placeOverTarget();
}

void ContentUnavailableView::placeOverTarget()
{
    if (!m_target)
        return;
    // Assistive tools see an item view's items only, never the widgets on its viewport: over an item view, this
    // view is a sibling of the item view, laid over it.
    QWidget *host = m_view && m_view->parentWidget() ? m_view->parentWidget() : m_target.data();
    if (parentWidget() != host) {
        // `setParent()` hides a widget, so its state is read before and put back after.
        // `isVisible()` would not do: it is also false when only an ancestor is hidden, and the
        // placeholder would then stay hidden.
        const bool hidden = isHidden();
        setParent(host);
        setVisible(!hidden);
    }
    // Geometry is relative to the parent. A viewport at (1, 25) inside an item view at (10, 10) is
    // placed at (11, 35) in the host.
    if (host == m_target)
        setGeometry(m_target->rect());
    else
        setGeometry(QRect(m_target->mapTo(host, QPoint(0, 0)), m_target->size()));
    // Siblings created or raised since the last placement would otherwise cover this view.
    raise();
}

bool ContentUnavailableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target || watched == m_view) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        // A new parent can mean a different host, so the placement is worked out again from the
        // start.
        case QEvent::ParentChange:
        case QEvent::Show:
            placeOverTarget();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quarnel
