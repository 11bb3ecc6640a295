#include "app/ui/ContentUnavailableView.h"

#include "app/ui/AppFont.h"
#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

constexpr int placeholderSymbolSide = 44;
constexpr int textWidth = 320;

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
    m_description->setVisible(!description.isEmpty());
    setForegroundColor(m_description, SemanticColor::secondary);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_description);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *holder = new QWidget(this);
    holder->setLayout(column);
    holder->setMaximumWidth(textWidth);
    row->addWidget(holder);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    setAccessibleName(title);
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
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    setParent(target);
    target->installEventFilter(this);
    setGeometry(target->rect());
    raise();
}

bool ContentUnavailableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace quarnel
