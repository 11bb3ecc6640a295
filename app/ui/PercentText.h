#pragma once

#include <QString>

namespace quarnel
{

/// A fraction as a whole percentage in the default locale: 0.456 → "46%", 0 → "0%". A share above 0 but below 1%
/// reads "<1%" so that it never looks like nothing; negative fractions are formatted like any other.
QString percentText(double fraction);

} // namespace quarnel
