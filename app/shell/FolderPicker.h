#pragma once

#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace quarnel
{

class LocationsModel;
class FolderChooser;
class FolderRow;

/// The right side of the onboarding view: it offers the usual project folders of the home folder that exist (each
/// checked, with its number of subfolders), adds other folders through the folder chooser, states the three safety
/// promises and turns the checked folders into scan locations with one button. Folders the location policy refuses
/// are never offered; the refused-folder alert names them. It starts no scan itself: with the first location the
/// main window shows the main view, which does. Everything, listing the folders included, runs on the GUI thread.
class FolderPicker : public QWidget
{
    Q_OBJECT

public:
    /// One offered folder: its absolute path and the number of visible subfolders counted when it was added.
    struct Candidate {
        std::string path;
        int subfolders = 0;

        bool operator==(const Candidate &) const = default;
    };

    /// The names looked for in the home folder, in the order they are offered.
    static const std::vector<std::string> &usualFolderNames();

    /// `model` and `chooser` must outlive the picker.
    FolderPicker(LocationsModel &locationsModel, FolderChooser &chooser, QWidget *parent = nullptr);

    const std::vector<Candidate> &candidates() const { return m_candidates; }

    /// The paths of the checked candidates.
    const std::set<std::string> &selected() const { return m_selected; }

    /// The usual folders of `home` that are real folders (not symbolic links to one), in the names' order, each
    /// name matched whatever the case of its letters ("projects", "CODE"); each folder is offered once.
    static std::vector<std::string> usualFolders(const std::string &home);

    /// The folder's direct subfolders, leaving out hidden entries and symbolic links; 0 when it cannot be listed.
    static int subfolderCount(const std::string &path);

    /// "Scan", "Scan 1 Folder", "Scan <n> Folders" for `checked` folders.
    static QString scanTitle(std::size_t checked);

    /// Offers the usual folders of the home folder, once per picker (later calls do nothing). Runs when the picker is
    /// first shown.
    void loadCandidates();

    /// Offers each path (in order) that the location policy accepts and that is not offered yet, checked; the refused
    /// ones are named in the refused-folder alert over this window.
    void add(const std::vector<std::string> &paths);

    /// Adds the checked folders, in list order, as scan locations.
    void scan();

    /// Presents the folder chooser; its choice goes to `add`.
    void chooseFolders();

    QPushButton *scanButton() const { return m_scanButton; }

    QAbstractButton *addButton() const { return m_addButton; }

    /// The row of each candidate, in order.
    std::vector<FolderRow *> rows() const { return m_rows; }

    /// The paths of the last addition that were refused.
    const std::vector<std::string> &refusedLocations() const { return m_refusedLocations; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *buildTitle();
    QLabel *buildIntro();
    QWidget *buildCard();
    QVBoxLayout *buildPromises();
    QHBoxLayout *buildScanRow();
    void appendRow(const Candidate &candidate);
    void updateScanButton();

    LocationsModel &m_locationsModel;
    FolderChooser &m_chooser;
    std::vector<Candidate> m_candidates;
    std::set<std::string> m_selected;
    std::vector<std::string> m_refusedLocations;
    bool m_loaded = false;

    QVBoxLayout *m_cardLayout;
    QWidget *m_emptyNotice;
    std::vector<FolderRow *> m_rows;
    QAbstractButton *m_addButton;
    QPushButton *m_scanButton;
};

} // namespace quarnel
