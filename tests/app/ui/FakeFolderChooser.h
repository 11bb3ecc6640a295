#pragma once

#include "app/ui/FolderChooser.h"

#include <QPointer>
#include <QWidget>

namespace quarnel::test
{

/// A folder chooser that records what a window asked for and answers when the test says so.
class FakeFolderChooser : public FolderChooser
{
public:
    struct Request {
        QPointer<QWidget> parent;
        bool hadParent;
        QString title;
        QString startFolder;
        Completion done;
    };

    void chooseFolders(QWidget *parent, const QString &title, const QString &startFolder, Completion done) override
    {
        m_requests.append({parent, parent != nullptr, title, startFolder, std::move(done)});
    }

    const QList<Request> &requests() const { return m_requests; }

    bool isOpen() const { return m_open < m_requests.size(); }

    /// Answers the oldest open request with these folders (an empty list is Cancel), as the real chooser does:
    /// not at all when its parent is gone. False when no request is open.
    bool answer(const QStringList &folders)
    {
        if (!isOpen())
            return false;
        Request &request = m_requests[m_open++];
        if (request.parent || !request.hadParent)
            request.done(folders);
        return true;
    }

    bool cancel() { return answer({}); }

private:
    QList<Request> m_requests;
    qsizetype m_open = 0;
};

} // namespace quarnel::test
