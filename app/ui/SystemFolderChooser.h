#pragma once

#include "app/ui/FolderChooser.h"

class QFileDialog;

namespace quarnel
{

/// The real chooser: Qt's own file dialog (not the desktop's, which picks one folder only) in directory mode, with
/// extended selection in its list and tree views so that several folders can be chosen; the result is the dialog's
/// `selectedFiles()`.
class SystemFolderChooser : public FolderChooser
{
public:
    void chooseFolders(QWidget *parent, const QString &title, const QString &startFolder, Completion done) override;

    /// The dialog `chooseFolders` presents, not yet opened. It deletes itself when closed.
    static QFileDialog *makeDialog(QWidget *parent, const QString &title, const QString &startFolder);
};

} // namespace quarnel
