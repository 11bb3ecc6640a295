#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFont>
#include <QLocale>

#include <gtest/gtest.h>
#include <sys/stat.h>

// The main of the shell's and the Settings window's tests: they need a QApplication (offscreen under ctest), en_US for
// pinned texts and number parsing, a fixed application font, and their own configuration and runtime folders:
// QSettings fixes its folder at first use, and the single-instance guard keeps its lock and socket in the runtime
// folder.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    quarnel::test::TempDir folders;
    quarnel::test::makeDirs(folders / "config");
    quarnel::test::makeDirs(folders / "runtime");
    chmod((folders / "runtime").c_str(), 0700);
    quarnel::test::ScopedEnv config("XDG_CONFIG_HOME", folders / "config");
    quarnel::test::ScopedEnv runtime("XDG_RUNTIME_DIR", folders / "runtime");

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationName(QStringLiteral("QuarnelShellTests"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}
