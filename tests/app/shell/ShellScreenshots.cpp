// Opens every window of the application that exists, in a light and a dark palette, and saves a PNG of each, so
// that a person can look at them. Run by scripts/screenshots under a virtual display on a temporary home:
//   quarnel_screenshots OUTPUT_FOLDER SCAN_LOCATION

#include "app/model/AppModel.h"
#include "app/model/Version.h"
#include "app/shell/ContentView.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/QuarnelApp.h"
#include "app/shell/StandInUpdater.h"
#include "app/ui/Updater.h"
#include "app/ui/WindowRouter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace quarnel;

namespace
{

void settle(int milliseconds = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2B, 0x2B, 0x2E);
    const QColor base(0x1F, 0x1F, 0x22);
    const QColor text(0xEC, 0xEC, 0xEE);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::PlaceholderText, QColor(0x98, 0x98, 0x9D));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x77, 0x77, 0x7C));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x7C));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x77, 0x77, 0x7C));
    return palette;
}

class Shooter
{
public:
    Shooter(QString folder, QString appearance)
        : m_folder(std::move(folder))
        , m_appearance(std::move(appearance))
    {
    }

    void save(QWidget *widget, const QString &name)
    {
        if (!widget) {
            std::fprintf(stderr, "quarnel_screenshots: no %s window\n", qPrintable(name));
            m_failed = true;
            return;
        }
        settle();
        const QString path =
            m_folder + QLatin1Char('/') + name + QLatin1Char('-') + m_appearance + QStringLiteral(".png");
        if (widget->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "quarnel_screenshots: could not write %s\n", qPrintable(path));
            m_failed = true;
        }
    }

    bool failed() const { return m_failed; }

private:
    QString m_folder;
    QString m_appearance;
    bool m_failed = false;
};

// One round of every window in the current palette.
bool shootAll(QuarnelApp &app, const QString &folder, const QString &appearance, const std::string &location)
{
    Shooter shooter(folder, appearance);
    AppModel &model = app.model();
    WindowRouter &router = app.router();

    model.removeScanRoot(location);
    router.open(WindowID::main);
    settle();
    shooter.save(router.window(WindowID::main), QStringLiteral("onboarding"));

    model.addScanRoots({location});
    settle(600); // the switch and the window fit
    shooter.save(router.window(WindowID::main), QStringLiteral("main"));

    // The main window with a checked project: the selection in the summary bar.
    const auto &known = model.knownProjects();
    if (const auto cleanable = std::ranges::find_if(known,
            [](const Project &project) {
                return !project.artifacts.empty();
            });
        cleanable != known.end()) {
        model.toggleProjectSelection(*cleanable);
        settle();
        shooter.save(router.window(WindowID::main), QStringLiteral("main-selection"));
        model.clearSelection();
    }

    // The menus, opened under the menu bar.
    if (auto *bar = router.window(WindowID::main)->findChild<QMenuBar *>()) {
        for (QAction *entry : bar->actions()) {
            QMenu *menu = entry->menu();
            if (!menu)
                continue;
            menu->popup(bar->mapToGlobal(bar->actionGeometry(entry).bottomLeft()));
            shooter.save(menu, menu->objectName());
            menu->hide();
        }
    }

    model.setErrorMessage(std::string("Quarnel couldn't find 1 scan location: ~/dev/old-projects."));
    settle();
    shooter.save(router.window(WindowID::main)->findChild<QMessageBox *>(QStringLiteral("errorAlert")),
        QStringLiteral("error-alert"));
    model.setErrorMessage(std::nullopt);

    app.updater().checkForUpdates();
    auto &standIn = static_cast<StandInUpdater &>(app.updater().controller());
    shooter.save(standIn.checkWindow(), QStringLiteral("check-for-updates"));
    if (QWidget *window = standIn.checkWindow())
        window->close();

    // The windows of later issues, as they register.
    for (const QString &id : {WindowID::history, WindowID::feedback, WindowID::about, WindowID::settings}) {
        if (!router.hasScene(id))
            continue;
        shooter.save(router.open(id), id);
        router.window(id)->close();
    }
    settle();
    return !shooter.failed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarnel_screenshots OUTPUT_FOLDER SCAN_LOCATION\n");
        return 2;
    }
    QApplication::setOrganizationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationVersion(QString::fromUtf8(appVersion));
    QuarnelApp::useEnglishWhenLocaleIsC();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const std::string location = argv[2];

    QuarnelApp::Options options;
    options.testMode = false;
    options.singleInstance = false;
    options.handleSignals = false;
    QuarnelApp app(options);
    if (!app.start())
        return 1;

    bool ok = true;
    QApplication::setPalette(QApplication::style()->standardPalette());
    ok = shootAll(app, folder, QStringLiteral("light"), location) && ok;
    QApplication::setPalette(darkPalette());
    ok = shootAll(app, folder, QStringLiteral("dark"), location) && ok;
    app.shutDown();
    return ok ? 0 : 1;
}
