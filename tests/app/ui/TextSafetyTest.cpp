/*
 * Checks that data such as file names reaches labels, tooltips, menu actions and Markdown-based
 * texts as literal characters. The same list of awkward names is sent through the helpers under
 * test, and the resulting HTML is parsed back with a QTextDocument, so expectations are about what
 * a reader would see and not about one exact markup. One local helper gives that text, the other
 * gives it cut up by format, which shows where bold and code begin and end. Expected numbers such
 * as 1,234 rely on the en_US default locale that main sets.
 */
#include "app/ui/TextSafety.h"

#include "app/ui/MarkdownKey.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

// Names a user may really have on disk, each of which means something to rich text or to a mnemonic.
const QString hostileNames[] = {
    QStringLiteral("<b>x"),
    QStringLiteral("<img src=x>"),
    QStringLiteral("a & b"),
    QStringLiteral("**not bold**"),
    QStringLiteral("`code`"),
    QStringLiteral("&lt;literally&gt;"),
    QStringLiteral("100% %@ %lld"),
    QStringLiteral("two\nlines"),
    QStringLiteral("  spaced  out  "),
};

// What rich text shows, as plain text.
QString shown(const QString &html)
{
    // toPlainText() gives line breaks as '\n' and non-breaking spaces as ordinary ones, so the
    // result can be compared directly with the original name, even for "two\nlines" or a name with
    // double spaces.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

// One fragment of the parsed document: neighbouring characters that share a format.
struct TextRun {
    QString text;
    bool bold = false;
    bool code = false;
};

// The document's text as runs of one format, so that a test can say which words are bold or code.
QList<TextRun> runs(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    // Code is recognised by the system's fixed font family or by the fixed-pitch flag; either is
    // enough, as a format may carry one without the other.
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QList<TextRun> result;
    // A fragment never crosses a block, so text of one format still comes out as several runs when
    // it spans paragraphs. Tests that count runs therefore use texts of one line.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool code = format.fontFamilies().toStringList().contains(fixed) || format.fontFixedPitch();
            result.append({fragment.text(), format.fontWeight() >= QFont::Bold, code});
        }
    }
    return result;
}

} // namespace

TEST(TextSafety, PlainLabelsShowNamesLiterally)
{
    for (const QString &name : hostileNames) {
        SCOPED_TRACE(name.toStdString());
        // The label is made without a parent, so the test owns it and must delete it.
        std::unique_ptr<QLabel> label(makePlainLabel(name));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), name);
    }
    QLabel label;
    // AutoText would take "<b>x" for rich text and show only a bold x.
    label.setTextFormat(Qt::AutoText);
    setPlainLabelText(&label, QStringLiteral("<b>x"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText) << "a label reused for data is switched to plain text";
}

TEST(TextSafety, ToolTipsShowExactlyTheirText)
{
    for (const QString &name : hostileNames) {
        SCOPED_TRACE(name.toStdString());
        const QString tip = plainToolTip(name);
        // A tooltip guesses: the text it gets must be rich for certain, and mean exactly the name.
        EXPECT_TRUE(Qt::mightBeRichText(tip));
        // Parsing undoes the escaping: "&lt;literally&gt;" must come back with its entities still
        // spelled out, not as "<literally>".
        EXPECT_EQ(shown(tip), name);
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty()) << "an empty help text shows no tooltip";
    QWidget widget;
    setPlainToolTip(&widget, QStringLiteral("a & b"));
    EXPECT_EQ(shown(widget.toolTip()), QStringLiteral("a & b"));
}

TEST(TextSafety, AssistiveToolsReadATooltipAsItsPlainText)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Scan"), &window);
    setPlainToolTip(button, QStringLiteral("Scan all <locations> (Ctrl+R)\nnow"));
    // The interface is fetched once and reused below, so the later expectations also show that it
    // reads the widget's present description and not the one from this moment.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(accessible);
    // Qt falls back to the tooltip when a widget has no accessible description, and the tooltip
    // here is HTML. The plain description keeps tags and entities from being read aloud.
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Scan all <locations> (Ctrl+R)\nnow"));
    // The tooltip itself still shows exactly its text.
    EXPECT_EQ(shown(button->toolTip()), QStringLiteral("Scan all <locations> (Ctrl+R)\nnow"));

    // A new tooltip replaces the description; none leaves none.
    setPlainToolTip(button, QStringLiteral("Stop"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Stop"));
    setPlainToolTip(button, QString());
    EXPECT_EQ(accessible->text(QAccessible::Description), QString());

    // A description the widget chose stays, whatever tooltip comes after it.
    button->setAccessibleDescription(QStringLiteral("Filtered"));
    // The helper has to tell a description it wrote itself, which it may replace as with "Stop"
    // above, from one set by other code, which it must keep.
    setPlainToolTip(button, QStringLiteral("Show all ecosystems"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Filtered"));
}

TEST(TextSafety, ActionTextsHaveNoMnemonic)
{
    EXPECT_EQ(actionText(QStringLiteral("a & b")), QStringLiteral("a && b"));
    // Each ampersand is doubled by itself, even in an existing pair: the three in "&&x&" become
    // six. Treating "&&" as already escaped would lose one on screen.
    EXPECT_EQ(actionText(QStringLiteral("&&x&")), QStringLiteral("&&&&x&&"));
    QAction action(actionText(QStringLiteral("R&D")));
    EXPECT_EQ(action.text(), QStringLiteral("R&&D"));
    // QAction derives its icon text from the text by removing mnemonic markers, so "R&&D" comes
    // back as "R&D".
    EXPECT_EQ(action.iconText(), QStringLiteral("R&D")) << "shown with its ampersand";
}

TEST(MarkdownKey, BoldAndCodeSpansComeFromTheKeyOnly)
{
    // The two bold placeholders and the text around them give four runs: "1,234", " projects
    // scanned · ", "2.5 GB" and " reclaimable". The markers themselves must not appear in any of
    // them.
    const QList<TextRun> line =
        runs(markdownKeyHtml(u"**%lld** projects scanned · **%@** reclaimable", {1234, QStringLiteral("2.5 GB")}));
    ASSERT_EQ(line.size(), 4);
    EXPECT_EQ(line[0].text, QStringLiteral("1,234"));
    EXPECT_TRUE(line[0].bold);
    EXPECT_EQ(line[1].text, QStringLiteral(" projects scanned · "));
    EXPECT_FALSE(line[1].bold);
    EXPECT_EQ(line[2].text, QStringLiteral("2.5 GB"));
    EXPECT_TRUE(line[2].bold);
    EXPECT_FALSE(line[3].bold);

    // The backticks split this into three runs: before, inside and after "git status". The
    // apostrophe in "They'll" must not start a run of its own.
    const QList<TextRun> warning = runs(markdownKeyHtml(
        u"%lld item(s) contain files committed to Git. They'll show up as deleted in `git status` until regenerated.",
        {3}));
    ASSERT_EQ(warning.size(), 3);
    EXPECT_EQ(
        warning[0].text, QStringLiteral("3 item(s) contain files committed to Git. They'll show up as deleted in "));
    EXPECT_EQ(warning[1].text, QStringLiteral("git status"));
    EXPECT_TRUE(warning[1].code);
    EXPECT_FALSE(warning[0].code);
    EXPECT_FALSE(warning[2].code);
}

TEST(MarkdownKey, ArgumentsAreEscapedAfterTheMarkdownIsConverted)
{
    for (const QString &name : hostileNames) {
        SCOPED_TRACE(name.toStdString());
        // If the arguments went in before the Markdown was converted, "**not bold**" would close
        // the bold around it and "`code`" would become a code span.
        const QString html = markdownKeyHtml(u"Total: **%@** in %@ item(s)", {name, QStringLiteral("2")});
        EXPECT_EQ(shown(html), QStringLiteral("Total: ") + name + QStringLiteral(" in 2 item(s)"));
        const QList<TextRun> parts = runs(html);
        ASSERT_GE(parts.size(), 2);
        // Whatever the name holds, it is exactly the bold part: it neither ends the bold early nor adds more.
        QString bold;
        for (const TextRun &run : parts) {
            if (run.bold)
                bold += run.text;
            EXPECT_FALSE(run.code);
        }
        // For "two\nlines" the joined bold text is "twolines". Fragment text is compared as
        // stored, so non-breaking spaces put in for "  spaced  out  " would fail here, though the
        // plain text above would hide them.
        EXPECT_EQ(bold, QString(name).remove(QLatin1Char('\n'))) << "a line break parts the bold run in two";
    }
    // Looks at the HTML source itself: the angle bracket must have been escaped, so no image tag
    // exists to be loaded.
    EXPECT_FALSE(markdownKeyHtml(u"%@", {QStringLiteral("<img src=x>")}).contains(QStringLiteral("<img")));
}

TEST(MarkdownKey, PlaceholdersPercentSignsAndUnmatchedMarkers)
{
    // Edge cases of the key syntax. "%%" is consumed as a pair first, so "%%@" shows "%@" and
    // takes no argument. A placeholder without an argument becomes empty, which leaves two spaces
    // in "missing  argument". A marker without its partner, or a lone percent sign, stays as text.
    const struct {
        const char16_t *key;
        std::initializer_list<KeyArgument> arguments;
        const char *plain;
    } cases[] = {
        {u"%lld of %lld rules on", {17, 18}, "17 of 18 rules on"},
        {u"100%% sure, %@", {QStringLiteral("yes")}, "100% sure, yes"},
        {u"%%@ stays", {}, "%@ stays"},
        {u"a lone ** stays", {}, "a lone ** stays"},
        {u"a lone ` stays", {}, "a lone ` stays"},
        {u"missing %@ argument", {}, "missing  argument"},
        {u"% alone", {}, "% alone"},
        {u"line one\nline two", {}, "line one\nline two"},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString());
        EXPECT_EQ(shown(markdownKeyHtml(c.key, c.arguments)).toStdString(), c.plain);
    }
    // The plain form fills placeholders and keeps Markdown characters as they are.
    EXPECT_EQ(
        formatKey(u"%lld selected · %@", {2, QStringLiteral("**1 GB**")}), QStringLiteral("2 selected · **1 GB**"));
    // The plus sign belongs to the key; only the number is formatted, with grouping.
    EXPECT_EQ(formatKey(u"+%lld", {qint64(1000000)}), QStringLiteral("+1,000,000")) << "numbers in the locale";

    QLabel label;
    setMarkdownKeyText(&label, u"Total: **%@**", {QStringLiteral("<b>x")});
    // The format is set to RichText outright, so whether the label renders the markup does not
    // depend on Qt's guess about the text.
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    EXPECT_EQ(shown(label.text()), QStringLiteral("Total: <b>x"));
}
