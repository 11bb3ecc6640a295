#pragma once

#include "core/scan/LocationPolicy.h"

#include <QString>

#include <string>
#include <vector>

class QMessageBox;
class QWidget;

/// The texts that say why a folder cannot be a scan location, and the alert that names the folders a folder
/// chooser could not add. The main window, the onboarding and the Settings window share them.
namespace quarnel
{

/// The path, with the home folder shown as "~", followed by why the location policy refuses it (a path that is
/// not refused reads as too broad). Reads the home folder.
QString refusalMessage(const std::string &path);

/// As above, for a refusal found elsewhere (a location's check, off the GUI thread): touches no disk.
QString refusalMessage(const std::string &path, LocationPolicy::Refusal refusal);

/// Why the policy refuses a location, in a few words for a row: "On another drive, not scanned", ….
QString refusalCaption(LocationPolicy::Refusal refusal);

/// The caption of a scan location whose check has not answered (a share whose server went away answers never).
QString notKnownYetText();

/// What a scan location whose check has not answered says: its path with the home folder shown as "~".
QString notAnsweringText(const std::string &path);

/// The alert's message for one or more refused folders: the fixed introduction, then the folders' tilde paths as
/// the locale joins a list, then " wasn't added." or " weren't added.".
QString refusedLocationsMessage(const std::vector<std::string> &paths);

/// Opens the window-modal alert "Choose a Folder That Holds Projects" over `parent` for `paths` (not empty), with
/// one button "OK"; every text shows verbatim. The alert deletes itself when closed in any way; the returned
/// pointer is for tests.
QMessageBox *openRefusedLocationsAlert(QWidget *parent, const std::vector<std::string> &paths);

} // namespace quarnel
