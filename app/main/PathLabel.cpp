/*
 * Wraps a path into lines itself and hands the base label finished text with the line breaks in
 * it. setPath(), a resize and a font change all lead to relayout(), which measures the uncut path
 * against the current width and replaces the text only when it differs. Copying bypasses the drawn
 * text and takes the full path kept beside it.
 */
#include "app/main/PathLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextLayout>

namespace quarnel
{

PathLabel::PathLabel(int maxLines, QWidget *parent)
    : QLabel(parent)
    , m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void PathLabel::setPath(const QString &shown, const QString &full)
{
    if (shown == m_shown && full == m_full)
        return;
    m_shown = shown;
    m_full = full;
    // Accessibility tools get the path without the line breaks and ellipsis that relayout() may
    // put into the text.
    setAccessibleName(shown);
    relayout();
}

QStringList PathLabel::wrappedLines(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters the line takes, so it must be set before the next
        // createLine(). It is kept at 1 or more even if the caller passes 0.
        line.setLineWidth(std::max(width, 1));
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

QStringList PathLabel::fittedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines = wrappedLines(text, font, width);
    if (lines.size() <= maxLines)
        return lines;
    // The most characters that still fit, half from each end around the ellipsis.
    qsizetype low = 0;
    qsizetype high = text.size() - 1;
    QStringList best = wrappedLines(QStringLiteral("…"), font, width);
    // Binary search over the number of kept characters; best holds the longest candidate that
    // fitted so far. For 10 characters the first try keeps (0 + 9) / 2 = 4, two at each end. If
    // that fits, the next keeps 7, four at the head and three at the tail. If none fits, the
    // ellipsis alone is returned.
    while (low <= high) {
        const qsizetype kept = (low + high) / 2;
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept - head;
        const QString candidate = text.left(head) + QStringLiteral("…") + text.right(tail);
        const QStringList candidateLines = wrappedLines(candidate, font, width);
        if (candidateLines.size() <= maxLines) {
            best = candidateLines;
            low = kept + 1;
        } else {
            high = kept - 1;
        }
    }
    return best;
}

void PathLabel::relayout()
{
    const int available = contentsRect().width();
    const QStringList lines =
        available > 0 ? fittedLines(m_shown, font(), available, m_maxLines) : QStringList{m_shown};
    const QString text = lines.join(QLatin1Char('\n'));
    // Unchanged text stops here, because updateGeometry() can cause a resize, which calls
    // relayout() again.
    if (text != this->text()) {
        setText(text);
        updateGeometry();
    }
}

QSize PathLabel::sizeHint() const
{
    const int lines = std::max<qsizetype>(1, text().count(QLatin1Char('\n')) + 1);
    const QMargins margins = contentsMargins();
    // The width is that of the path on a single line, while the height follows the lines now
    // shown.
    return QSize(fontMetrics().horizontalAdvance(m_shown) + margins.left() + margins.right(),
        fontMetrics().lineSpacing() * static_cast<int>(lines) + margins.top() + margins.bottom());
}

QSize PathLabel::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void PathLabel::copyPath() const
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_full);
}

void PathLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void PathLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyPath();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void PathLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy Path"), this, &PathLabel::copyPath);
    menu.exec(event->globalPos());
}

void PathLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

} // namespace quarnel
