/*
 * Builds a column of fixed width once, in the constructor, and afterwards only answers for its
 * height and paints its background. The labels, the icon and the example start without a parent
 * and become children of the pane when the layout takes them in. Painting fills the gradient
 * first, and the child widgets are then drawn over it. The minimum height comes from the same
 * layout, so it follows the fonts in use.
 */
#include "app/shell/BrandPane.h"

#include "app/shell/AppIcon.h"
#include "app/shell/SweptTree.h"
#include "app/ui/AppFont.h"
#include "app/ui/BrandGradient.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/TextSafety.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

// Starts from the body font so that its other attributes carry over. The size is set in pixels,
// which keeps it in proportion to the pane's fixed pixel width.
QFont display(int pixelSize, QFont::Weight weight)
{
    QFont font = AppFont::body();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel *wrappingLabel(const QString &text, const QFont &font, qreal opacity)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    setForegroundColor(label, onBrandGradient(opacity));
    return label;
}

} // namespace

BrandPane::BrandPane(bool reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_tree(new SweptTree(reduceMotion))
{
    setObjectName(QStringLiteral("brandPane"));
    setFixedWidth(paneWidth);
    setBrandGradientBackdrop(this);

    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("brandIcon"));
    icon->setFixedSize(40, 40);
    icon->setPixmap(AppIcon::pixmap(40, devicePixelRatioF()));
    auto *shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.3f));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    icon->setGraphicsEffect(shadow);

    auto *name = wrappingLabel(QStringLiteral("Quarnel"), display(18, QFont::DemiBold), 1);
    // The helper turns wrapping on, but the name has to stay on one line beside the icon.
    name->setWordWrap(false);
    name->setObjectName(QStringLiteral("brandName"));

    auto *brandRow = new QHBoxLayout;
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(10);
    brandRow->addWidget(icon);
    brandRow->addWidget(name);
    brandRow->addStretch(1);

    auto *headline = wrappingLabel(QStringLiteral("Old builds are filling up your disk"), display(31, QFont::Bold), 1);
    headline->setObjectName(QStringLiteral("brandHeadline"));
    auto *body = wrappingLabel(
        QStringLiteral("Every project leaves behind dependencies and build output that tools can recreate in minutes."),
        AppFont::callout(),
        0.75);
    body->setObjectName(QStringLiteral("brandBody"));

    auto *layout = new QVBoxLayout(this);
    // 24 at the top: the window's title bar stays above the pane here instead of lying over its top.
    layout->setContentsMargins(32, 24, 32, 32);
    layout->setSpacing(0);
    layout->addLayout(brandRow);
    layout->addSpacing(36);
    layout->addWidget(headline);
    layout->addSpacing(10);
    layout->addWidget(body);
    // The example sits in the middle of the height left under the texts.
    layout->addSpacing(24);
    // This stretch and the equal one below the example share the spare height: with 100 pixels
    // left over, each takes 50. The fixed 24 pixels remain when nothing is left over.
    layout->addStretch(1);
    layout->addWidget(m_tree);
    layout->addSpacing(24);
    layout->addStretch(1);
}

QSize BrandPane::minimumSizeHint() const
{
    // Everything at its full height for the pane's width: the wrapped texts and the whole example card.
    QLayout *layout = this->layout();
    // The layout's answer includes its margins, so the texts are measured at 360 - 32 - 32 = 296
    // pixels.
    return QSize(paneWidth, layout->heightForWidth(paneWidth));
}

void BrandPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), brandGradient());
}

} // namespace quarnel
