#pragma once

#include "app/ui/Contrast.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <algorithm>
#include <vector>

namespace quarnel::test
{

/// A palette from the colours a desktop's scheme publishes; the disabled group as Qt derives it.
inline QPalette desktopPalette(QColor window,
    QColor windowText,
    QColor base,
    QColor alternateBase,
    QColor button,
    QColor highlight,
    QColor highlightedText,
    QColor link)
{
    QPalette palette(button, window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, windowText);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, alternateBase);
        palette.setColor(group, QPalette::Text, windowText);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, windowText);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlightedText);
        palette.setColor(group, QPalette::Link, link);
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, windowText);
    }
    return palette;
}

/// KDE's Breeze Dark scheme (Plasma 5): window #31363b, view #232629, text #eff0f1, selection #3daee9.
inline QPalette breezeDarkPalette()
{
    return desktopPalette(QColor(0x31, 0x36, 0x3B),
        QColor(0xEF, 0xF0, 0xF1),
        QColor(0x23, 0x26, 0x29),
        QColor(0x31, 0x36, 0x3B),
        QColor(0x31, 0x36, 0x3B),
        QColor(0x3D, 0xAE, 0xE9),
        QColor(0xEF, 0xF0, 0xF1),
        QColor(0x29, 0x80, 0xB9));
}

/// GNOME's Adwaita dark colours: window #242424, view #1e1e1e, accent #3584e4 (links in its light tint #78aeed).
inline QPalette adwaitaDarkPalette()
{
    return desktopPalette(QColor(0x24, 0x24, 0x24),
        Qt::white,
        QColor(0x1E, 0x1E, 0x1E),
        QColor(0x2A, 0x2A, 0x2A),
        QColor(0x30, 0x30, 0x30),
        QColor(0x35, 0x84, 0xE4),
        Qt::white,
        QColor(0x78, 0xAE, 0xED));
}

/// The strongest contrast any pixel of `area` has against `ground`: what the most solid part of a text painted
/// there reaches. Antialiased edges only lower the others, so this is the figure a reader's eye and a colour
/// picker get.
inline double paintedContrast(const QImage &image, const QRect &area, const QColor &ground)
{
    double strongest = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, Contrast::ratio(image.pixelColor(x, y), ground));
    }
    return strongest;
}

} // namespace quarnel::test
