#pragma once

#include "core/base/FileStat.h"

#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
/// main window shows the main view, which does. The folders are listed and examined off the GUI thread, as the
/// model's location checks are (on it where the model checks on the calling thread): a folder that does not answer
/// within `examineBound`, on a share whose server went away, is left out.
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

    /// How long each folder may take to be examined before it is left out.
    static constexpr std::chrono::milliseconds examineBound{500};

    /// The names looked for in the home folder, in the order they are offered.
    static const std::vector<std::string> &usualFolderNames();

    /// `model` and `chooser` must outlive the picker.
    FolderPicker(LocationsModel &locationsModel, FolderChooser &chooser, QWidget *parent = nullptr);
    /// Examinations still running are left to end on their own; their answers go nowhere.
    ~FolderPicker() override;

    const std::vector<Candidate> &candidates() const { return m_candidates; }

    /// The paths of the checked candidates.
    const std::set<std::string> &selected() const { return m_selected; }

    /// The usual folders of `home` that are real folders (not symbolic links to one), in the names' order, each
    /// name matched whatever the case of its letters ("projects", "CODE"); each folder is offered once.
    static std::vector<std::string> usualFolders(const std::string &home);

    /// The paths of the usual names as the home folder spells them, in the names' order (the usual spelling alone when
    /// the home folder cannot be listed); nothing below them is looked at.
    static std::vector<std::string> usualFolderSpellings(const std::string &home);

    /// The folder's direct subfolders, leaving out hidden entries and symbolic links; 0 when it cannot be listed.
    static int subfolderCount(const std::string &path);

    /// "Scan", "Scan 1 Folder", "Scan <n> Folders" for `checked` folders.
    static QString scanTitle(std::size_t checked);

    /// Offers the usual folders of the home folder, once per picker (later calls do nothing). Runs when the picker is
    /// first shown; the folders come when they have been examined (`candidatesOffered`).
    void loadCandidates();

    /// Offers each path (in order) that the location policy accepts and that is not offered yet, checked, once it has
    /// been examined; the refused ones are named in the refused-folder alert over this window.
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

signals:
    /// Examined folders were offered (`loadCandidates`, `add`).
    void candidatesOffered();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Shared;

    /// What examining one folder found.
    struct Examined {
        std::optional<FileStat> status;
        bool refused = false;
        int subfolders = 0;
    };

    static Examined examine(const std::string &path, const std::string &home);
    /// The real folders among `paths` (each with its lstat), each folder once, in order.
    static std::vector<std::string> realFolders(
        const std::vector<std::string> &paths, const std::vector<std::optional<FileStat>> &statuses);
    /// Examines `paths`, or with `usual` the usual folders of the home folder, and offers them when done.
    void examineInBackground(std::vector<std::string> paths, bool usual);
    /// Offers the examined folders, in order; one without an answer is left out.
    void offer(const std::vector<std::pair<std::string, std::optional<Examined>>> &found);

    QLabel *buildTitle();
    QLabel *buildIntro();
    QWidget *buildCard();
    QVBoxLayout *buildPromises();
    QHBoxLayout *buildScanRow();
    void appendRow(const Candidate &candidate);
    void updateScanButton();

    std::shared_ptr<Shared> m_shared;
    LocationsModel &m_locationsModel;
    FolderChooser &m_chooser;
    std::vector<Candidate> m_candidates;
    std::set<std::string> m_selected;
    std::vector<std::string> m_refusedLocations;
    bool m_loaded = false;
    bool m_focusFirstRow = false;

    QVBoxLayout *m_cardLayout;
    QWidget *m_emptyNotice;
    std::vector<FolderRow *> m_rows;
    QAbstractButton *m_addButton;
    QPushButton *m_scanButton;
};

} // namespace quarnel
