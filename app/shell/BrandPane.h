#pragma once

#include <QWidget>

namespace quarnel
{

class SweptTree;

/// The left side of the onboarding view: on the brand gradient, the application's icon and name, two sentences on
/// what Quarnel is for, and the animated example project. Pure presentation: it neither reads nor changes the model.
class BrandPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int paneWidth = 360;

    /// `reduceMotion`: the example shows its end state without animation.
    explicit BrandPane(bool reduceMotion, QWidget *parent = nullptr);

    SweptTree *sweptTree() const { return m_tree; }

    /// The height everything needs at the pane's width: a display face wider than the one the pane was drawn for
    /// wraps the headline onto more lines, and the onboarding then grows rather than cut the example.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SweptTree *m_tree;
};

} // namespace quarnel
