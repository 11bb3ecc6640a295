/*
 * Runs the process: it sets up Qt, claims the single instance, connects models, windows, menus and
 * tray icon, and takes them down in a fixed order. main() creates one QuarnelApp within the
 * lifetime of QApplication and calls exec(), which calls start() and then runs the event loop. The
 * model, the updater and the commands are created on first use by their accessors, so asking for
 * the commands also creates the other two. Window contents come from factories registered with the
 * router, and shutDown() closes the windows before it releases what they refer to.
 */
#include "app/shell/QuarnelApp.h"

#include "app/cleanup/CleanupConfirmSheet.h"
#include "app/cleanup/CleanupResultSheet.h"
#include "app/history/HistoryView.h"
#include "app/main/MainView.h"
#include "app/model/AppModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/Logging.h"
#include "app/model/Version.h"
#include "app/settings/SettingsView.h"
#include "app/shell/AboutView.h"
#include "app/shell/AppIcon.h"
#include "app/shell/FeedbackView.h"
#include "app/shell/MenuBarExtra.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/OnboardingView.h"
#include "app/shell/QuitSignals.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StandInUpdater.h"
#include "app/ui/SystemFolderChooser.h"
#include "app/ui/SystemWorkspace.h"
#include "app/ui/Updater.h"
#include "app/ui/WindowRouter.h"
#include "core/base/DetachedThreads.h"

#include <QApplication>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace quarnel
{

int QuarnelApp::main(int argc, char **argv)
{
    RecentLog::install();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationVersion(QString::fromUtf8(appVersion));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopID));
    QApplication::setWindowIcon(AppIcon::icon());
    useEnglishWhenLocaleIsC();

    int status = 0;
    {
        // The inner scope destroys the application object before the threads are counted and while
        // QApplication still exists, which the destructor of the commands relies on.
        QuarnelApp app;
        status = app.exec();
    }
    // Everything is saved by now. A thread left behind (a check or a walk stuck on a share that stopped answering)
    // may still run: the static destructors must not run under it, and the process must not wait for it.
    if (DetachedThreads::count() > 0) {
        qCWarning(logWindows,
            "%zu threads still wait on the disk; ending without running the static destructors.",
            DetachedThreads::count());
        // _Exit() does not flush the C streams, so buffered output, such as the warning just
        // logged, could be lost without this.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

// In the C locale Qt writes 1234567 without separators; in US English it is 1,234,567. Only
// QLocale objects made after the change pick up the default, so this has to run before any window
// or model is created.
void QuarnelApp::useEnglishWhenLocaleIsC()
{
    if (QLocale().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QuarnelApp::QuarnelApp(Options options)
    : m_options(std::move(options))
    , m_router(std::make_unique<WindowRouter>())
    , m_folderChooser(std::make_unique<SystemFolderChooser>())
{
    // A workspace given in the options is used as it is and stays the caller's. Otherwise one is
    // created here and written back to the options, from which model() later hands it to AppModel.
    if (!m_options.modelServices.workspace) {
        m_ownWorkspace = std::make_unique<SystemWorkspace>();
        m_options.modelServices.workspace = m_ownWorkspace.get();
    }
}

QuarnelApp::~QuarnelApp()
{
    // After a normal exec() this is the second call, which finds the pointers already empty. It
    // does the real work when start() was used without exec().
    shutDown();
}

// Created on first use, then kept until shutDown(). In test mode the store comes from
// previewStore(), so the default settings directory is not opened here.
AppModel &QuarnelApp::model()
{
    if (!m_model) {
        SettingsStore store = m_options.testMode ? previewStore() : SettingsStore{SettingsStore::defaultDirectory()};
        m_model = std::make_unique<AppModel>(std::move(store), m_options.modelServices);
    }
    return *m_model;
}

Updater &QuarnelApp::updater()
{
    if (!m_updater) {
        std::unique_ptr<UpdaterBackend> backend = m_options.makeUpdaterBackend
            ? m_options.makeUpdaterBackend(workspace())
            : std::make_unique<StandInUpdater>(workspace());
        // Has to happen before the backend is moved into the updater, which leaves this pointer
        // empty. For a backend of another class the cast gives null and nothing is connected.
        if (auto *standIn = qobject_cast<StandInUpdater *>(backend.get())) {
            // Its check window is a window of the application like the others.
            connect(standIn, &StandInUpdater::checkWindowCreated, this, [this](QWidget *window) {
                WindowRouter::keepOnScreen(window);
                // The commands are fetched when a check window appears, not while the updater is
                // being built: commands() itself calls updater(), and with m_updater still empty
                // the two would call each other without end.
                commands().attach(window);
            });
        }
        m_updater = std::make_unique<Updater>(!m_options.testMode, std::move(backend));
    }
    return *m_updater;
}

// Building the commands calls model() and updater(), so the first call may create both. The
// commands keep references to what they are given, which is why shutDown() releases them before
// the updater and the model.
MenuCommands &QuarnelApp::commands()
{
    if (!m_commands) {
        m_commands = std::make_unique<MenuCommands>(
            model().locations(), model().scans(), model().desktop(), updater(), *m_router, workspace(), [this] {
                quit();
            });
    }
    return *m_commands;
}

// Returns false when this process should not go on, with m_exitCode set for exec(). The instance
// is claimed before model() is first called, so a process that is turned away never opens the
// settings store. A call after a successful start does nothing and returns true.
bool QuarnelApp::start()
{
    if (m_started)
        return true;
    if (m_options.singleInstance && !m_options.testMode) {
        m_singleInstance = std::make_unique<SingleInstance>();
        switch (m_singleInstance->claim()) {
        case SingleInstance::Claim::primary:
            // From now on a later launch that hands over to this process brings up the main window
            // here.
            connect(m_singleInstance.get(), &SingleInstance::activationRequested, this, &QuarnelApp::openMainWindow);
            break;
        case SingleInstance::Claim::handedOver:
            m_singleInstance.reset();
            // The running instance has taken over the request, so this launch counts as a success.
            m_exitCode = 0;
            return false;
        case SingleInstance::Claim::alreadyRunning:
            m_singleInstance.reset();
            // Before the alert can show, and ignored once it is gone: the status is 1 however the process is stopped.
            if (m_options.handleSignals)
                m_quitSignals = std::make_unique<QuitSignals>(QuitSignals::Afterwards::ignored);
            tellAlreadyRunning();
            m_exitCode = 1;
            return false;
        case SingleInstance::Claim::unavailable:
            // Nowhere to keep the lock: run all the same rather than not at all.
            m_singleInstance.reset();
            break;
        }
    }
    m_started = true;
    if (m_options.handleSignals) {
        // On the normal path a quit signal goes through quit(), so the event loop ends and
        // shutDown() still runs.
        m_quitSignals = std::make_unique<QuitSignals>();
        connect(m_quitSignals.get(), &QuitSignals::received, this, &QuarnelApp::quit);
    }
    // Qt drops its own quit on the last window when a sheet opens over that window before the quit is handled (a
    // cleanup's result arriving as the main window closes), and the process would run on with no window at all.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [] {
        // When this Qt setting is off, the process goes on without windows. exit() ends the loop
        // directly, whereas quit() would first ask the remaining windows to close.
        if (QGuiApplication::quitOnLastWindowClosed())
            QCoreApplication::exit(0);
    });

    AppModel &appModel = model();
    HistoryModel &history = appModel.history();
    // The history model is the receiver, so the connection ends with it and the captured reference
    // is not used after shutDown() has released the model.
    connect(qApp, &QGuiApplication::applicationStateChanged, &history, [&history](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            history.handleAppActivation();
    });
    // Must come before openMainWindow(), which asks the router for the main scene registered here.
    registerScenes();
    m_menuBarExtra = std::make_unique<MenuBarExtra>(
        MenuBarMenu::Model{appModel.locations(), appModel.scans(), appModel.totals(), appModel.history()},
        *m_router,
        commands(),
        m_options.testMode,
        nullptr,
        appModel.clock());
    openMainWindow();
    return true;
}

void QuarnelApp::tellAlreadyRunning()
{
    const QString text = QStringLiteral("Quarnel is already running for this user");
    const QString detail = QStringLiteral(
        "Only one Quarnel at a time can use your settings and cleanup history, and the one that is running can't be "
        "brought to the front from here. Quit it, then open Quarnel again.");
    // Also printed for a launch from a terminal, in the local 8-bit encoding that a %s argument is
    // shown in there.
    std::fprintf(stderr, "%s. %s\n", text.toLocal8Bit().constData(), detail.toLocal8Bit().constData());
    auto *alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Quarnel"), text, QMessageBox::Ok);
    alert->setInformativeText(detail);
    alert->setObjectName(QStringLiteral("alreadyRunningAlert"));
    // The alert has no parent, so this member owns it until exec() resets it. open() returns at
    // once; the alert becomes usable when exec() runs the event loop.
    m_alreadyRunningAlert.reset(alert);
    alert->open();
}

// If start() fails without an alert, the exit code is returned at once. With one, a short event
// loop runs for the alert alone: a quit signal closes it, closing emits finished, and finished
// quits the loop.
int QuarnelApp::exec()
{
    if (!start()) {
        if (m_alreadyRunningAlert) {
            // Until the alert is dismissed, or the process is asked to quit.
            if (m_quitSignals)
                connect(m_quitSignals.get(), &QuitSignals::received, m_alreadyRunningAlert.get(), &QWidget::close);
            // tellAlreadyRunning() stores a QMessageBox in this member, which is what makes the
            // static cast valid.
            connect(static_cast<QMessageBox *>(m_alreadyRunningAlert.get()),
                &QDialog::finished,
                qApp,
                &QCoreApplication::quit,
                Qt::QueuedConnection);
            // The loop's own result is dropped: a dismissed alert ends the loop with 0, but the
            // process must still return the 1 kept in m_exitCode.
            QApplication::exec();
            m_alreadyRunningAlert.reset();
        }
        return m_exitCode;
    }
    const int status = QApplication::exec();
    shutDown();
    return status;
}

// In Qt 6 this first asks the open windows to close, and a window that ignores its close event
// keeps the application running.
void QuarnelApp::quit()
{
    QCoreApplication::quit();
}

void QuarnelApp::openMainWindow()
{
    m_router->open(WindowID::main);
}

// The order follows who refers to whom: windows first, then the tray icon, which was given the
// commands, then the commands, which refer to the updater and the model, then those two. The
// instance claim goes after the model, so another launch cannot take over while this model still
// exists. Repeated calls are allowed, since resetting an empty pointer does nothing.
void QuarnelApp::shutDown()
{
    if (m_router)
        m_router->closeAll();
    m_menuBarExtra.reset();
    m_commands.reset();
    m_updater.reset();
    m_model.reset();
    m_singleInstance.reset();
    m_quitSignals.reset();
}

// The layout makes both the content and the menu bar children of the window, which settles the
// ownership that makeMenuBar() leaves to its caller.
QWidget *QuarnelApp::makeMainWindow(QWidget *content, QMenuBar *menuBar)
{
    auto *window = new QWidget;
    window->setObjectName(QStringLiteral("mainWindow"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(content);
    // The window takes the sizes its content can: fixed around the onboarding view, free around the main view.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    return window;
}

// The factories hold the router and the workspace by reference and the chooser by pointer, so all
// three must outlive them. The model is passed in with each call instead.
ContentView::Factories QuarnelApp::contentFactories(
    WindowRouter &router, Workspace &workspace, FolderChooser *folderChooser)
{
    ContentView::Factories factories;
    factories.makeMainView = [&router, &workspace, folderChooser](AppModel &appModel) {
        MainView::Services services;
        services.folderChooser = folderChooser;
        services.router = &router;
        services.inspector = MainView::InspectorFactories::standard(workspace);
        return new MainView(appModel, std::move(services));
    };
    // Does not use the folder chooser given above: make() creates one that belongs to the
    // onboarding view.
    factories.makeOnboardingView = [](AppModel &model) -> QWidget * {
        return OnboardingView::make(model.locations());
    };
    factories.makeConfirmSheet = [](AppModel &model, const PendingCleanup &pending, QWidget *parent) {
        return new CleanupConfirmSheet(model.locations(), model.cleanup(), pending, parent);
    };
    factories.makeResultSheet = [&router, &workspace](
                                    AppModel &model, const FinishedCleanup &finished, QWidget *parent) {
        return new CleanupResultSheet(
            model.locations(), model.history(), model.problemReport(), router, workspace, finished, parent);
    };
    return factories;
}

void QuarnelApp::registerScenes()
{
    // Connected before any window is opened, so the main window gets its shortcuts in the same way
    // as the others.
    connect(m_router.get(), &WindowRouter::windowCreated, this, [this](const QString &, QWidget *window) {
        commands().attach(window);
    });

    WindowRouter::Scene main;
    main.title = QStringLiteral("Quarnel");
    main.defaultSize = ContentView::mainViewContentSize;
    // Registering a scene creates no window: the factory captures only this object and calls the
    // accessors when it runs. The same goes for the scenes below.
    main.make = [this] {
        // In test mode the window keeps its frame and menus around an empty widget, so no
        // ContentView is built.
        QWidget *content = m_options.testMode
            ? new QWidget
            : new ContentView(model(), *m_router, contentFactories(*m_router, workspace(), m_folderChooser.get()));
        // Each main window gets a new menu bar over the same shared actions, so a window made
        // again later shows the same commands in their current state.
        return makeMainWindow(content, commands().makeMenuBar());
    };
    m_router->registerScene(WindowID::main, std::move(main));
    m_router->registerScene(WindowID::history, {QStringLiteral("Cleanup History"), QSize(820, 520), false, [this] {
                                                    return new HistoryView(model().history(),
                                                        model().cleanup(),
                                                        model().problemReport(),
                                                        model().desktop(),
                                                        *m_router,
                                                        &workspace(),
                                                        model().clock());
                                                }});
    WindowRouter::Scene settings;
    settings.title = QStringLiteral("Quarnel Settings");
    settings.defaultSize = SettingsView::frameSize;
    settings.centred = true;
    settings.make = [this] {
        return new SettingsView(SettingsEnvironment{model().locations(),
            model().totals(),
            model().scans(),
            model().cleanup(),
            updater(),
            *m_router,
            *m_folderChooser,
            [] {
                // Given as a function, so the answer is that of the moment it is asked; a system
                // tray can appear or go away while the application runs.
                return QSystemTrayIcon::isSystemTrayAvailable();
            }});
    };
    m_router->registerScene(WindowID::settings, std::move(settings));
    WindowRouter::Scene feedback;
    feedback.title = QStringLiteral("Report a Problem");
    feedback.centred = true;
    feedback.make = [this] {
        return new FeedbackView(model().locations(),
            model().scans(),
            model().history(),
            model().alert(),
            model().problemReport(),
            model().desktop());
    };
    m_router->registerScene(WindowID::feedback, std::move(feedback));
    WindowRouter::Scene about;
    about.title = QStringLiteral("About Quarnel");
    about.centred = true;
    about.make = [this] {
        // The About view gets the same Report a Problem action as the Help menu, so its enabled
        // state follows the router there too.
        return new AboutView(model().store(), workspace(), commands().reportProblem());
    };
    m_router->registerScene(WindowID::about, std::move(about));
}

} // namespace quarnel
