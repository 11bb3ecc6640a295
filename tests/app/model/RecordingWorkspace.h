#pragma once

#include "app/model/Workspace.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <ostream>
#include <vector>

namespace quarnel::test
{

/// A desktop that opens nothing: it records every call in order and gives the answers the test sets.
class RecordingWorkspace final : public Workspace
{
public:
    struct Call {
        enum class Kind {
            hasApplicationToOpen,
            openURL,
            hasTerminal,
            openInTerminal,
            selectInFileManager,
            showInTrash,
        };

        Kind kind;
        /// The URL (`hasApplicationToOpen`, `openURL`) or the folder (`openInTerminal`); empty otherwise.
        QString argument;
        /// The items of `selectInFileManager` and `showInTrash`.
        QStringList paths;

        bool operator==(const Call &) const = default;
    };

    /// Answers of `hasApplicationToOpen`, `hasTerminal` and `openURL`.
    bool hasApplication = true;
    /// `hasApplicationToOpen` answers at once unless this is set; it then keeps each answer in `heldAnswers` until
    /// the test runs it, as a slow desktop would.
    bool holdAnswers = false;
    std::vector<std::function<void()>> heldAnswers;
    bool terminalAvailable = true;
    bool openSucceeds = true;

    std::vector<Call> calls;

    static Call opened(const QUrl &url) { return Call{Call::Kind::openURL, url.toString(QUrl::FullyEncoded), {}}; }

    static Call openedFolder(const std::string &folder)
    {
        return opened(QUrl::fromLocalFile(QString::fromStdString(folder)));
    }

    static Call selected(const std::string &path)
    {
        return Call{Call::Kind::selectInFileManager, {}, {QString::fromStdString(path)}};
    }

    static Call shownInTrash(const QStringList &paths) { return Call{Call::Kind::showInTrash, {}, paths}; }

    static Call terminalIn(const std::string &folder)
    {
        return Call{Call::Kind::openInTerminal, QString::fromStdString(folder), {}};
    }

    static Call askedForTerminal() { return Call{Call::Kind::hasTerminal, {}, {}}; }

    static Call askedForApplication(const QUrl &url)
    {
        return Call{Call::Kind::hasApplicationToOpen, url.toString(QUrl::FullyEncoded), {}};
    }

    void hasApplicationToOpen(const QUrl &url, std::function<void(bool)> answer) override
    {
        calls.push_back(askedForApplication(url));
        if (holdAnswers) {
            heldAnswers.push_back([this, answer = std::move(answer)] {
                answer(hasApplication);
            });
        } else {
            answer(hasApplication);
        }
    }

    bool openURL(const QUrl &url) override
    {
        calls.push_back(opened(url));
        return openSucceeds;
    }

    bool hasTerminal() override
    {
        calls.push_back(askedForTerminal());
        return terminalAvailable;
    }

    void openInTerminal(const QString &folder) override
    {
        calls.push_back(Call{Call::Kind::openInTerminal, folder, {}});
    }

    void selectInFileManager(const QStringList &paths) override
    {
        calls.push_back(Call{Call::Kind::selectInFileManager, {}, paths});
    }

    void showInTrash(const QStringList &paths) override { calls.push_back(shownInTrash(paths)); }
};

// Readable failures.
inline void PrintTo(const RecordingWorkspace::Call &call, std::ostream *out)
{
    static const char *const kinds[] = {
        "hasApplicationToOpen", "openURL", "hasTerminal", "openInTerminal", "selectInFileManager", "showInTrash"};
    *out << kinds[static_cast<int>(call.kind)] << "(" << call.argument.toStdString();
    for (const QString &path : call.paths)
        *out << " " << path.toStdString();
    *out << ")";
}

} // namespace quarnel::test
