#pragma once

#include <QFont>

namespace quarnel
{

/// The application's seven fonts: the application font's family at fixed pixel sizes. Each is built once, on first
/// use on the GUI thread, from the application font of that moment, and then kept for the life of the process.
/// `body` is the default font of every window's root.
namespace AppFont
{

const QFont &title2(); // 18 px
const QFont &title3(); // 16 px
const QFont &headline(); // 14 px, bold
const QFont &body(); // 14 px
const QFont &callout(); // 13 px
const QFont &caption(); // 11 px
const QFont &caption2(); // 11 px

} // namespace AppFont

} // namespace quarnel
