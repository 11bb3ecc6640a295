/*
 * Paints the history table's cells and makes painted group buttons react like real ones, without a
 * child widget per row. Painting, hit testing and tooltips take the button rectangles from the
 * same static functions, so a click lands on what is drawn. A left press stores the row and button
 * in m_pressed and m_pressedButton; painting reads them to draw that button sunken, and a release
 * over the same button of the same row emits the signal. Which cells get a pill or buttons depends
 * on the model's state and trash count roles.
 */
#include "app/history/HistoryItemDelegate.h"

#include "app/history/HistoryTexts.h"
#include "app/history/HistoryTreeModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

namespace quarnel
{

namespace
{

constexpr int pillPaddingX = 7;
constexpr int pillPaddingY = 2;
constexpr int pillSymbolGap = 4;
constexpr int cellPaddingX = 6;
// The least row height sizeHint() grants, and the height of the trial cell in
// groupCellMinimumWidth().
constexpr int rowHeight = 26;

// The same strings are measured by buttonRect() and drawn by paintGroupItem(), so a changed title
// resizes its button too.
const QString groupButtonText = QStringLiteral("Show in Trash");
const QString putBackButtonTitle = QStringLiteral("Put Back");
constexpr int buttonGap = 6;
// What the item view leaves between a cell's edges and its text, with a pixel to spare.
constexpr int textMargin = 5;

QFont buttonFont();

// A painted button of `title` ending at `right`, centred in the cell's height.
QRect buttonRect(const QRect &cell, int right, const QString &title)
{
    const QFontMetrics metrics(buttonFont());
    const int width = metrics.horizontalAdvance(title) + 20;
    // A 26 pixel cell allows at most 22: a font 16 high asks for 24 and gets 22.
    const int height = std::min(cell.height() - 4, metrics.height() + 8);
    // QRect counts its right edge as inside, hence the + 1: with `right` 93 and width 80 the
    // button covers 14 to 93.
    return QRect(right - width + 1, cell.center().y() - height / 2, width, height);
}

QFont pillFont()
{
    QFont font = AppFont::caption();
    font.setWeight(QFont::Medium);
    return font;
}

QFont buttonFont()
{
    return AppFont::caption();
}

std::optional<CleanupRecord::State> stateAt(const QModelIndex &index)
{
    const QVariant value = index.data(HistoryTreeModel::stateRole);
    // Must come before toInt(), which would turn a missing value into 0 and pass it off as a
    // state.
    if (!value.isValid())
        return std::nullopt;
    return static_cast<CleanupRecord::State>(value.toInt());
}

int trashCountAt(const QModelIndex &index)
{
    // A missing role also reads as 0, so a count above 0 is the one test for a cell with buttons
    // in paint(), editorEvent() and helpEvent().
    return index.column() == HistoryTreeModel::itemColumn ? index.data(HistoryTreeModel::trashCountRole).toInt() : 0;
}

} // namespace

HistoryItemDelegate::HistoryItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QString HistoryItemDelegate::groupButtonTitle()
{
    return groupButtonText;
}

QFont HistoryItemDelegate::groupButtonFont()
{
    return buttonFont();
}

// The font is ignored because the button is measured in its own caption font, whatever the cell
// uses.
QRect HistoryItemDelegate::groupButtonRect(const QRect &cell, const QFont &)
{
    return buttonRect(cell, cell.right() - cellPaddingX, groupButtonText);
}

QRect HistoryItemDelegate::groupPutBackRect(const QRect &cell, const QFont &font)
{
    // The extra 1 keeps the gap at a full 6 pixels: if "Show in Trash" starts at 100, "Put Back"
    // ends at 93 and 94 to 99 stay free.
    return buttonRect(cell, groupButtonRect(cell, font).left() - buttonGap - 1, putBackButtonTitle);
}

int HistoryItemDelegate::groupCellMinimumWidth(const QFont &font)
{
    // The title of a group of three-digit count, with the item view's text margins, then both buttons.
    const QRect cell(0, 0, 10000, rowHeight);
    // Both buttons hang on the right edge, so the space they take does not depend on the cell's
    // width; 10000 just leaves ample room. If "Put Back" starts at 9800, this gives 200, trailing
    // padding included.
    const int buttons = cell.right() + 1 - groupPutBackRect(cell, font).left();
    return cellPaddingX + QFontMetrics(font).horizontalAdvance(QStringLiteral("888 items")) + 2 * textMargin + 8
        + buttons;
}

HistoryItemDelegate::Button HistoryItemDelegate::buttonAt(const QRect &cell, const QFont &font, const QPoint &position)
{
    // The cell and the position must share one coordinate system. The gap between the buttons
    // belongs to neither.
    if (groupButtonRect(cell, font).contains(position))
        return Button::showInTrash;
    if (groupPutBackRect(cell, font).contains(position))
        return Button::putBack;
    return Button::none;
}

QSize HistoryItemDelegate::pillSize(CleanupRecord::State state)
{
    const QFontMetrics metrics(pillFont());
    // paintPill() derives the symbol's side the same way; the two must change together or the
    // title no longer fits. With a font 14 high and a title 50 wide, the pill is 14 + 12 + 4 + 50
    // = 80 by 18.
    const int symbol = metrics.height() - 2;
    return QSize(pillPaddingX * 2 + symbol + pillSymbolGap + metrics.horizontalAdvance(HistoryTexts::stateTitle(state)),
        pillPaddingY * 2 + metrics.height());
}

void HistoryItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &given, const QModelIndex &index) const
{
    // Selected rows in a highlight that the highlighted text reads on.
    QStyleOptionViewItem option = given;
    option.palette = withReadableSelection(given.palette);
    if (index.column() == HistoryTreeModel::statusColumn) {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The style paints only background and selection here; with the text left in, it would
        // show beneath the pill or the summary.
        background.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        if (const auto state = stateAt(index)) {
            paintPill(painter, option, *state);
        } else {
            painter->save();
            painter->setFont(AppFont::caption());
            painter->setPen(semanticColor(SemanticColor::secondary, option.palette));
            const QRect text = option.rect.adjusted(cellPaddingX, 0, -cellPaddingX, 0);
            painter->drawText(text,
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
            painter->restore();
        }
        return;
    }
    if (trashCountAt(index) > 0) {
        paintGroupItem(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    // Long item text keeps both its start and its end.
    if (index.column() == HistoryTreeModel::itemColumn)
        item.textElideMode = Qt::ElideMiddle;
    QStyledItemDelegate::paint(painter, item, index);
}

void HistoryItemDelegate::paintPill(
    QPainter *painter, const QStyleOptionViewItem &option, CleanupRecord::State state) const
{
    const QSize size = pillSize(state);
    // The + 1 evens out integer halves: in a 26 pixel row from 0 the centre is 12, so a pill 18
    // high covers 4 to 21 with 4 pixels free on either side.
    const QRect pill(option.rect.left() + cellPaddingX,
        option.rect.center().y() - size.height() / 2 + 1,
        size.width(),
        size.height());
    const QColor hue = HistoryTexts::stateColor(state).resolved(option.palette);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor background = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
    const CapsuleColors colors = capsuleColors(hue, 0.14, hue, background, selected);
    const QColor &fill = colors.fill;
    const QColor &color = colors.text;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // A radius of half the height makes both ends full half circles.
    capsule.addRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
    painter->fillPath(capsule, fill);
    const QFont font = pillFont();
    const QFontMetrics metrics(font);
    const int symbolSide = metrics.height() - 2;
    const QRectF symbol(pill.left() + pillPaddingX, pill.center().y() - symbolSide / 2.0 + 0.5, symbolSide, symbolSide);
    Symbols::paint(*painter, symbol, HistoryTexts::stateSymbol(state), color);
    painter->setFont(font);
    painter->setPen(color);
    // In a pill 80 wide starting at 0 the symbol spans 7 to 19 and the title starts at 23; its 50
    // pixels end at 73, which leaves the 7 of padding.
    const QRect text(
        int(symbol.right()) + pillSymbolGap, pill.top(), pill.right() - int(symbol.right()), pill.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, HistoryTexts::stateTitle(state));
    painter->restore();
}

void HistoryItemDelegate::paintGroupItem(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect button = groupButtonRect(option.rect, option.font);
    const QRect putBack = groupPutBackRect(option.rect, option.font);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem background = option;
    // The whole cell's background goes first, because the title is then painted in a narrowed
    // rectangle and its highlight would stop short of the buttons.
    initStyleOption(&background, index);
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    // The title takes what the buttons leave, with at least 8 pixels between them.
    QStyleOptionViewItem title = option;
    title.rect.setRight(putBack.left() - 8);
    QStyledItemDelegate::paint(painter, title, index);

    // Once m_pressed is reset it is invalid and equals no painted row, so both buttons are drawn
    // raised.
    const bool pressed = m_pressed == index;
    paintButton(painter, option, putBack, putBackButtonTitle, pressed && m_pressedButton == Button::putBack);
    paintButton(painter, option, button, groupButtonText, pressed && m_pressedButton == Button::showInTrash);
}

void HistoryItemDelegate::paintButton(
    QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, const QString &title, bool sunken)
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton push;
    push.rect = rect;
    push.text = title;
    push.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (sunken)
        push.state |= QStyle::State_Sunken;
    push.palette = option.palette;
    // The metrics must describe the font set on the painter below, the one buttonRect() measured
    // with.
    push.fontMetrics = QFontMetrics(buttonFont());
    painter->save();
    painter->setFont(buttonFont());
    style->drawControl(QStyle::CE_PushButton, &push, painter, widget);
    painter->restore();
}

QSize HistoryItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() == HistoryTreeModel::statusColumn) {
        // A group of mixed states has no pill and keeps the width of its summary text.
        if (const auto state = stateAt(index))
            size.setWidth(pillSize(*state).width() + 2 * cellPaddingX);
    }
    size.setHeight(std::max(size.height(), rowHeight));
    return size;
}

bool HistoryItemDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const bool isMouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
        || event->type() == QEvent::MouseButtonDblClick;
    // Past this point the cell is known to have buttons.
    if (!isMouse || trashCountAt(index) <= 0)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const Button under = buttonAt(option.rect, option.font, mouse->position().toPoint());
    const bool onButton = under != Button::none;
    if (event->type() == QEvent::MouseButtonPress && onButton && mouse->button() == Qt::LeftButton) {
        // A persistent index follows its row if the model changes between press and release, and
        // turns invalid if the row is removed.
        m_pressed = index;
        m_pressedButton = under;
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_pressed.isValid()) {
        // Pressing "Put Back" and releasing on "Show in Trash", beside both or on another group
        // gives none: the click is dropped, yet the release still counts as handled.
        const Button pressed = m_pressed == index && under == m_pressedButton ? under : Button::none;
        // Cleared before the signals, so a slot that changes the model or opens a dialog finds no
        // button held down.
        m_pressed = QPersistentModelIndex();
        m_pressedButton = Button::none;
        if (pressed == Button::showInTrash)
            emit groupShowInTrashClicked(index);
        else if (pressed == Button::putBack)
            emit groupPutBackClicked(index);
        return true;
    }
    // Qt delivers the second press of a double click as this event, so no new press is stored and
    // the signal goes out once.
    if (event->type() == QEvent::MouseButtonDblClick && onButton)
        return true; // a quick second click is no request to expand the group
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool HistoryItemDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const int count = trashCountAt(index);
    if (event->type() == QEvent::ToolTip && count > 0) {
        // Only the buttons have a tooltip of their own; the title and the gaps fall through to the
        // base class.
        const Button under = buttonAt(option.rect, option.font, event->pos());
        if (under != Button::none) {
            QToolTip::showText(event->globalPos(),
                plainToolTip(under == Button::putBack ? HistoryTexts::groupPutBackHelp(count)
                                                      : HistoryTexts::groupTrashHelp(count)),
                view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quarnel
