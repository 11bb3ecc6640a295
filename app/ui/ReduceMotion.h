#pragma once

#include <QString>

#include <optional>

/// Whether the user asked for less motion: QUARNEL_REDUCE_MOTION=1 forces it; otherwise GNOME's
/// `org.gnome.desktop.interface enable-animations`, read with gsettings when it can be read; else motion stays on.
namespace quarnel::ReduceMotion
{

/// The setting, read once on the first call (GUI thread) and kept for the run.
bool isOn();

/// Reads the setting now, without keeping it. Runs gsettings (bounded to a second) unless the variable decides.
bool read();

/// The decision from the variable's value (absent when unset) and gsettings' answer for enable-animations
/// (absent when it could not be read).
bool decide(const std::optional<QString> &variable, const std::optional<QString> &enableAnimations);

} // namespace quarnel::ReduceMotion
