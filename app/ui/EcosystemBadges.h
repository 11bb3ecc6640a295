// A project's ecosystems as capsules on one line.
#pragma once

#include "app/ui/DynamicColor.h"
#include "core/rules/Project.h"

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace quarnel
{

/// The ecosystems of a project on one line: one coloured capsule per significant ecosystem, the minor ones folded
/// into a "+N" chip, and, where even one capsule with its chip does not fit, a row of coloured dots (finally only the
/// chip for everything). A project with only stacks that have no cleanup rules shows one grey "Unsupported" capsule.
///
/// The pure parts (items, widths, arrangement, painting) are static so that a table can paint many projects in its
/// cells without one widget per row; the widget is for views that show one project.
class EcosystemBadges : public QWidget
{
    Q_OBJECT

public:
    /// One capsule: its label, its tooltip, its colour and whether the label is drawn in the secondary style.
    struct Item {
        QString label;
        QString help;
        DynamicColor color;
        bool muted = false;

        bool operator==(const Item &) const = default;
    };

    /// What a project shows: the items in display order and how many leading ones are tried as capsules.
    struct Items {
        std::vector<Item> items;
        int maxShown = 0;

        bool operator==(const Items &) const = default;
    };

    /// Which pieces are visible within a width.
    struct Arrangement {
        enum class Kind {
            nothing,
            /// `shown` leading capsules, then the chip for the rest when `shown` is below the item count.
            badges,
            dots,
            /// The chip that stands for all items, alone.
            chipOnly,
        };

        Kind kind = Kind::nothing;
        int shown = 0;

        bool operator==(const Arrangement &) const = default;
    };

    /// Points between neighbouring pieces.
    static constexpr qreal spacing = 4;

    /// The items of `project` with `minorFraction` (the minor-ecosystem percent / 100): the significant ecosystems,
    /// or the "Unsupported" item for a project of unsupported stacks only, then the minor ecosystems.
    static Items itemsFor(const Project &project, double minorFraction);

    /// The font of every piece: the caption font at semibold weight.
    static QFont font();

    /// The ideal widths of the 2n + 1 pieces, in order: n capsules, then the n chips (chip k hides the last k + 1
    /// items), then the dot row.
    static std::vector<qreal> pieceWidths(const std::vector<Item> &items, const QFont &font);

    /// The height of the tallest piece (the same whatever is visible).
    static qreal height(const QFont &font);

    /// Width of `shown` leading capsules of `count` items plus, when `shown` < `count`, the chip for the rest, with
    /// the spacing between them; 0 when nothing is summed.
    static qreal arrangementWidth(int shown, int count, const std::vector<qreal> &widths, qreal spacing);

    /// The ideal width: the arrangement of min(count, maxShown) capsules, at least one.
    static qreal idealWidth(const std::vector<qreal> &widths, int maxShown, qreal spacing);

    /// What is visible within `width` (half a point of slack in every test).
    static Arrangement arrange(const std::vector<qreal> &widths, int maxShown, qreal spacing, qreal width);

    /// Paints `items` arranged in `bounds`, vertically centred, from its leading edge.
    static void paint(QPainter &painter, const QRectF &bounds, const Items &items, const QPalette &palette);

    /// The same over `background` (a table row, a selected one): the texts stay readable on their capsules there.
    static void paint(
        QPainter &painter, const QRectF &bounds, const Items &items, const QPalette &palette, const QColor &background);

    /// The tooltip of the piece under `point` in `bounds` (empty when none is there).
    static QString helpAt(const QRectF &bounds, const Items &items, const QPointF &point);

    explicit EcosystemBadges(QWidget *parent = nullptr);

    void setProject(const Project &project, double minorFraction);
    void setItems(Items items);

    const Items &items() const { return m_items; }

    /// What is visible at the current width.
    Arrangement arrangement() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    Items m_items;
};

} // namespace quarnel
