#include "app/ui/SystemWorkspace.h"

#include "tests/app/ui/FakeDesktop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QTest>

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// An executable script in `folder` named `name`.
void writeScript(const std::string &folder, const std::string &name, const std::string &body)
{
    const std::string path = folder + "/" + name;
    writeFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

std::string readFileOrEmpty(const std::string &path)
{
    struct stat status {
    };

    return stat(path.c_str(), &status) == 0 ? readFile(path) : std::string();
}

bool fileExists(const std::string &path)
{
    struct stat status {
    };

    return lstat(path.c_str(), &status) == 0;
}

// A bus connection that never connects, for tests that need none.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("quarnel-test-no-bus"));
}

// Asks for the application of `url` and runs the event loop until the answer; absent when none came in 10 s.
std::optional<bool> askForApplication(SystemWorkspace &workspace, const QUrl &url)
{
    std::optional<bool> answer;
    workspace.hasApplicationToOpen(url, [&](bool found) {
        EXPECT_FALSE(answer) << "answered twice";
        answer = found;
    });
    if (!QTest::qWaitFor(
            [&] {
                return answer.has_value();
            },
            10000))
        return std::nullopt;
    return answer;
}

// A session bus of the test's own from dbus-run-session; it ends, with everything it started, when the helper goes.
class PrivateBus
{
public:
    PrivateBus()
    {
        if (!haveProgram("dbus-run-session"))
            return;
        // The bus's own warnings come through the same pipe: the address is the line after "bus=".
        m_session.emplace(std::vector<std::string>{
            "dbus-run-session", "--", "sh", "-c", "echo \"bus=$DBUS_SESSION_BUS_ADDRESS\"; exec sleep 600"});
        const auto hasAddress = [](const std::string &output) {
            const std::size_t start = output.find("bus=");
            return start != std::string::npos && output.find('\n', start) != std::string::npos;
        };
        if (m_session->readOutput(std::chrono::seconds(10), "the address of its bus", hasAddress)) {
            const std::string &output = m_session->output();
            const std::size_t start = output.find("bus=") + 4;
            m_address = QString::fromStdString(output.substr(start, output.find('\n', start) - start)).trimmed();
        }
    }

    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
    }

    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool available() const { return !m_address.isEmpty(); }

    // A new connection of its own to the bus.
    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    std::optional<ChildProcess> m_session;
    QString m_address;
    QStringList m_names;
};

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

TEST(SystemWorkspace, TerminalStartsInTheFolderWithoutAShell)
{
    TempDir dir;
    makeDirs(dir / "bin");
    // A folder name a shell would act on: it must arrive untouched, as the working directory only.
    const std::string folder = dir / "project; touch injected $(id)";
    makeDirs(folder);
    writeScript(
        dir / "bin", "fake-terminal", "pwd > \"" + (dir / "cwd") + "\"\necho \"$#\" > \"" + (dir / "argc") + "\"\n");
    ScopedEnv terminal("TERMINAL", dir / "bin/fake-terminal");

    SystemWorkspace workspace(noBus());
    ASSERT_TRUE(workspace.hasTerminal());
    EXPECT_EQ(SystemWorkspace::terminalProgram().toStdString(), dir / "bin/fake-terminal");
    workspace.openInTerminal(QString::fromStdString(folder));

    for (int i = 0; i < 200 && readFileOrEmpty(dir / "argc").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(readFileOrEmpty(dir / "cwd"), folder + "\n");
    EXPECT_EQ(readFileOrEmpty(dir / "argc"), "0\n");
    EXPECT_FALSE(fileExists(dir / "injected"));
    EXPECT_FALSE(fileExists(folder + "/injected"));
}

TEST(SystemWorkspace, NoTerminalMeansNothingStarts)
{
    TempDir dir;
    makeDirs(dir / "bin");
    makeDirs(dir / "first");
    makeDirs(dir / "second");
    // Programs that note the folder they start in. None of them is a terminal by the workspace's rules: $TERMINAL
    // and x-terminal-emulator are not executable, and a terminal under another name is not looked for.
    const std::string started = dir / "started";
    for (const char *name : {"x-terminal-emulator", "named-terminal", "xterm"})
        writeScript(dir / "bin", name, "pwd >> \"" + started + "\"\n");
    chmod((dir / "bin/x-terminal-emulator").c_str(), 0644);
    chmod((dir / "bin/named-terminal").c_str(), 0644);
    ScopedEnv terminal("TERMINAL", dir / "bin/named-terminal");
    ScopedEnv path("PATH", dir / "bin");

    SystemWorkspace workspace(noBus());
    EXPECT_FALSE(workspace.hasTerminal());
    EXPECT_TRUE(SystemWorkspace::terminalProgram().isEmpty());
    workspace.openInTerminal(QString::fromStdString(dir / "first")); // must not throw or start anything

    // Once x-terminal-emulator is a terminal, opening the second folder starts it; by then anything the first call
    // had started would have noted the first folder.
    chmod((dir / "bin/x-terminal-emulator").c_str(), 0755);
    ASSERT_TRUE(workspace.hasTerminal());
    workspace.openInTerminal(QString::fromStdString(dir / "second"));
    for (int i = 0; i < 200 && readFileOrEmpty(started).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(readFileOrEmpty(started), (dir / "second") + "\n");
}

TEST(SystemWorkspace, MailApplicationComesFromXdgMime)
{
    TempDir dir;
    makeDirs(dir / "bin");
    ScopedEnv path("PATH", dir / "bin");
    SystemWorkspace workspace(noBus());
    const QUrl mail(QStringLiteral("mailto:someone@example.invalid?subject=x"));

    EXPECT_EQ(askForApplication(workspace, mail), false) << "no xdg-mime at all";

    writeScript(dir / "bin", "xdg-mime", "[ \"$3\" = x-scheme-handler/mailto ] && echo mail.desktop\n");
    EXPECT_EQ(askForApplication(workspace, mail), true);
    EXPECT_EQ(askForApplication(workspace, QUrl(QStringLiteral("https://example.invalid"))), false);

    writeScript(dir / "bin", "xdg-mime", "echo\n");
    EXPECT_EQ(askForApplication(workspace, mail), false) << "an empty answer names no application";

    writeScript(dir / "bin", "xdg-mime", "echo mail.desktop; exit 3\n");
    EXPECT_EQ(askForApplication(workspace, mail), false) << "a failed query names none";

    EXPECT_EQ(askForApplication(workspace, QUrl()), false);
    EXPECT_EQ(askForApplication(workspace, QUrl::fromLocalFile(QString::fromStdString(dir.path()))), true);
}

TEST(SystemWorkspace, MailQueryAnswersWithoutBlocking)
{
    TempDir dir;
    makeDirs(dir / "bin");
    ScopedEnv path("PATH", dir / "bin:/usr/bin:/bin");
    // Answers only once the test lets it (and gives up by itself after ten seconds).
    writeScript(dir / "bin",
        "xdg-mime",
        "i=0\nwhile [ ! -e \"" + (dir / "go") + "\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
            + "echo mail.desktop\n");
    const QUrl mail(QStringLiteral("mailto:someone@example.invalid"));

    std::optional<bool> answer;
    {
        SystemWorkspace workspace(noBus());
        workspace.hasApplicationToOpen(mail, [&](bool found) {
            answer = found;
        });
        EXPECT_FALSE(answer) << "the call returned before xdg-mime could answer";
        writeFile(dir / "go", "");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return answer.has_value();
            },
            10000));
        EXPECT_EQ(answer, true);

        // A workspace destroyed before the answer never answers.
        ::unlink((dir / "go").c_str());
        answer.reset();
        workspace.hasApplicationToOpen(mail, [&](bool found) {
            answer = found;
        });
    }
    writeFile(dir / "go", "");
    QTest::qWait(300);
    EXPECT_FALSE(answer);
}

TEST(SystemWorkspace, MailQueryThatHangsCountsAsNone)
{
    TempDir dir;
    makeDirs(dir / "bin");
    ScopedEnv path("PATH", dir / "bin:/usr/bin:/bin");
    writeScript(dir / "bin", "xdg-mime", "exec sleep 20\n");
    SystemWorkspace workspace(noBus());
    EXPECT_EQ(askForApplication(workspace, QUrl(QStringLiteral("mailto:someone@example.invalid"))), false);
}

TEST(SystemWorkspace, ShowItemsReturnsBeforeTheFileManagerReplies)
{
    PrivateBus bus;
    if (!bus.available())
        GTEST_SKIP() << "dbus-run-session is not available";
    QDBusConnection service = bus.connect(QStringLiteral("quarnel-test-file-manager"));
    FakeFileManager manager;
    ASSERT_TRUE(service.registerObject(fileManagerPath, &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(fileManagerService));
    QDBusConnection client = bus.connect(QStringLiteral("quarnel-test-client"));
    ASSERT_TRUE(client.isConnected());
    OpenedFiles opened;
    TempDir dir;
    const QString item = QString::fromStdString(dir / "web/node_modules");
    SystemWorkspace workspace(client);

    workspace.selectInFileManager({item});
    // The file manager takes its calls only through this thread's event loop, so a call that waited for the reply
    // would have timed out and opened the folder by now.
    EXPECT_FALSE(manager.heldCall);
    EXPECT_TRUE(opened.urls.empty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return manager.heldCall.has_value();
        },
        10000));
    EXPECT_EQ(manager.shownItems, QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)});

    // The file manager shows the item: nothing else is opened. Round trips through the bus on both connections
    // make sure the reply has reached the workspace's connection before the events are run.
    ASSERT_TRUE(service.send(manager.heldCall->createReply()));
    service.interface()->isServiceRegistered(fileManagerService);
    client.interface()->isServiceRegistered(fileManagerService);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.urls.empty());

    // A file manager that fails: the item's folder opens instead.
    manager.heldCall.reset();
    workspace.selectInFileManager({item});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return manager.heldCall.has_value();
        },
        10000));
    EXPECT_TRUE(opened.urls.empty());
    ASSERT_TRUE(service.send(manager.heldCall->createErrorReply(QDBusError::Failed, QStringLiteral("no window"))));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !opened.urls.empty();
        },
        10000));
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir / "web"))});
}

TEST(SystemWorkspace, WithoutAFileManagerTheFolderOpens)
{
    OpenedFiles opened;
    TempDir dir;
    const QString item = QString::fromStdString(dir / "web/node_modules");
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(dir / "web"));

    // No session bus at all.
    SystemWorkspace(noBus()).selectInFileManager({item});
    EXPECT_EQ(opened.urls, std::vector<QUrl>{folder});

    // A bus without a file manager: the error comes back through the event loop.
    PrivateBus bus;
    if (!bus.available())
        GTEST_SKIP() << "dbus-run-session is not available";
    opened.urls.clear();
    SystemWorkspace workspace(bus.connect(QStringLiteral("quarnel-test-client")));
    workspace.selectInFileManager({item});
    EXPECT_TRUE(opened.urls.empty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !opened.urls.empty();
        },
        10000));
    EXPECT_EQ(opened.urls, std::vector<QUrl>{folder});
}

TEST(SystemWorkspace, ShowInTrashOpensTheTrashWithGioFirst)
{
    TempDir dir;
    makeDirs(dir / "bin");
    ScopedEnv path("PATH", dir / "bin");
    writeScript(dir / "bin", "gio", "echo \"$@\" > \"" + (dir / "gio-args") + "\"\n");
    OpenedFiles opened;
    const QString item = QString::fromStdString(dir / "Trash/files/node_modules");
    SystemWorkspace workspace(noBus());

    workspace.showInTrash({item});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !readFileOrEmpty(dir / "gio-args").empty();
        },
        10000));
    EXPECT_EQ(readFileOrEmpty(dir / "gio-args"), "open trash:///\n");
    // gio answered: nothing else is asked for, now or once its exit has come through.
    QTest::qWait(200);
    EXPECT_TRUE(opened.urls.empty());
}

TEST(SystemWorkspace, ShowInTrashFallsBackToTheFileManagerThenToTheFilesFolder)
{
    PrivateBus bus; // started while the usual programs can still be found
    TempDir dir;
    makeDirs(dir / "bin");
    ScopedEnv path("PATH", dir / "bin");
    OpenedFiles opened;
    const QString item = QString::fromStdString(dir / "Trash/files/node_modules");
    const QUrl files = QUrl::fromLocalFile(QString::fromStdString(dir / "Trash/files"));

    // Neither gio nor a session bus: the items' folder opens.
    SystemWorkspace(noBus()).showInTrash({item});
    EXPECT_EQ(opened.urls, std::vector<QUrl>{files});

    if (!bus.available())
        GTEST_SKIP() << "dbus-run-session is not available";
    QDBusConnection service = bus.connect(QStringLiteral("quarnel-test-file-manager"));
    FakeFileManager manager;
    ASSERT_TRUE(service.registerObject(fileManagerPath, &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(fileManagerService));
    SystemWorkspace workspace(bus.connect(QStringLiteral("quarnel-test-client")));
    const auto waitForCall = [&] {
        return QTest::qWaitFor(
            [&] {
                return manager.heldCall.has_value();
            },
            10000);
    };

    // gio fails (no handler of the Trash location): the file manager's Trash view.
    writeScript(dir / "bin", "gio", "exit 1\n");
    opened.urls.clear();
    workspace.showInTrash({item});
    ASSERT_TRUE(waitForCall());
    EXPECT_EQ(manager.shownFolders, QStringList{QStringLiteral("trash:///")});
    EXPECT_TRUE(manager.shownItems.isEmpty());
    ASSERT_TRUE(service.send(manager.heldCall->createReply()));
    manager.heldCall.reset();
    QTest::qWait(200);
    EXPECT_TRUE(opened.urls.empty());
    EXPECT_FALSE(manager.heldCall);

    // A file manager without a Trash view: the items are selected in the files folder.
    workspace.showInTrash({item});
    ASSERT_TRUE(waitForCall());
    ASSERT_TRUE(service.send(manager.heldCall->createErrorReply(QDBusError::NotSupported, QStringLiteral("no"))));
    manager.heldCall.reset();
    ASSERT_TRUE(waitForCall());
    EXPECT_EQ(manager.shownItems, QStringList{QUrl::fromLocalFile(item).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(service.send(manager.heldCall->createReply()));
    QTest::qWait(200);
    EXPECT_TRUE(opened.urls.empty());
}
