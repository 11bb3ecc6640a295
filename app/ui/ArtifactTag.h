// A small capsule marking a fact about an artifact or a rule.
#pragma once

#include "core/rules/RuleCategory.h"

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;

namespace quarnel
{

/// A small capsule that marks a fact about an artifact or a rule: its confidence ("Safe", "Needs reinstall"), that
/// it holds files committed to Git, or that its repository's Git index could not be read. A tag keeps its ideal size:
/// it never stretches, shrinks or wraps (a row short of room wraps the tags, in a `FlowLayout`).
///
/// The texts, sizes and painting are static so that a list can paint tags in its rows without one widget per tag;
/// the widget is for rows built of widgets.
class ArtifactTag : public QWidget
{
    Q_OBJECT

public:
    enum class Kind {
        safe,
        needsReinstall,
        gitTracked,
        gitUnknown,
    };

    static Kind kindOf(Confidence confidence);
    static QString text(Kind kind);
    /// The symbol before the text; empty for none.
    static QString symbol(Kind kind);
    /// The tooltip; empty for none.
    static QString help(Kind kind);
    static QFont font();
    static QSizeF size(Kind kind);
    /// Paints the tag at its ideal size, vertically centred at the leading edge of `bounds`.
    static void paint(QPainter &painter, const QRectF &bounds, Kind kind, const QPalette &palette);

    /// "Safe" or "Needs reinstall" on a blue capsule; no tooltip.
    static ArtifactTag *confidence(Confidence confidence, QWidget *parent = nullptr);
    /// "Tracked by Git" with a branch symbol, in orange, with a tooltip about `git status`.
    static ArtifactTag *gitTracked(QWidget *parent = nullptr);
    /// "Git status unknown" with a question-mark symbol, in the secondary style, with a tooltip saying why.
    static ArtifactTag *gitUnknown(QWidget *parent = nullptr);

    explicit ArtifactTag(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    QString text() const { return text(m_kind); }

    QString symbol() const { return symbol(m_kind); }

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Kind m_kind;
};

} // namespace quarnel
