/*
 * Measures a stacked layout at a given width and enlarges a sheet until its wrapped texts fit.
 */
#include "app/cleanup/SheetLayout.h"

#include "app/ui/ProminentButton.h"

#include <QBoxLayout>
#include <QLayoutItem>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace quarnel::SheetLayout
{

int minimumHeightForWidth(const QBoxLayout *layout, int width)
{
    const QMargins margins = layout->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = margins.top() + margins.bottom();
    int shown = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->isEmpty())
            continue;
        ++shown;
        const int least = item->minimumSize().height();
        height += item->hasHeightForWidth() ? std::max(least, item->heightForWidth(inner)) : least;
    }
    // Spacing lies only between shown items: three of them at spacing 8 add 16. A negative spacing
    // counts as 0.
    if (shown > 1)
        height += (shown - 1) * std::max(0, layout->spacing());
    return height;
}

void fitHeight(QWidget *sheet, const QBoxLayout *layout, int least)
{
    const int needed = std::max(least, minimumHeightForWidth(layout, sheet->width()));
    // Nothing is set when the height already fits, so a repeated call at the same width changes
    // nothing.
    if (sheet->minimumHeight() != needed)
        sheet->setMinimumHeight(needed);
    if (sheet->height() < needed)
        sheet->resize(sheet->width(), needed);
}

void makeProminent(QPushButton *button)
{
    // Without the qualifier the name would resolve to this function and recurse endlessly.
    quarnel::makeProminent(button);
}

} // namespace quarnel::SheetLayout
