#pragma once

#include "core/scan/ScanEvent.h"

#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

/// The main window's banner about folders the last scan could not read, whose projects are missing.
struct UnreadableFoldersNotice {
    /// The error code the system's privacy protection gives (EPERM).
    static constexpr int privacyErrorCode = 1;
    /// Whether refusals with `privacyErrorCode` come from a privacy protection the user can lift in a settings
    /// pane. Not on this platform: EPERM is one more refusal of permission here, and the privacy text never shows.
    static constexpr bool systemHasPrivacyProtection = false;
    /// Up to this many folders are named; beyond it, one fewer are named and the rest counted ("2 more").
    static constexpr std::size_t maximumNamedFolders = 4;

    /// Every folder the notice is about, in the order given.
    std::vector<UnreadableFolder> folders;
    /// The banner text.
    std::string message;
    /// At least one folder was refused by the privacy protection (EPERM), on a system that has one. The banner
    /// would offer to open the privacy settings; this platform has no such pane, so the views hide that button.
    bool canOpenPrivacySettings = false;

    bool operator==(const UnreadableFoldersNotice &) const = default;

    /// The notice for `folders`, absent for none. Paths are shown with the home folder (read now) as "~", joined
    /// by the default locale's list format (`QLocale()`).
    static std::optional<UnreadableFoldersNotice> make(std::vector<UnreadableFolder> folders);
};

} // namespace quarnel
