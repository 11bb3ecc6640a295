#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

// Model tests need an event loop for queued calls and signal spies, and the en_US locale for pinned texts.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarnel"));
    QCoreApplication::setApplicationName(QStringLiteral("QuarnelTests"));
    return RUN_ALL_TESTS();
}
