#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFont>
#include <QLocale>

#include <gtest/gtest.h>
#include <sys/stat.h>

// The Settings window's tests need a QApplication (offscreen under ctest), en_US for pinned texts and number
// parsing, a fixed application font, and configuration and runtime folders of their own: the window keeps its pane
// and the Rules pane its found-only switch in QSettings, which fixes its folder at first use.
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
    QApplication::setApplicationName(QStringLiteral("QuarnelSettingsTests"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}
