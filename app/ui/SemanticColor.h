#pragma once

#include <QColor>
#include <QPalette>

namespace quarnel
{

/// The colours the windows name by meaning rather than by value. The first five come from the palette (primary is
/// the window text, the next three the same text at lower opacity, accent the selection colour); the system colours
/// are fixed light and dark pairs.
enum class SemanticColor {
    primary,
    secondary,
    tertiary,
    quaternaryFill,
    accent,
    orange,
    yellow,
    green,
    red,
    blue,
    grey,
};

/// Dark appearance: the palette's window colour has a lightness below 128. Decided each time something is drawn, so
/// that a palette change switches every colour without rebuilding a view.
bool isDarkAppearance(const QPalette &palette);

/// The colour of `role` under `palette`'s appearance.
QColor semanticColor(SemanticColor role, const QPalette &palette);

/// Whether `role` is one of the window text's own shades (primary to quaternary fill), which the palette makes
/// readable by itself; the others are hues that may need adjusting to the background they are drawn on.
bool isNeutral(SemanticColor role);

/// Text in `role` on `background`: the neutral roles as they are, the hues moved just far enough in lightness to
/// reach the text contrast floor there (a darker orange on a light window, a lighter accent on a dark one).
QColor textColor(SemanticColor role, const QPalette &palette, const QColor &background);

/// Links and accent-coloured text on `background`: the accent when it is readable there, else the accent lightened
/// on a dark background and darkened on a light one, just enough to be.
QColor linkColor(const QPalette &palette, const QColor &background);

/// The accent as the ink of a shape that carries meaning on `background` (a checked box, a bar, a focus ring): the
/// accent, lightened or darkened just enough to reach the contrast floor of graphics.
QColor accentGraphic(const QPalette &palette, const QColor &background);

/// The keyboard focus ring around a control on the window: the accent at the contrast of graphics.
QColor focusRingColor(const QPalette &palette);

/// The accent fill that carries text: a selected row, a prominent button. `fill` is the palette's highlight,
/// darkened (or lightened) just enough for `text`, the highlighted-text colour, to reach the text floor on it.
struct AccentFill {
    QColor fill;
    QColor text;
};

AccentFill accentFill(const QPalette &palette, QPalette::ColorGroup group = QPalette::Active);

/// `palette` with its highlight and highlighted text replaced, in every colour group, by `accentFill`'s: for the
/// views that paint selected rows through the style.
QPalette withReadableSelection(QPalette palette);

/// A capsule tinted with `hue` at `opacity` over `background`, holding text in `ink` (a pill, a tag). The text is
/// moved in lightness until it reads on the tinted capsule, with the margin of small text. On a selected row
/// (`selected`, `background` the selection) a tint would drown in the highlight: the capsule takes the hue in full and
/// the text is black or white, whichever reads better on it.
struct CapsuleColors {
    QColor fill;
    QColor text;
};

CapsuleColors capsuleColors(
    const QColor &hue, qreal opacity, const QColor &ink, const QColor &background, bool selected = false);

} // namespace quarnel
