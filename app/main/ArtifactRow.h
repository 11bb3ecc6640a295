// One artifact card of the project inspector, and the order of the cards.
#pragma once

#include "core/rules/Project.h"

#include <QFrame>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;

namespace quarnel
{

class BrowseModel;
class ScansModel;
class ArtifactTag;
class ElidedLabel;
class Spinner;
class Workspace;

/// Orders a project's artifacts for the inspector: largest reclaimable size first, an unsized artifact counting as
/// 0; a stable sort, so equal sizes keep their input (path) order.
void sortByReclaimable(std::vector<Artifact> &artifacts);

/// One card per cleanable artifact in the project inspector: a checkbox that checks the artifact in the model's
/// selection, the path relative to the project, the size (a spinner while a scan may still size it), the tags, the
/// rule's reason and recovery and the Git and shared-bytes warnings. `setArtifact` updates the card in place; the
/// checkbox follows every change of the selection. Its context menu reveals the artifact or copies its full path.
class ArtifactRow : public QFrame
{
    Q_OBJECT

public:
    ArtifactRow(BrowseModel &browseModel, ScansModel &scansModel, Workspace &workspace, QWidget *parent = nullptr);

    void setArtifact(const Project &project, const Artifact &artifact);

    const std::string &artifactPath() const { return m_artifact.path; }

    const Artifact &artifact() const { return m_artifact; }

    /// "1 file is committed to Git. Cleaning shows it as deleted in `git status` until regenerated.", with "git
    /// status" in code style, as rich text.
    static QString trackedFilesHtml(std::int64_t trackedFiles);

    /// "<size> is shared with files elsewhere (e.g. a package store) and won't be freed."
    static QString sharedBytesText(std::int64_t sharedBytes);

    /// The context menu's actions ("Open Containing Folder", "Copy Path"), for the menu and for tests.
    QMenu *contextMenu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateCheck();
    void updateSize();

    BrowseModel &m_browseModel;
    ScansModel &m_scansModel;
    Workspace &m_workspace;
    Artifact m_artifact;
    bool m_hasArtifact = false;

    QCheckBox *m_check;
    ElidedLabel *m_path;
    QLabel *m_size;
    Spinner *m_spinner;
    QWidget *m_tags;
    ArtifactTag *m_confidenceTag;
    ArtifactTag *m_trackedTag;
    QLabel *m_reason;
    QLabel *m_recovery;
    QLabel *m_trackedWarning;
    QLabel *m_sharedWarning;
    QMenu *m_menu;
};

} // namespace quarnel
