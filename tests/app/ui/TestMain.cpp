#include <QApplication>
#include <QFont>
#include <QLocale>

#include <gtest/gtest.h>

// The main of the kit's, the main window's, the cleanup sheets' and History's tests: window tests need a QApplication
// (offscreen under ctest), the en_US locale for pinned texts and a fixed application font, so that sizes and
// elisions do not depend on the machine's fonts.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationName(QStringLiteral("QuarnelTests"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}
