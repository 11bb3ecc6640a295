/*
 * Lists the scan locations and the ignored entries and lets the user add to or remove from both.
 * refresh() turns the settings and the latest location checks into row contents, compares them
 * with what was last shown and rebuilds only a section that differs. It runs after the watched
 * model signals, when the pane is shown and when its window becomes active. Adding goes from
 * chooseFolders() through the chooser's callback to completeImport(), which hands the folders to
 * the model; removal calls the model straight from the row's button. The rows themselves change
 * only in refresh().
 */
#include "app/settings/ScanningPane.h"

#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "app/settings/PathRow.h"
#include "app/settings/ScanningRows.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/FolderChooser.h"
#include "app/ui/FormSection.h"
#include "app/ui/GroupedForm.h"
#include "app/ui/RefusedLocations.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/TextSafety.h"
#include "core/base/Environment.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

/// The last row of a list: its button at the trailing edge.
QWidget *makeAddRow(const QString &title, const QString &name, std::function<void()> action)
{
    auto *row = new QWidget;
    // The name goes to the button and the row gets it with a suffix: "addLocationButton" sits in
    // "addLocationButtonRow".
    row->setObjectName(name + QStringLiteral("Row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto *button = new QPushButton(title, row);
    button->setObjectName(name);
    button->setAutoDefault(false);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, row, [action = std::move(action)] {
        action();
    });
    return row;
}

QLabel *makeEmptyText(const QString &text, const QString &name)
{
    QLabel *label = makePlainLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    setForegroundColor(label, SemanticColor::secondary);
    return label;
}

// Which row of a section held the keyboard focus before its rows were made again; the row at the same place (or
// the last one) takes it back.
struct RowFocus {
    int row = -1;

    // Gives row -1 when nothing has the focus or it lies outside this section; restore() then does
    // nothing, so a rebuild does not pull the focus away from another control.
    static RowFocus of(const FormSection *section)
    {
        const QWidget *focused = QApplication::focusWidget();
        const QList<QWidget *> rows = section->rows();
        for (int i = 0; focused && i < rows.size(); ++i) {
            // The focus is normally on a button inside the row, not on the row itself, hence the
            // ancestor test.
            if (rows[i] == focused || rows[i]->isAncestorOf(focused))
                return RowFocus{i};
        }
        return {};
    }

    void restore(const FormSection *section) const
    {
        if (row < 0)
            return;
        const QList<QWidget *> rows = section->rows();
        // With three locations and the add row (rows 0 to 3), removing the one at row 2 leaves
        // rows 0 to 2, and row 2 is now the add row, whose button takes the focus. From the
        // starting row the search goes upward to the first row that has a button.
        for (int i = std::min<int>(row, static_cast<int>(rows.size()) - 1); i >= 0; --i) {
            QWidget *control = nullptr;
            if (auto *path = qobject_cast<PathRow *>(rows[i]))
                control = path->removeButton();
            else
                control = rows[i]->findChild<QPushButton *>();
            if (control) {
                control->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }
};

} // namespace

ScanningPane::ScanningPane(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_refresh(new CoalescedRefresh(this, [this] {
        refresh();
    }))
{
    setObjectName(QStringLiteral("scanningPane"));
    auto *form = new GroupedForm(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    m_notice = form->addSection();
    m_notice->setObjectName(QStringLiteral("staleScanNotice"));
    auto *notice = new SymbolLabel(QStringLiteral("arrow.clockwise"), SemanticColor::secondary);
    notice->setColor(SemanticColor::secondary);
    notice->setText(
        QStringLiteral("The running scan started before these changes. Quarnel scans again when it finishes."));
    m_notice->addRow(notice);

    m_locations = form->addSection(QStringLiteral("Locations"));
    m_locations->setObjectName(QStringLiteral("locationsSection"));
    m_locations->setFooter(QStringLiteral("Folders that are scanned for projects."));
    m_ignored = form->addSection(QStringLiteral("Ignored"));
    m_ignored->setObjectName(QStringLiteral("ignoredSection"));
    m_ignored->setFooter(QStringLiteral("Ignored projects and folders are skipped by every future scan. You can also "
                                        "right-click a project and choose Ignore Project."));

    m_refresh->watch(&m_environment.locations, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_environment.locations, &LocationsModel::locationAnswersChanged);
    m_refresh->watch(&m_environment.scans, &ScansModel::scanStateChanged);
    m_refresh->watch(&m_environment.scans, &ScansModel::runningScanConfigChanged);
    // Fills both lists at once, so that the pane has its rows before it is first shown.
    refresh();
}

void ScanningPane::refreshNow()
{
    refresh();
}

void ScanningPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A location may have gone or come back while the pane was hidden.
    m_refresh->schedule();
}

void ScanningPane::changeEvent(QEvent *event)
{
    // ActivationChange comes both when the window gains and when it loses activation;
    // isActiveWindow() picks out the gain.
    QWidget::changeEvent(event);
    // Coming back to the window after deleting or mounting a folder elsewhere shows its new state.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_refresh->schedule();
}

void ScanningPane::refresh()
{
    const AppSettings &settings = m_environment.locations.settings();
    m_notice->setVisible(m_environment.scans.runningScanIsStale());

    // The disk is asked on the checks' threads; a location whose check has not answered shows as not known yet.
    LocationsModel &locationsModel = m_environment.locations;
    // Starts new checks, while the loop below uses the answers known so far. Later answers lead
    // back here through locationAnswersChanged.
    locationsModel.checkLocations();
    std::vector<PathRowContent> locations;
    for (const ScanRoot &root : settings.scanRoots)
        locations.push_back(ScanningRows::locationRow(root.path, locationsModel.locationChecks().answer(root.path)));
    std::vector<PathRowContent> ignored;
    for (const IgnoreEntry &entry : settings.ignored)
        ignored.push_back(ScanningRows::ignoredRow(entry));

    // Rows are made again only when what they show changed: a keyboard user's focus stays on its control.
    if (locations != m_shownLocations) {
        // Has to be read before clearRows() takes away the widget that holds the focus.
        const RowFocus focus = RowFocus::of(m_locations);
        m_locations->clearRows();
        for (const PathRowContent &content : locations) {
            // The closure keeps its own copy of the path, because the list that `content` belongs
            // to is replaced at the next change while the button may still be pressed later.
            m_locations->addRow(new PathRow(content, [this, path = content.path] {
                m_environment.locations.removeScanRoot(path);
            }));
        }
        if (locations.empty()) {
            m_locations->addRow(
                makeEmptyText(QStringLiteral("No locations yet. Add a folder that contains your projects."),
                    QStringLiteral("noLocations")));
        }
        m_locations->addRow(makeAddRow(QStringLiteral("Add Folder…"), QStringLiteral("addLocationButton"), [this] {
            chooseFolders(ImportTarget::locations);
        }));
        // Runs once the add row is in place, since its button is the last candidate when the list
        // got shorter.
        focus.restore(m_locations);
        m_shownLocations = std::move(locations);
    }

    // m_shownIgnored is absent before the first refresh, and an absent optional differs even from
    // an empty list. The first refresh therefore builds the section with its empty text and add
    // row when nothing is ignored; m_shownLocations works the same way.
    if (ignored != m_shownIgnored) {
        const RowFocus focus = RowFocus::of(m_ignored);
        m_ignored->clearRows();
        for (const PathRowContent &content : ignored) {
            m_ignored->addRow(new PathRow(content, [this, path = content.path] {
                m_environment.locations.removeIgnoreEntry(path);
            }));
        }
        if (ignored.empty()) {
            m_ignored->addRow(
                makeEmptyText(QStringLiteral("Nothing ignored. Every project in your locations is scanned."),
                    QStringLiteral("noIgnored")));
        }
        m_ignored->addRow(makeAddRow(QStringLiteral("Ignore Folder…"), QStringLiteral("ignoreFolderButton"), [this] {
            chooseFolders(ImportTarget::ignored);
        }));
        focus.restore(m_ignored);
        m_shownIgnored = std::move(ignored);
    }
}

void ScanningPane::chooseFolders(ImportTarget target)
{
    // One chooser at a time, whichever list it is for: a second request would otherwise change
    // m_importTarget under the open one, and its folders would go to the wrong list.
    if (m_showImporter)
        return;
    m_importTarget = target;
    m_showImporter = true;
    const QString title =
        target == ImportTarget::locations ? QStringLiteral("Add Folders to Scan") : QStringLiteral("Ignore Folders");
    // The chooser does not call back once this pane is gone (it is the chooser's parent).
    m_environment.folderChooser.chooseFolders(this, title, QString(), [this](const QStringList &folders) {
        completeImport(folders);
    });
}

void ScanningPane::completeImport(const QStringList &folders)
{
    // Reset before anything else, also when no folder was chosen; while it is set, chooseFolders()
    // returns without opening a chooser.
    m_showImporter = false;
    if (folders.isEmpty())
        return;
    std::vector<std::string> paths;
    // toStdString gives UTF-8, the form in which paths go to the model.
    for (const QString &folder : folders)
        paths.push_back(folder.toStdString());
    if (m_importTarget == ImportTarget::ignored) {
        m_environment.locations.ignoreFolders(paths);
        return;
    }
    // The model returns the folders it did not take; ignoring folders, above, has no such result
    // to show.
    std::vector<std::string> refused = m_environment.locations.addScanRoots(paths);
    // An alert from an earlier import is closed, even if this one refuses nothing. It is
    // disconnected first, so that its finished signal can't clear the list stored next.
    // m_refusedAlert is a QPointer and reads as null once the alert has been deleted.
    if (m_refusedAlert) {
        m_refusedAlert->disconnect(this);
        m_refusedAlert->close();
    }
    m_refusedLocations = std::move(refused);
    if (m_refusedLocations.empty())
        return;
    m_refusedAlert = openRefusedLocationsAlert(this, m_refusedLocations);
    // Empties the list together with the alert, so refusedLocations() holds folders only while
    // they are being shown.
    connect(m_refusedAlert, &QMessageBox::finished, this, [this] {
        m_refusedLocations.clear();
    });
}

} // namespace quarnel
