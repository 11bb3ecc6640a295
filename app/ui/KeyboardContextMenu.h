#pragma once

namespace quarnel
{

/// From now on, Shift+F10 opens the context menu of the focused widget as the Menu key does: a keyboard context-menu
/// event at the widget's input position (the current row of an item view). The key goes on as a key where nothing
/// takes the menu event. A menu opened by either key starts with its first enabled item current. Installing more than
/// once does nothing.
void installKeyboardContextMenu();

} // namespace quarnel
