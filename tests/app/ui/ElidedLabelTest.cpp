/*
 * Checks that a label which shortens its text with an ellipsis still hands out the whole of it.
 * The labels are resized directly or squeezed by a row layout, and what they show is then compared
 * with the text they were given. Tooltips are read back through a QTextDocument, so the tests
 * compare what a reader sees and not the markup that carries it.
 */
#include "app/ui/ElidedLabel.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

const QString longPath = QStringLiteral("~/Projects/clients/acme/web-frontend/packages/design-system/node_modules");

QString plainOf(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

} // namespace

TEST(ElidedLabel, CutsToItsWidthAndKeepsTheFullText)
{
    const struct {
        Qt::TextElideMode mode;
        bool keepsStart;
        bool keepsEnd;
    } cases[] = {
        {Qt::ElideMiddle, true, true},
        {Qt::ElideRight, true, false},
        {Qt::ElideLeft, false, true},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ElidedLabel label(longPath, c.mode);
        label.resize(label.sizeHint());
        EXPECT_FALSE(label.isElided()) << "at its own size everything shows";
        EXPECT_EQ(label.shownText(), longPath);

        label.resize(160, label.sizeHint().height());
        const QString shown = label.shownText();
        EXPECT_TRUE(label.isElided());
        // U+2026 is the single ellipsis character, not three full stops.
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), 160);
        // The two ends tell the modes apart: ElideRight loses "modules", ElideLeft loses "~/Proj"
        // and ElideMiddle keeps both.
        EXPECT_EQ(shown.startsWith(QStringLiteral("~/Proj")), c.keepsStart);
        EXPECT_EQ(shown.endsWith(QStringLiteral("modules")), c.keepsEnd);

        EXPECT_EQ(label.text(), longPath);
        EXPECT_EQ(plainOf(label.toolTip()), longPath);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&label);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::StaticText);
        EXPECT_EQ(accessible->text(QAccessible::Name), longPath);
    }
}

TEST(ElidedLabel, ShrinksInARowSoItsNeighboursStayVisible)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *label = new ElidedLabel(longPath, Qt::ElideMiddle);
    auto *detail = new ElidedLabel(QStringLiteral("Not found"), Qt::ElideRight);
    // The fixed policy holds this label at its size hint, so the whole shortage in the 200 pixel
    // row falls on the path.
    detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(label, 1);
    layout->addWidget(detail);
    row.resize(200, 30);
    row.show();
    EXPECT_FALSE(detail->isElided());
    EXPECT_TRUE(label->isElided());
    EXPECT_LE(label->geometry().right(), detail->geometry().left());
}

TEST(ElidedLabel, ShowsMarkupAndLineBreaksLiterally)
{
    ElidedLabel label(QStringLiteral("<b>x</b> & y\nz"), Qt::ElideMiddle);
    label.resize(label.sizeHint());
    // The line break shows as a space, while the tooltip below keeps it.
    EXPECT_EQ(label.shownText(), QStringLiteral("<b>x</b> & y z"));
    EXPECT_EQ(plainOf(label.toolTip()), QStringLiteral("<b>x</b> & y\nz"));
    // Clearing the text must clear the tooltip too, not leave the old one or an empty wrapper of
    // markup.
    label.setText(QString());
    EXPECT_TRUE(label.toolTip().isEmpty());
}
