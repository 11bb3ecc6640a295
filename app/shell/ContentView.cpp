#include "app/shell/ContentView.h"

#include "app/main/MainView.h"
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/WindowRouter.h"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

// The message an alert shows, as given (the label may hold it in either of two places).
constexpr char messageProperty[] = "quarnelMessage";

// The message is shown verbatim: the informative label is switched to plain text before it gets any text, so
// nothing in the message is ever read as markup.
void setAlertMessage(QMessageBox *alert, const QString &message)
{
    alert->setProperty(messageProperty, message);
    if (message.isEmpty()) {
        alert->setInformativeText(QString());
        return;
    }
    auto *label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label) {
        alert->setInformativeText(QStringLiteral(" "));
        label = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    }
    if (label) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(360); // paths read badly when wrapped into a narrow column
        alert->setInformativeText(message);
    } else {
        // A Qt without that label: the main text, which is plain, carries the message alone.
        alert->setInformativeText(QString());
        alert->setText(message);
    }
}

QString alertMessage(const QMessageBox *alert)
{
    return alert->property(messageProperty).toString();
}

// Closes a sheet without the dismissal writing back into the model: the model already moved on.
void closeQuietly(QDialog *dialog, QObject *receiver)
{
    QObject::disconnect(dialog, &QDialog::finished, receiver, nullptr);
    dialog->done(QDialog::Rejected);
    dialog->deleteLater();
}

} // namespace

ContentView::ContentView(AppModel &model, WindowRouter &router, Factories factories, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_locationsModel(model.locations())
    , m_cleanupModel(model.cleanup())
    , m_alertModel(model.alert())
    , m_problemReportModel(model.problemReport())
    , m_router(router)
    , m_factories(std::move(factories))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("contentView"));
    setFont(AppFont::body());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    showInnerView(!m_locationsModel.settings().scanRoots.empty());

    // Delete asks to move the checked items to the Trash, as the summary bar's button does; the sheet still asks.
    // A text field that has the focus keeps the key for itself.
    auto *trash = new QAction(QStringLiteral("Move Selected Items to Trash…"), this);
    trash->setObjectName(QStringLiteral("trashSelectionCommand"));
    trash->setShortcut(QKeySequence(Qt::Key_Delete));
    trash->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(trash, &QAction::triggered, this, [this] {
        if (m_showsMainView && m_model.scans().scanState().isIdle() && !m_cleanupModel.pendingCleanup())
            m_cleanupModel.requestCleanupOfSelection();
    });
    addAction(trash);

    connect(&m_locationsModel, &LocationsModel::settingsChanged, this, &ContentView::scheduleRefresh);
    connect(&m_cleanupModel, &CleanupModel::pendingCleanupChanged, this, &ContentView::scheduleRefresh);
    connect(&m_cleanupModel, &CleanupModel::finishedCleanupChanged, this, &ContentView::scheduleRefresh);
    connect(&m_alertModel, &AlertModel::errorMessageChanged, this, &ContentView::scheduleRefresh);
    connect(&m_router, &WindowRouter::scenesChanged, this, &ContentView::scheduleRefresh);
    // Sheets and the alert open once the window is up.
    scheduleRefresh();
}

ContentView::~ContentView()
{
    // The dialogs are children of the window; none may write into the model while the window goes away.
    for (QDialog *dialog : {m_confirmSheet.data(), m_resultSheet.data(), static_cast<QDialog *>(m_errorAlert.data())}) {
        if (dialog)
            QObject::disconnect(dialog, &QDialog::finished, nullptr, nullptr);
    }
}

QMessageBox *ContentView::makeErrorAlert(
    AlertModel &model, ProblemReportModel &problemReportModel, WindowRouter &router, QWidget *parent)
{
    auto *alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("errorAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Quarnel"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QStringLiteral("Something went wrong"));
    if (auto *title = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        title->setFont(AppFont::headline());
    setAlertMessage(alert, qString(model.errorMessage().value_or(std::string())));

    QPushButton *ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    QPushButton *report = alert->addButton(QStringLiteral("Report…"), QMessageBox::ActionRole);
    report->setObjectName(QStringLiteral("reportButton"));
    report->setEnabled(router.hasScene(WindowID::feedback));
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);

    // `buttonClicked` comes before the alert closes, so "Report…" still reads the message it quotes.
    QObject::connect(alert,
        &QMessageBox::buttonClicked,
        alert,
        [&model, &problemReportModel, &router, report](QAbstractButton *button) {
            if (button != report)
                return;
            problemReportModel.draftFeedbackFromErrors({model.errorMessage().value_or(std::string())});
            model.setErrorMessage(std::nullopt);
            router.open(WindowID::feedback);
        });
    QObject::connect(alert, &QDialog::finished, alert, [&model] {
        model.setErrorMessage(std::nullopt);
    });
    return alert;
}

void ContentView::fitWindowForMainView()
{
    QTimer::singleShot(0, this, &ContentView::fitNow);
}

QRect ContentView::fittedClientGeometry(const QRect &available, const QMargins &frameMargins, QSize clientSize)
{
    const int horizontal = frameMargins.left() + frameMargins.right();
    const int vertical = frameMargins.top() + frameMargins.bottom();
    const int width = std::min(available.width(), clientSize.width() + horizontal);
    const int height = std::min(available.height(), clientSize.height() + vertical);
    const QRect frame(available.x() + (available.width() - width) / 2,
        available.y() + (available.height() - height) / 2,
        width,
        height);
    return frame.marginsRemoved(frameMargins);
}

QMargins ContentView::frameMargins() const
{
    const QWidget *window = this->window();
    const QRect client = window->geometry();
    const QRect frame = window->isVisible() ? window->frameGeometry() : client;
    return QMargins(client.left() - frame.left(),
        client.top() - frame.top(),
        frame.right() - client.right(),
        frame.bottom() - client.bottom());
}

void ContentView::fitMainViewMinimum(const QRect &available, const QMargins &margins)
{
    // The main view's least size follows the room the screen leaves it, so that the window can fit.
    auto *mainView = qobject_cast<MainView *>(m_inner.data());
    if (!mainView)
        return;
    const QSize chrome = (window()->size() - size()).expandedTo(QSize(0, 0)); // a menu bar, for example
    mainView->fitMinimumWithin(
        available.size() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom()) - chrome);
    // The window's own layout must follow the main view's new size limits now, not at the next event-loop turn.
    m_layout->invalidate();
    updateGeometry();
    if (QLayout *layout = window()->layout())
        layout->activate();
}

void ContentView::placeFrame(const QRect &client, const QMargins &margins)
{
    QWidget *window = this->window();
    window->resize(client.size());
    // A window's position is that of its frame: the window manager keeps the title bar where it is put.
    window->move(client.topLeft() - QPoint(margins.left(), margins.top()));
}

void ContentView::placeAgainWhenFramed(Placement placement)
{
    // The frame is known only once the window manager has framed the window: placed once more then, which its
    // move tells or, where that came first, a look a little later (bounded: a platform without frames has none).
    m_placeWhenFramed = placement;
    if (placement == Placement::none)
        return;
    QWidget *window = this->window();
    if (m_watchedWindow != window) {
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    m_frameLooks = 0;
    QTimer::singleShot(100, this, &ContentView::lookForFrame);
}

void ContentView::lookForFrame()
{
    if (m_placeWhenFramed == Placement::none)
        return;
    if (window()->isVisible() && window()->frameGeometry() != window()->geometry()) {
        placeAgainFramed();
        return;
    }
    if (++m_frameLooks < 20)
        QTimer::singleShot(100, this, &ContentView::lookForFrame);
}

void ContentView::placeAgainFramed()
{
    const Placement placement = std::exchange(m_placeWhenFramed, Placement::none);
    if (placement == Placement::fit)
        fitNow();
    else if (placement == Placement::keepOnScreen)
        keepOnScreenNow();
    else
        return;
    scheduleChecksOfPlacement();
}

void ContentView::scheduleChecksOfPlacement()
{
    // A window manager still mapping the window may answer a resize with the size it mapped: looked at again.
    const bool scheduled = m_placementChecksLeft > 0;
    m_placementChecksLeft = 3;
    if (!scheduled)
        QTimer::singleShot(250, this, &ContentView::checkFramedPlacement);
}

void ContentView::checkFramedPlacement()
{
    if (m_placementChecksLeft <= 0)
        return;
    --m_placementChecksLeft;
    QWidget *window = this->window();
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || !window->isVisible() || !m_showsMainView)
        return;
    const QRect room = roomOn(*screen);
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize least = window->minimumSize() + frame;
    if (!room.contains(window->frameGeometry()) || least.width() > room.width() || least.height() > room.height())
        keepOnScreenNow();
    if (m_placementChecksLeft > 0)
        QTimer::singleShot(250, this, &ContentView::checkFramedPlacement);
}

QRect ContentView::roomOn(const QScreen &screen)
{
    return WindowRouter::availableRoom(screen);
}

void ContentView::fitNow()
{
    QWidget *window = this->window();
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins margins = frameMargins();
    const QRect available = roomOn(*screen);
    fitMainViewMinimum(available, margins);
    const QSize chrome = (window->size() - size()).expandedTo(QSize(0, 0));
    placeFrame(fittedClientGeometry(available, margins, mainViewContentSize + chrome), margins);
    placeAgainWhenFramed(margins.isNull() ? Placement::fit : Placement::none);
}

void ContentView::keepOnScreenNow()
{
    QWidget *window = this->window();
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen || !m_showsMainView)
        return;
    const QMargins margins = frameMargins();
    const QRect available = roomOn(*screen);
    fitMainViewMinimum(available, margins);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect kept = WindowRouter::clampedFrame(frame, available);
    if (kept != frame)
        placeFrame(kept.marginsRemoved(margins), margins);
    placeAgainWhenFramed(margins.isNull() ? Placement::keepOnScreen : Placement::none);
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Started with the main view, the window takes its usual size; it is kept inside the screen. Here, before the
    // window is mapped (its children are shown first), so that it never appears larger than the screen, however
    // late a loaded machine comes back to the event loop.
    if (!std::exchange(m_shownOnce, true) && m_showsMainView) {
        keepOnScreenNow();
        scheduleChecksOfPlacement();
    }
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (m_placeWhenFramed != Placement::none && watched == window()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        && window()->frameGeometry() != window()->geometry()) {
        QTimer::singleShot(0, this, &ContentView::placeAgainFramed);
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, &ContentView::refresh);
}

void ContentView::refresh()
{
    m_refreshScheduled = false;
    const bool hasLocations = !m_locationsModel.settings().scanRoots.empty();
    if (hasLocations != m_showsMainView) {
        showInnerView(hasLocations);
        if (hasLocations)
            fitWindowForMainView();
    }
    syncConfirmSheet();
    syncResultSheet();
    syncErrorAlert();
}

void ContentView::showInnerView(bool mainView)
{
    if (m_inner) {
        m_layout->removeWidget(m_inner);
        delete m_inner.data();
    }
    const auto &make = mainView ? m_factories.makeMainView : m_factories.makeOnboardingView;
    QWidget *view = make ? make(m_model) : new QWidget;
    m_layout->addWidget(view);
    m_inner = view;
    m_showsMainView = mainView;
    // The window follows its content: fixed around the onboarding view, free around the main view.
    if (mainView) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        // Taller only when the onboarding's texts need more lines than it was drawn for.
        setFixedSize(onboardingSize.expandedTo(view->minimumSizeHint()));
    }
}

void ContentView::syncConfirmSheet()
{
    const std::optional<PendingCleanup> &pending = m_cleanupModel.pendingCleanup();
    if (m_confirmSheet && (!pending || pending->id != m_confirmSheetID)) {
        QDialog *sheet = m_confirmSheet;
        m_confirmSheet = nullptr;
        closeQuietly(sheet, this);
    }
    if (!pending || m_confirmSheet || !m_factories.makeConfirmSheet)
        return;
    QDialog *sheet = m_factories.makeConfirmSheet(m_model, *pending, window());
    m_confirmSheet = sheet;
    m_confirmSheetID = pending->id;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_confirmSheet == sheet)
            m_confirmSheet = nullptr;
        sheet->deleteLater();
        m_cleanupModel.setPendingCleanup(std::nullopt);
    });
    WindowRouter::keepOnScreen(sheet);
    sheet->open();
}

void ContentView::syncResultSheet()
{
    const std::optional<FinishedCleanup> &finished = m_cleanupModel.finishedCleanup();
    if (m_resultSheet && (!finished || finished->id != m_resultSheetID)) {
        QDialog *sheet = m_resultSheet;
        m_resultSheet = nullptr;
        closeQuietly(sheet, this);
    }
    if (!finished || m_resultSheet || !m_factories.makeResultSheet)
        return;
    QDialog *sheet = m_factories.makeResultSheet(m_model, *finished, window());
    m_resultSheet = sheet;
    m_resultSheetID = finished->id;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_resultSheet == sheet)
            m_resultSheet = nullptr;
        sheet->deleteLater();
        m_cleanupModel.setFinishedCleanup(std::nullopt);
    });
    WindowRouter::keepOnScreen(sheet);
    sheet->open();
}

void ContentView::syncErrorAlert()
{
    const std::optional<std::string> &message = m_alertModel.errorMessage();
    if (!message) {
        if (QMessageBox *alert = m_errorAlert) {
            m_errorAlert = nullptr;
            alert->done(QDialog::Rejected);
            alert->deleteLater();
        }
        return;
    }
    if (QMessageBox *alert = m_errorAlert) {
        if (alertMessage(alert) != qString(*message))
            setAlertMessage(alert, qString(*message));
        if (auto *report = alert->findChild<QPushButton *>(QStringLiteral("reportButton")))
            report->setEnabled(m_router.hasScene(WindowID::feedback));
        return;
    }
    QMessageBox *alert = makeErrorAlert(m_alertModel, m_problemReportModel, m_router, window());
    m_errorAlert = alert;
    connect(alert, &QDialog::finished, this, [this, alert] {
        if (m_errorAlert == alert)
            m_errorAlert = nullptr;
        alert->deleteLater();
    });
    WindowRouter::keepOnScreen(alert);
    alert->open();
}

} // namespace quarnel
