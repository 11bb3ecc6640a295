#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace quarnel
{

/// The folder chooser of the windows that add scan locations and ignored folders. Behind an interface so that
/// window tests can answer it without a dialog.
class FolderChooser
{
public:
    /// Gets the chosen folders' absolute paths, or an empty list when the user cancelled.
    using Completion = std::function<void(const QStringList &folders)>;

    virtual ~FolderChooser() = default;

    /// Presents the chooser over `parent`'s window (window-modal) and returns at once. Several folders can be chosen
    /// at a time. `done` runs once when the chooser closes, on the GUI thread, unless `parent` is destroyed first.
    /// `startFolder` is where it opens (the home folder when empty); `title` is the chooser's window title.
    virtual void chooseFolders(QWidget *parent, const QString &title, const QString &startFolder, Completion done) = 0;
};

} // namespace quarnel
