/*
 * Builds the wording for folders that can't be scanned: a short caption, a full sentence, or an
 * alert covering several. Paths are shortened against the home folder before they are joined to
 * fixed text. The sentence and the caption sort the refusals the same way: three have wording of
 * their own and the other three share the "too broad" text after the switch. The alert takes its
 * text from the message function and then looks after its own lifetime.
 */
#include "app/ui/RefusedLocations.h"

#include "app/ui/TextSafety.h"
#include "core/base/Environment.h"
#include "core/base/PathUtil.h"
#include "core/scan/LocationPolicy.h"

#include <QLocale>
#include <QMessageBox>
#include <QStringList>

namespace quarnel
{

QString refusalMessage(const std::string &path)
{
    // volumeRoot is the fallback when the policy finds no refusal; homeFolder or systemFolder
    // would give the same sentence.
    return refusalMessage(path,
        LocationPolicy::refusal(path, Environment::homeDirectory()).value_or(LocationPolicy::Refusal::volumeRoot));
}

QString refusalMessage(const std::string &path, LocationPolicy::Refusal refusal)
{
    const std::string home = Environment::homeDirectory();
    const QString shown = QString::fromStdString(PathUtil::abbreviatingWithTilde(path, home));
    // With no default, a compiler that checks switches can report a new refusal; left unhandled,
    // it would read as too broad.
    switch (refusal) {
    case LocationPolicy::Refusal::appsOrTools:
        return shown
            + QStringLiteral(" holds installed apps or tools, which Quarnel doesn't scan: cleaning their folders "
                             "would break them.");
    case LocationPolicy::Refusal::syncedFolder:
        return shown
            + QStringLiteral(" syncs with the cloud, which Quarnel doesn't scan: anything it moved to the Trash would "
                             "be deleted on your other devices too.");
    case LocationPolicy::Refusal::otherVolume:
        return shown
            + QStringLiteral(" is on another drive. Quarnel only scans folders on the disk your home folder is on.");
    case LocationPolicy::Refusal::volumeRoot:
    case LocationPolicy::Refusal::homeFolder:
    case LocationPolicy::Refusal::systemFolder:
        break;
    }
    return shown + QStringLiteral(" is too broad to scan: it's a whole disk, a home folder or a system folder.");
}

QString refusalCaption(LocationPolicy::Refusal refusal)
{
    // The groups match those in refusalMessage; a refusal moved in one switch has to move in the
    // other, or caption and sentence disagree.
    switch (refusal) {
    case LocationPolicy::Refusal::otherVolume:
        return QStringLiteral("On another drive, not scanned");
    case LocationPolicy::Refusal::syncedFolder:
        return QStringLiteral("Synced with the cloud, not scanned");
    case LocationPolicy::Refusal::appsOrTools:
        return QStringLiteral("Installed apps or tools, not scanned");
    case LocationPolicy::Refusal::volumeRoot:
    case LocationPolicy::Refusal::homeFolder:
    case LocationPolicy::Refusal::systemFolder:
        break;
    }
    return QStringLiteral("Too broad, not scanned");
}

QString notKnownYetText()
{
    return QStringLiteral("Not known yet");
}

QString notAnsweringText(const std::string &path)
{
    return QStringLiteral("Not known yet: ")
        + QString::fromStdString(PathUtil::abbreviatingWithTilde(path, Environment::homeDirectory()))
        + QStringLiteral(" isn't answering.");
}

QString refusedLocationsMessage(const std::vector<std::string> &paths)
{
    const std::string home = Environment::homeDirectory();
    QStringList names;
    for (const std::string &path : paths)
        names << QString::fromStdString(PathUtil::abbreviatingWithTilde(path, home));
    // In an English locale, ~/A and ~/B end the message as "~/A and ~/B weren't added."; an empty
    // list would leave no name before the verb.
    return QStringLiteral(
               "Quarnel scans the folders on your computer's disk where you keep projects, like ~/Projects or "
               "~/Developer. "
               "It doesn't scan a whole disk, a home or system folder, a folder of installed apps or tools, a folder "
               "synced with Dropbox, Google Drive or OneDrive, or an external or network drive. ")
        + QLocale().createSeparatedList(names)
        + (paths.size() == 1 ? QStringLiteral(" wasn't added.") : QStringLiteral(" weren't added."));
}

QMessageBox *openRefusedLocationsAlert(QWidget *parent, const std::vector<std::string> &paths)
{
    auto *alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("refusedLocationsAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowTitle(QStringLiteral("Choose a Folder That Holds Projects"));
    alert->setText(QStringLiteral("Choose a Folder That Holds Projects"));
    // A folder name may hold "<" or "&", so the message is converted first, to keep such
    // characters from being read as markup.
    alert->setInformativeText(plainAsRichText(refusedLocationsMessage(paths)));
    alert->setStandardButtons(QMessageBox::Ok);
    // Set before open(), since a change of modality has no effect on a window already shown.
    // open() returns at once, so the alert has to live on the heap, and the returned pointer is no
    // longer valid once the alert has closed and been deleted.
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    return alert;
}

} // namespace quarnel
