#pragma once

#include "app/settings/PathRow.h"
#include "app/settings/SettingsEnvironment.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

class CoalescedRefresh;
class FormSection;

/// The Scanning pane: the scan locations with the state of each, the ignored projects and folders, the folder
/// chooser that adds to either list, and a notice while the running scan no longer covers the settings. It keeps no
/// copy of the settings: every refresh reads them (and each location's state on the disk), and every change is one
/// call of the model, which saves settings.json at once. GUI thread only.
class ScanningPane : public QWidget
{
    Q_OBJECT

public:
    /// Which list the folder chooser adds to.
    enum class ImportTarget {
        locations,
        ignored,
    };

    explicit ScanningPane(SettingsEnvironment environment, QWidget *parent = nullptr);

    /// Opens the folder chooser for `target` ("Add Folder…" and "Ignore Folder…" do this).
    void chooseFolders(ImportTarget target);

    ImportTarget importTarget() const { return m_importTarget; }

    bool isImporterShown() const { return m_showImporter; }

    /// The folders of the last "Add Folder…" that the location policy refused; the alert shows while it is not
    /// empty.
    const std::vector<std::string> &refusedLocations() const { return m_refusedLocations; }

    /// The refused-folder alert while it is open.
    QMessageBox *refusedAlert() const { return m_refusedAlert; }

    /// Runs a pending refresh now.
    void refreshNow();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void completeImport(const QStringList &folders);

    SettingsEnvironment m_environment;
    CoalescedRefresh *m_refresh;
    FormSection *m_notice;
    FormSection *m_locations;
    FormSection *m_ignored;
    /// What the rows show now; absent before the first refresh.
    std::optional<std::vector<PathRowContent>> m_shownLocations;
    std::optional<std::vector<PathRowContent>> m_shownIgnored;
    bool m_showImporter = false;
    ImportTarget m_importTarget = ImportTarget::locations;
    std::vector<std::string> m_refusedLocations;
    QPointer<QMessageBox> m_refusedAlert;
};

} // namespace quarnel
