#include "app/ui/SystemWorkspace.h"

#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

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

    SystemWorkspace workspace;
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
    ScopedEnv terminal("TERMINAL", dir / "absent");
    ScopedEnv path("PATH", dir.path());
    SystemWorkspace workspace;
    EXPECT_FALSE(workspace.hasTerminal());
    EXPECT_TRUE(SystemWorkspace::terminalProgram().isEmpty());
    workspace.openInTerminal(QString::fromStdString(dir.path())); // must not throw or start anything
}

TEST(SystemWorkspace, MailApplicationComesFromXdgMime)
{
    TempDir dir;
    makeDirs(dir / "bin");
    ScopedEnv path("PATH", dir / "bin");
    SystemWorkspace workspace;
    const QUrl mail(QStringLiteral("mailto:someone@example.invalid?subject=x"));

    EXPECT_FALSE(workspace.hasApplicationToOpen(mail)) << "no xdg-mime at all";

    writeScript(dir / "bin", "xdg-mime", "[ \"$3\" = x-scheme-handler/mailto ] && echo mail.desktop\n");
    EXPECT_TRUE(workspace.hasApplicationToOpen(mail));

    writeScript(dir / "bin", "xdg-mime", "echo\n");
    EXPECT_FALSE(workspace.hasApplicationToOpen(mail)) << "an empty answer names no application";

    EXPECT_FALSE(workspace.hasApplicationToOpen(QUrl()));
}
