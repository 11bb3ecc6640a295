/*
 * Asks the user for folders with Qt's own file dialog and hands the choice to a callback.
 * `makeDialog` builds and configures the dialog, `chooseFolders` opens it and returns at once, and
 * `done` runs later from the dialog's `finished` signal.
 */
#include "app/ui/SystemFolderChooser.h"

#include "core/base/Environment.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QTreeView>

namespace quarnel
{

namespace
{

// Directory mode selects one folder; the dialog's own views take several once they allow it.
void allowSeveral(QFileDialog *dialog)
{
    // The views are found by Qt's internal object names; where none matches, the loop does nothing
    // and the selection mode stays.
    for (QAbstractItemView *view : dialog->findChildren<QListView *>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QAbstractItemView *view : dialog->findChildren<QTreeView *>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

} // namespace

QFileDialog *SystemFolderChooser::makeDialog(QWidget *parent, const QString &title, const QString &startFolder)
{
    const QString folder = startFolder.isEmpty() ? QString::fromStdString(Environment::homeDirectory()) : startFolder;
    auto *dialog = new QFileDialog(parent, title, folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Comes after setFileMode, which sets the views' selection mode itself.
    allowSeveral(dialog);
    return dialog;
}

void SystemFolderChooser::chooseFolders(
    QWidget *parent, const QString &title, const QString &startFolder, Completion done)
{
    QFileDialog *dialog = makeDialog(parent, title, startFolder);
    QPointer<QWidget> guard(parent);
    const bool hadParent = parent != nullptr;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, guard, hadParent, done](int result) {
        // A null guard alone is ambiguous, as it is also null when no parent was given. Only a
        // parent that existed and was destroyed cancels the report.
        if (hadParent && !guard)
            return;
        // Cancelling reports an empty list.
        done(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
    allowSeveral(dialog); // in case the views were only built when the dialog opened
}

} // namespace quarnel
