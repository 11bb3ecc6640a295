#pragma once

// moc (Qt 6.4) fails on <compare> and <concepts> when they are the first standard headers it reads; a Qt header read
// first avoids that. Keep this include first.
// clang-format off
#include <QWidget>
// clang-format on

#include "app/ui/DynamicColor.h"
#include "core/rules/RuleCategory.h"

#include <QString>
#include <QWidget>

namespace quarnel
{

/// A small capsule that marks a fact about an artifact or a rule: its confidence ("Safe", "Needs reinstall"), that
/// it holds files committed to Git, or that its repository's Git index could not be read. A tag keeps its ideal size:
/// it never stretches, shrinks or wraps (a row short of room wraps the tags, in a `FlowLayout`).
class ArtifactTag : public QWidget
{
    Q_OBJECT

public:
    /// "Safe" or "Needs reinstall" on a blue capsule; no tooltip.
    static ArtifactTag *confidence(Confidence confidence, QWidget *parent = nullptr);
    /// "Tracked by Git" with a branch symbol, in orange, with a tooltip about `git status`.
    static ArtifactTag *gitTracked(QWidget *parent = nullptr);
    /// "Git status unknown" with a question-mark symbol, in the secondary style, with a tooltip saying why.
    static ArtifactTag *gitUnknown(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }

    /// The symbol before the text; empty for none.
    const QString &symbol() const { return m_symbol; }

    QSize sizeHint() const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ArtifactTag(QString text,
        QString symbol,
        DynamicColor foreground,
        DynamicColor fill,
        const QString &help,
        const QString &objectName,
        QWidget *parent);

    QString m_text;
    QString m_symbol;
    DynamicColor m_foreground;
    DynamicColor m_fill;
};

} // namespace quarnel
