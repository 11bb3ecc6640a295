#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quarnel
{

/// The object name of the notification widget `announce` shows in a window.
inline constexpr char announcementObjectName[] = "quarnelAnnouncement";

/// Says `text` to a screen reader at once, wherever the keyboard focus is, as a notification of the window that
/// holds `anchor`. For what the toolkit's own events leave unspoken: a table cell's new check state, a changed
/// choice, the end of a scan. A window that is not active says nothing.
void announce(QWidget *anchor, const QString &text);

/// Announces what `text` gives once, the first time `window` becomes the active window: screen readers say a plain
/// window by its title and its focused control only, and a message window's message would go unheard.
void announceOnFirstActivation(QWidget *window, std::function<QString()> text);

} // namespace quarnel
