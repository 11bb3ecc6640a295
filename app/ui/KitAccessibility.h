#pragma once

namespace quarnel
{

/// Registers how assistive tools see the kit's own widgets: the toggle switch as a check box (mixed included), the
/// stepper as a spin box with its value and range, the elided label as static text. Called by those widgets'
/// constructors; registering more than once does nothing.
void installKitAccessibility();

} // namespace quarnel
