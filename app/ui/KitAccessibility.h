#pragma once

namespace quarnel
{

/// A button with this property set to true before it is first seen by assistive tools is one of a set of exclusive
/// choices: a radio button, checked when the button is.
inline constexpr char choiceButtonProperty[] = "quarnelChoiceButton";

/// A plain widget (one whose classes have no interface of their own) with this property set to a `QAccessible::Role`
/// has that role while it is placed in a window, e.g. `QAccessible::StatusBar`.
inline constexpr char accessibleRoleProperty[] = "quarnelAccessibleRole";

/// Registers how assistive tools see the kit's own widgets: the toggle switch as a check box (mixed included), the
/// stepper as a spin box with its value and range, the elided label as static text, choice buttons as radio buttons,
/// plain widgets as application windows while they are top-level windows and as panes or fillers once placed. Called by
/// those widgets' constructors and the window router; registering more than once does nothing.
void installKitAccessibility();

} // namespace quarnel
