#pragma once

namespace quarnel
{

/// The sizes a control comes in, as the windows name them: regular, small (toolbars, dense rows) and mini (table
/// cells).
enum class ControlSize {
    regular,
    small,
    mini,
};

} // namespace quarnel
