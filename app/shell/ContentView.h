#pragma once

#include <QDialog>
#include <QMargins>
#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QScreen;
class QVBoxLayout;

namespace quarnel
{

class AppModel;
class CleanupModel;
class AlertModel;
class ProblemReportModel;
class LocationsModel;
class WindowRouter;
struct FinishedCleanup;
struct PendingCleanup;

/// The root of the main window. It shows the onboarding view while the settings hold no scan location and the main
/// view otherwise, switching live in both directions; when the first location is added it fits its window to the
/// main view's size. It presents the cleanup sheets while the model holds a pending or a finished cleanup, and the
/// "Something went wrong" alert while the model holds an error message; dismissing any of them clears the model's
/// value. It keeps no state of the model's: everything shown is read from the model on each refresh, coalesced to
/// one per event-loop turn. GUI thread only.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    /// The content area the window is fitted to when the first scan location is added.
    static constexpr QSize mainViewContentSize{1710, 956};
    /// The fixed frame of the onboarding view.
    static constexpr QSize onboardingSize{860, 600};

    /// The views and sheets of other windows' code. A missing sheet factory shows nothing for that value.
    struct Factories {
        std::function<QWidget *(AppModel &)> makeMainView;
        std::function<QWidget *(AppModel &)> makeOnboardingView;
        /// A window-modal dialog for the pending cleanup, made with `parent`; it is opened with `open()`.
        std::function<QDialog *(AppModel &, const PendingCleanup &, QWidget *parent)> makeConfirmSheet;
        /// A window-modal dialog for the finished cleanup, made with `parent`; it is opened with `open()`.
        std::function<QDialog *(AppModel &, const FinishedCleanup &, QWidget *parent)> makeResultSheet;
    };

    /// `model` and `router` must outlive the view; the router opens "feedback" from the alert.
    ContentView(AppModel &model, WindowRouter &router, Factories factories, QWidget *parent = nullptr);
    ~ContentView() override;

    bool showsMainView() const { return m_showsMainView; }

    /// The onboarding or main view shown now.
    QWidget *innerView() const { return m_inner; }

    QDialog *confirmSheet() const { return m_confirmSheet; }

    QDialog *resultSheet() const { return m_resultSheet; }

    QMessageBox *errorAlert() const { return m_errorAlert; }

    /// The alert for the model's current error message, not opened yet: the message shown verbatim, "OK" and
    /// "Report…". Either button, and closing the alert in any other way, clears the message; "Report…" first drafts
    /// a problem report quoting it and afterwards opens "feedback" (it is disabled while that window has no scene).
    static QMessageBox *makeErrorAlert(
        AlertModel &alertModel, ProblemReportModel &problemReportModel, WindowRouter &router, QWidget *parent);

    /// After the current event-loop turn: resizes this view's window so that its content area is
    /// `mainViewContentSize` (less where the screen's available area is smaller) and centres it in that area.
    void fitWindowForMainView();

    /// The client geometry of a window with `frameMargins` whose client area should be `clientSize`, shrunk to fit
    /// `available` and centred in it.
    static QRect fittedClientGeometry(const QRect &available, const QMargins &frameMargins, QSize clientSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();
    void showInnerView(bool mainView);
    void syncConfirmSheet();
    void syncResultSheet();
    void syncErrorAlert();
    void fitNow();
    /// Keeps the window's size where the screen has room for it and its frame inside the screen.
    void keepOnScreenNow();
    QMargins frameMargins() const;
    void fitMainViewMinimum(const QRect &available, const QMargins &margins);
    void placeFrame(const QRect &client, const QMargins &margins);
    enum class Placement { none, fit, keepOnScreen };
    void placeAgainWhenFramed(Placement placement);
    void lookForFrame();
    void placeAgainFramed();
    void checkFramedPlacement();
    void scheduleChecksOfPlacement();
    /// The screen's available area, less a pixel where a fractional scale rounds the frame's size.
    static QRect roomOn(const QScreen &screen);

    AppModel &m_model;
    LocationsModel &m_locationsModel;
    CleanupModel &m_cleanupModel;
    AlertModel &m_alertModel;
    ProblemReportModel &m_problemReportModel;
    WindowRouter &m_router;
    Factories m_factories;
    QVBoxLayout *m_layout;
    bool m_refreshScheduled = false;
    /// What is done again once the window manager has framed the window, whose frame was not known before.
    Placement m_placeWhenFramed = Placement::none;
    QPointer<QWidget> m_watchedWindow;
    bool m_shownOnce = false;
    int m_frameLooks = 0;
    int m_placementChecksLeft = 0;
    bool m_showsMainView = false;
    QPointer<QWidget> m_inner;
    QPointer<QDialog> m_confirmSheet;
    std::string m_confirmSheetID;
    QPointer<QDialog> m_resultSheet;
    std::string m_resultSheetID;
    QPointer<QMessageBox> m_errorAlert;
};

} // namespace quarnel
