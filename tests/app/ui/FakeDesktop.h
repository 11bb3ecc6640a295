#pragma once

#include <QDBusMessage>
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace quarnel::test
{

// A file manager on the private bus that holds every call until the test replies.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    std::optional<QDBusMessage> heldCall;
    QStringList shownItems;
    QStringList shownFolders;

public slots:

    void ShowItems(const QStringList &uris, const QString &startupID, const QDBusMessage &message)
    {
        Q_UNUSED(startupID);
        message.setDelayedReply(true);
        heldCall = message;
        shownItems = uris;
    }

    void ShowFolders(const QStringList &uris, const QString &startupID, const QDBusMessage &message)
    {
        Q_UNUSED(startupID);
        message.setDelayedReply(true);
        heldCall = message;
        shownFolders = uris;
    }
};

// Stands in for the desktop's handler of file URLs: what would have been opened.
class OpenedFiles : public QObject
{
    Q_OBJECT

public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }

    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    std::vector<QUrl> urls;

public slots:

    void open(const QUrl &url) { urls.push_back(url); }
};

} // namespace quarnel::test
