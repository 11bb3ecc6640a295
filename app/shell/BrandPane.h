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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SweptTree *m_tree;
};

} // namespace quarnel
