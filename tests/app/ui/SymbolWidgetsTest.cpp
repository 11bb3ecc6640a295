/*
 * Tests the widgets that combine a symbol with behaviour or text. The button is checked for its
 * accessible role and name and for its clicks, the label for how it treats plain and rich text and
 * for the separate colours of its symbol and its words.
 */
#include "app/ui/Contrast.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/SymbolView.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

TEST(SymbolButton, IsANamedButtonThatClicks)
{
    QWidget window;
    auto *button =
        new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), SemanticColor::secondary, &window);
    window.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Dismiss"));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    button->setEnabled(false);
    // A disabled button swallows the click, so the count stays at 1.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(SymbolLabel, ShowsDataVerbatimAndMarkdownKeysAsRichText)
{
    SymbolLabel label(QStringLiteral("exclamationmark.triangle.fill"), SemanticColor::orange);
    // The text looks like both HTML and Markdown. The plain format keeps QLabel from detecting
    // markup and dropping the tags.
    label.setText(QStringLiteral("<b>x</b> & **y**"));
    EXPECT_EQ(label.label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(label.label()->text(), QStringLiteral("<b>x</b> & **y**"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("<b>x</b> & **y**"));

    label.setRichText(QStringLiteral("<b>3</b> item(s) &amp; more"));
    EXPECT_EQ(label.label()->textFormat(), Qt::RichText);
    // The tags are removed and the entity is decoded, so "&amp;" is read as "&".
    EXPECT_EQ(label.accessibleName(), QStringLiteral("3 item(s) & more")) << "read without the markup";
}

TEST(SymbolLabel, SymbolAndTextTakeTheirOwnColours)
{
    ScopedPalette light(lightPalette());
    QWidget window;
    auto *label = new SymbolLabel(QStringLiteral("stop.fill"), SemanticColor::orange, &window);
    label->setText(QStringLiteral("Dry run is on."));
    // Until it gets a colour of its own, the text takes the symbol's orange, adjusted for contrast
    // on the window.
    EXPECT_EQ(label->label()->palette().color(QPalette::WindowText),
        Contrast::readable(QColor::fromRgb(0xFF9500), lightPalette().color(QPalette::Window)));
    label->setTextColor(SemanticColor::primary);
    EXPECT_EQ(label->label()->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Changing the text colour must leave the symbol's colour alone. It is compared as an
    // unresolved role, without the contrast adjustment.
    EXPECT_EQ(label->symbolView()->color(), DynamicColor(SemanticColor::orange));
    EXPECT_EQ(label->symbolView()->side(), label->label()->fontMetrics().height()) << "as tall as a line";
}
