// The painting of Cleanup History's pill, group status and row buttons.
#pragma once

#include "core/store/CleanupRecord.h"

#include <QStyledItemDelegate>

namespace quarnel
{

/// Draws the cells of the Cleanup History table that are more than text: the state pill of the Status column, the
/// status summary of a group with mixed states, and the "Put Back" and "Show in Trash" buttons in the Item cell of a
/// group with children in the Trash. Every other cell is drawn as the style draws text.
class HistoryItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit HistoryItemDelegate(QObject *parent = nullptr);

    /// The title and the font of a group row's "Show in Trash" button.
    static QString groupButtonTitle();
    static QFont groupButtonFont();

    /// The rectangle of a group row's "Show in Trash" button inside the Item cell `cell`: at its trailing edge.
    static QRect groupButtonRect(const QRect &cell, const QFont &font);

    /// The rectangle of a group row's "Put Back" button inside the Item cell `cell`: before "Show in Trash".
    static QRect groupPutBackRect(const QRect &cell, const QFont &font);

    /// The least width of a group row's item cell that keeps its title ("2 items") and both buttons whole.
    static int groupCellMinimumWidth(const QFont &font);

    /// The size of the state pill for `state` in `font`-based caption text.
    static QSize pillSize(CleanupRecord::State state);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event,
        QAbstractItemModel *model,
        const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event,
        QAbstractItemView *view,
        const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

signals:
    /// The "Show in Trash" button of the group row at `index` was clicked.
    void groupShowInTrashClicked(const QModelIndex &index);
    /// The "Put Back" button of the group row at `index` was clicked.
    void groupPutBackClicked(const QModelIndex &index);

private:
    void paintPill(QPainter *painter, const QStyleOptionViewItem &option, CleanupRecord::State state) const;
    void paintGroupItem(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    enum class Button {
        none,
        showInTrash,
        putBack,
    };

    /// The button of `cell` under `position`.
    static Button buttonAt(const QRect &cell, const QFont &font, const QPoint &position);
    static void paintButton(
        QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect, const QString &title, bool sunken);

    QPersistentModelIndex m_pressed;
    Button m_pressedButton = Button::none;
};

} // namespace quarnel
