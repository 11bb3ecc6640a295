/*
 * Stacks a header, a box of rows and a footer, and paints the box with a line between neighbouring
 * visible rows. An added row goes both into the box's list, which painting and clearing walk, and
 * into the box's layout, which places it. The box watches its rows' events and repaints when one
 * moves, appears or disappears. It stays hidden until a row is added, and is hidden again when the
 * rows are cleared.
 */
#include "app/ui/FormSection.h"

#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/FormRow.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/TextSafety.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quarnel
{

namespace
{

constexpr qreal boxRadius = 8;
constexpr int rowPaddingH = 12;
constexpr int rowPaddingV = 9;

} // namespace

/// The rounded box behind the rows, with hairlines between visible rows.
class FormSection::Box : public QWidget
{
public:
    explicit Box(QWidget *parent)
        : QWidget(parent)
    {
    }

    // In the order of adding, which is also the layout's order from top to bottom; the dividers
    // rely on the two agreeing.
    QList<QWidget *> rows;

    void addRow(QWidget *row)
    {
        rows.append(row);
        row->installEventFilter(this);
    }

protected:
    // Dividers sit between visible rows: showing or hiding one moves them.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A move also covers a row above growing or shrinking, which shifts those below it.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Move)
            update();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &colors = palette();
        const bool dark = isDarkAppearance(colors);
        QColor border = colors.color(QPalette::WindowText);
        border.setAlpha(dark ? 30 : 22);
        const QColor fill = dark ? QColor(255, 255, 255, 13) : QColor(255, 255, 255, 170);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        // Half a pixel in on each side, the 1-pixel pen covers whole pixels and stays inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), boxRadius, boxRadius);

        QWidget *previous = nullptr;
        for (QWidget *row : rows) {
            if (row->isHidden())
                continue;
            if (previous) {
                // Midway in the gap: bottom() is the last pixel inside a row, hence the + 1. A
                // previous row on pixels 9 to 38 and a next one from 57 give (39 + 57) / 2 = 48,
                // drawn at 48.5, the middle of that pixel.
                const qreal y = (previous->geometry().bottom() + 1 + row->geometry().top()) / 2.0;
                painter.setPen(QPen(border, 1));
                painter.drawLine(
                    QPointF(rowPaddingH, std::floor(y) + 0.5), QPointF(width() - rowPaddingH, std::floor(y) + 0.5));
            }
            previous = row;
        }
    }
};

FormSection::FormSection(const QString &header, QWidget *parent)
    : QWidget(parent)
    , m_header(makePlainLabel(header, this))
    , m_box(new Box(this))
    , m_rows(new QVBoxLayout(m_box))
    , m_footer(makePlainLabel(QString(), this))
{
    QFont headerFont = AppFont::body();
    headerFont.setWeight(QFont::DemiBold);
    m_header->setFont(headerFont);
    m_header->setObjectName(QStringLiteral("formSectionHeader"));
    m_header->setWordWrap(true);
    m_header->setVisible(!header.isEmpty());
    m_header->setContentsMargins(rowPaddingH / 2, 0, 0, 0);
    m_footer->setObjectName(QStringLiteral("formSectionFooter"));
    m_footer->setFont(AppFont::caption());
    m_footer->setWordWrap(true);
    m_footer->setVisible(false);
    m_footer->setContentsMargins(rowPaddingH / 2, 0, rowPaddingH / 2, 0);
    setForegroundColor(m_footer, SemanticColor::secondary);

    m_rows->setContentsMargins(rowPaddingH, rowPaddingV, rowPaddingH, rowPaddingV);
    // Twice the padding, so that a row has about 9 pixels between itself and a divider, as the
    // first row has above it.
    m_rows->setSpacing(2 * rowPaddingV);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_header);
    layout->addWidget(m_box);
    layout->addWidget(m_footer);
    m_box->setVisible(false);
}

void FormSection::setHeader(const QString &header)
{
    setPlainLabelText(m_header, header);
    m_header->setVisible(!header.isEmpty());
}

void FormSection::setFooter(const QString &footer)
{
    setPlainLabelText(m_footer, footer);
    m_footer->setVisible(!footer.isEmpty());
}

void FormSection::addRow(QWidget *row)
{
    row->setParent(m_box);
    m_box->addRow(row);
    m_rows->addWidget(row);
    m_box->setVisible(true);
    m_box->update();
}

FormRow *FormSection::addRow(const QString &title, const QString &description, QWidget *control)
{
    auto *row = new FormRow(title, description);
    if (control)
        row->setControl(control);
    addRow(row);
    return row;
}

void FormSection::clearRows()
{
    // Deleted at once, so row pointers got earlier from rows() or addRow are invalid after this.
    // Deleting a row also takes it out of the layout.
    for (QWidget *row : std::as_const(m_box->rows))
        delete row;
    m_box->rows.clear();
    m_box->setVisible(false);
}

QList<QWidget *> FormSection::rows() const
{
    return m_box->rows;
}

} // namespace quarnel
