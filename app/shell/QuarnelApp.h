// The application object: start-up, windows, commands and quitting.
#pragma once

#include "app/model/AppModelServices.h"
#include "app/shell/ContentView.h"
#include "app/shell/TestMode.h"

#include <QObject>

#include <functional>
#include <memory>

class QMenuBar;
class QWidget;

namespace quarnel
{

class AppModel;
class FolderChooser;
class MenuBarExtra;
class MenuCommands;
class QuitSignals;
class SingleInstance;
class Updater;
class UpdaterBackend;
class WindowRouter;
class Workspace;

/// How a `QuarnelApp` is put together; the defaults are the real application's.
struct QuarnelAppOptions {
    /// Test mode: the preview store, an empty main window, the updater not started, no single-instance guard (each
    /// run has its own settings folder, so runs cannot clash).
    bool testMode = isRunningTests();
    /// The model's clocks, scanner, trasher and desktop. A null workspace is replaced by the application's desktop.
    AppModelServices modelServices = [] {
        AppModelServices services;
        services.loadLastScanInBackground = true;
        services.loadHistoryInBackground = true;
        services.checkLocationsInBackground = true;
        return services;
    }();
    /// The self-update backend; empty: this platform's stand-in.
    std::function<std::unique_ptr<UpdaterBackend>(Workspace &)> makeUpdaterBackend;
    /// One instance per data folder (outside test mode).
    bool singleInstance = true;
    /// SIGTERM, SIGINT and SIGHUP quit through the normal path.
    bool handleSignals = true;
};

/// The application: it owns the one `AppModel` and the one `Updater` for the whole run (each built on first use, on
/// the GUI thread), the window router with the scenes, and the menu commands. Later windows plug in by registering
/// their scene in `registerScenes()` and, for the main window's content, in `contentFactories()`.
///
/// Shutting down closes every window first, then destroys the model, which waits for a running cleanup to finish its
/// items and their log lines. GUI thread only; one instance per process.
class QuarnelApp : public QObject
{
    Q_OBJECT

public:
    using Options = QuarnelAppOptions;

    /// The program: the `QApplication` with its names, version, icon and locale, then `exec()`.
    static int main(int argc, char **argv);

    /// Makes en_US the default locale when it is C (dates, lists and numbers then read as in the Parts' texts).
    static void useEnglishWhenLocaleIsC();

    explicit QuarnelApp(Options options = Options());
    ~QuarnelApp() override;

    bool isTestMode() const { return m_options.testMode; }

    /// The one model; the first call builds it on the test-mode or the user's store.
    AppModel &model();

    /// The one updater; the first call builds it, starting it outside test mode.
    Updater &updater();

    /// The commands; the first call builds them (and so the model and the updater).
    MenuCommands &commands();

    WindowRouter &router() { return *m_router; }

    /// The tray icon's owner; null before `start()`.
    MenuBarExtra *menuBarExtra() const { return m_menuBarExtra.get(); }

    Workspace &workspace() { return *m_options.modelServices.workspace; }

    /// The single-instance guard; null before `start()`, in test mode, or when it is off.
    SingleInstance *singleInstance() const { return m_singleInstance.get(); }

    /// Becomes the running instance and opens the main window; false when this start handed over to a running
    /// instance, or found one it cannot reach: then nothing of the data folder was read or written, and
    /// `exitCode()` tells which. A start that cannot reach the running instance says so on standard error and in
    /// an alert (`alreadyRunningAlert()`).
    bool start();

    /// 0 after a hand-over, 1 when another instance runs that could not be reached.
    int exitCode() const { return m_exitCode; }

    /// The alert that another instance runs; null unless `start()` found one it could not reach.
    QWidget *alreadyRunningAlert() const { return m_alreadyRunningAlert.get(); }

    /// `start()`, the event loop, then `shutDown()`; the process's exit status. When another instance runs that
    /// cannot be reached, only its alert is shown, until it is closed or a quit signal arrives.
    int exec();

    /// Asks the event loop to end (windows close first).
    void quit();

    /// Opens the main window, or brings it to the front.
    void openMainWindow();

    /// Closes every window, then destroys the commands, the updater and the model (waiting for a running cleanup),
    /// and releases the single-instance guard. Idempotent.
    void shutDown();

    /// The main window around `content`: the menu bar on top and the window's size limits following the content's.
    static QWidget *makeMainWindow(QWidget *content, QMenuBar *menuBar);

    /// What the main window's content shows. `router`, `workspace` and `folderChooser` (which may be null: no
    /// location can be added then) must outlive the views and sheets made.
    static ContentView::Factories contentFactories(
        WindowRouter &router, Workspace &workspace, FolderChooser *folderChooser);

private:
    void registerScenes();
    void tellAlreadyRunning();

    Options m_options;
    int m_exitCode = 0;
    bool m_started = false;
    // Destroyed in reverse order: the guard and the signal handlers outlive the model, which outlives the windows.
    std::unique_ptr<QuitSignals> m_quitSignals;
    std::unique_ptr<SingleInstance> m_singleInstance;
    std::unique_ptr<Workspace> m_ownWorkspace;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<WindowRouter> m_router;
    std::unique_ptr<FolderChooser> m_folderChooser;
    std::unique_ptr<MenuCommands> m_commands;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
    std::unique_ptr<QWidget> m_alreadyRunningAlert;
};

} // namespace quarnel
