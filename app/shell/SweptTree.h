#pragma once

#include "core/rules/Ecosystem.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <set>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace quarnel
{

/// The onboarding's example card: a small project tree whose three regenerable folders are struck through one after
/// the other, 0.9 s after the card is first shown and then 0.38 s apart, each change easing out over 0.35 s, and a
/// caption that fades in with the first. With reduced motion the card shows the end state at once. Assistive tools
/// read it as one element with a sentence that says what the picture shows. GUI thread only.
class SweptTree : public QWidget
{
    Q_OBJECT

public:
    struct Artifact {
        Ecosystem ecosystem;
        /// Shown as it is; never computed.
        QString size;
    };

    struct Entry {
        QString name;
        int depth = 0;
        bool isFolder = false;
        std::optional<Artifact> artifact;
    };

    static constexpr int sweepDelayMilliseconds = 900;
    static constexpr int sweepIntervalMilliseconds = 380;
    static constexpr int sweepAnimationMilliseconds = 350;

    /// The example tree, always the same ten entries.
    static const std::vector<Entry> &entries();

    /// The caption once anything is swept.
    static QString sweptCaption();

    /// `reduceMotion`: show the end state at once, without animation.
    explicit SweptTree(bool reduceMotion, QWidget *parent = nullptr);

    /// The indexes of the entries swept so far; it only grows.
    const std::set<int> &swept() const { return m_swept; }

    /// " " before anything is swept (the line keeps its height), then `sweptCaption()`.
    QString captionText() const;

    /// How far the sweep of the entry has gone, from 0 (untouched) to 1 (struck through, dimmed, trash shown).
    qreal sweepProgress(int index) const { return m_progress.at(static_cast<std::size_t>(index)); }

    QSize sizeHint() const override;

    bool hasHeightForWidth() const override { return true; }

    /// The caption wraps onto a second line when the card is too narrow for it on one.
    int heightForWidth(int width) const override;

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    /// Sweeps the next entry with an artifact; schedules the one after.
    void sweepNext();
    void insert(int index, bool animated);
    /// Sweeps what is left at once: the card is no longer shown.
    void finishNow();
    void paintRow(QPainter &painter, int index, const QRectF &rect);

    bool m_reduceMotion;
    bool m_started = false;
    std::set<int> m_swept;
    std::array<qreal, 10> m_progress{};
    qreal m_captionOpacity = 0;
    std::vector<int> m_pending;
    QTimer *m_timer;
    std::vector<QVariantAnimation *> m_animations;
};

} // namespace quarnel
