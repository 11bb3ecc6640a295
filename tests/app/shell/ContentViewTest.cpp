#include "app/shell/ContentView.h"

#include "app/main/MainView.h"
#include "app/shell/QuarnelApp.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace quarnel;
using namespace quarnel::test;

// Readable failures.
static void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace
{

// The main window as the shell builds it, around a content view whose views and sheets the test can count. The
// model starts with the fixture's scan location or none, and a last scan holding node projects of these names.
class MainWindowFixture
{
public:
    explicit MainWindowFixture(bool withLocation, const std::vector<std::string> &projectNames = {})
    {
        std::vector<Project> projects;
        for (const std::string &name : projectNames)
            projects.push_back(nodeProject(m_base, name));
        m_model = m_base.start(withLocation ? m_base.settingsWithRoot() : AppSettings{}, projects);
    }

    ~MainWindowFixture() { delete m_window.data(); }

    ModelFixture &base() { return m_base; }

    AppModel &model() { return *m_model; }

    WindowRouter &router() { return m_router; }

    ContentView::Factories factories()
    {
        ContentView::Factories factories;
        factories.makeMainView = [this](AppModel &) {
            ++mainViews;
            auto *view = new QLabel(QStringLiteral("main"));
            view->setObjectName(QStringLiteral("mainView"));
            return view;
        };
        factories.makeOnboardingView = [this](AppModel &) {
            ++onboardingViews;
            auto *view = new QLabel(QStringLiteral("onboarding"));
            view->setObjectName(QStringLiteral("onboardingView"));
            return view;
        };
        return factories;
    }

    ContentView::Factories factoriesWithSheets()
    {
        ContentView::Factories factories = this->factories();
        factories.makeConfirmSheet = [this](AppModel &, const PendingCleanup &pending, QWidget *parent) {
            confirmSheetsFor.push_back(pending.title);
            auto *sheet = new QDialog(parent);
            sheet->setObjectName(QStringLiteral("confirmSheet"));
            return sheet;
        };
        factories.makeResultSheet = [this](AppModel &, const FinishedCleanup &finished, QWidget *parent) {
            resultSheetsFor.push_back(finished.id);
            auto *sheet = new QDialog(parent);
            sheet->setObjectName(QStringLiteral("resultSheet"));
            return sheet;
        };
        return factories;
    }

    /// Shows the main window around a content view made with `factories`.
    ContentView &show(ContentView::Factories factories)
    {
        m_content = new ContentView(*m_model, m_router, std::move(factories));
        m_window = QuarnelApp::makeMainWindow(m_content, new QMenuBar);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
        settle();
        return *m_content;
    }

    QWidget *window() const { return m_window; }

    int mainViews = 0;
    int onboardingViews = 0;
    std::vector<std::string> confirmSheetsFor;
    std::vector<std::string> resultSheetsFor;

private:
    ModelFixture m_base;
    std::unique_ptr<AppModel> m_model;
    WindowRouter m_router;
    QPointer<QWidget> m_window;
    ContentView *m_content = nullptr;
};

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QLabel *informativeLabel(QMessageBox *alert)
{
    return alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
}

QStringList buttonTexts(QMessageBox *alert)
{
    QStringList texts;
    for (QAbstractButton *button : alert->buttons())
        texts << button->text();
    return texts;
}

} // namespace

TEST(ContentView, SwitchesBetweenOnboardingAndMainViewLiveAndFitsTheWindowForTheFirstLocation)
{
    MainWindowFixture f(false);
    ContentView &content = f.show(f.factories());
    EXPECT_FALSE(content.showsMainView());
    EXPECT_EQ(content.innerView()->objectName(), QStringLiteral("onboardingView"));
    // The window follows the onboarding view's fixed frame.
    EXPECT_EQ(content.size(), ContentView::onboardingSize);
    EXPECT_EQ(f.window()->minimumSize(), f.window()->maximumSize());

    // The first location: the main view, in a window fitted to the main view's size, clamped to this screen's
    // available area and centred in it.
    ASSERT_TRUE(f.model().locations().addScanRoots({f.base().root()}).empty());
    settle();
    EXPECT_TRUE(content.showsMainView());
    EXPECT_EQ(content.innerView()->objectName(), QStringLiteral("mainView"));
    EXPECT_EQ(f.mainViews, 1);
    // This screen is smaller than the main view: the window takes the whole available area.
    const QRect area = available();
    const QRect client = f.window()->geometry();
    const QRect frame = f.window()->frameGeometry();
    const QMargins margins(client.left() - frame.left(),
        client.top() - frame.top(),
        frame.right() - client.right(),
        frame.bottom() - client.bottom());
    const QRect expected = ContentView::fittedClientGeometry(
        area, margins, ContentView::mainViewContentSize + QSize(0, f.window()->height() - content.height()));
    EXPECT_EQ(f.window()->geometry(), expected);
    EXPECT_EQ(f.window()->frameGeometry(), area);
    EXPECT_LT(f.window()->minimumWidth(), f.window()->maximumWidth()); // resizable again

    // A second location changes nothing here.
    makeDirs(f.base().home().dev() + "/more");
    f.window()->resize(500, 400);
    ASSERT_TRUE(f.model().locations().addScanRoots({f.base().home().dev() + "/more"}).empty());
    settle();
    EXPECT_EQ(f.window()->size(), QSize(500, 400));
    EXPECT_EQ(f.mainViews, 1);

    // The last one removed: back to onboarding, the window shrinking to its frame, without a fit.
    f.model().locations().removeScanRoot(f.base().home().dev() + "/more");
    f.model().locations().removeScanRoot(f.base().root());
    settle();
    EXPECT_FALSE(content.showsMainView());
    EXPECT_EQ(content.innerView()->objectName(), QStringLiteral("onboardingView"));
    EXPECT_EQ(f.onboardingViews, 2);
    EXPECT_EQ(content.size(), ContentView::onboardingSize);

    // Added again: a fresh main view and the fit once more.
    ASSERT_TRUE(f.model().locations().addScanRoots({f.base().root()}).empty());
    settle();
    EXPECT_EQ(f.mainViews, 2);
    EXPECT_EQ(f.window()->geometry(), expected);
}

TEST(ContentView, TheFitResizesTheMainWindowEvenWhenAnotherWindowIsActive)
{
    // The first location may come from another window (the Settings window's Scanning pane): that window keeps its
    // size and place, the main window is the one fitted.
    MainWindowFixture f(false);
    ContentView &content = f.show(f.factories());
    QWidget other;
    other.setGeometry(available().x() + 40, available().y() + 40, 320, 240);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const QRect otherBefore = other.geometry();

    ASSERT_TRUE(f.model().locations().addScanRoots({f.base().root()}).empty());
    settle();
    EXPECT_TRUE(content.showsMainView());
    EXPECT_EQ(other.geometry(), otherBefore);
    EXPECT_EQ(f.window()->frameGeometry(), available()); // this screen is smaller than the main view
}

TEST(ContentView, StartsWithTheMainViewWhenLocationsExistAndDoesNotResize)
{
    MainWindowFixture f(true);
    ContentView &content = f.show(f.factories());
    f.window()->resize(640, 480);
    settle();
    EXPECT_TRUE(content.showsMainView());
    EXPECT_EQ(f.mainViews, 1);
    EXPECT_EQ(f.onboardingViews, 0);
    EXPECT_EQ(f.window()->size(), QSize(640, 480));
}

TEST(ContentView, StartedWithTheMainViewTheWindowAndItsLeastSizeFitTheScreen)
{
    // This screen is smaller than the main view's designed least size: the view's least size follows it. At a
    // scale of 2 the virtual screen is 400 logical pixels wide, less than the project table alone needs.
    ASSERT_LT(available().width(), MainView::minimumContentSize.width());
    if (available().width() < 640)
        GTEST_SKIP() << "a screen " << available().width() << " pixels wide is smaller than any the window is made for";
    MainWindowFixture f(true, {"web"});
    ContentView::Factories factories = f.factories();
    factories.makeMainView = [](AppModel &model) {
        return new MainView(model, MainView::Services{});
    };
    f.show(std::move(factories));
    settle();
    QWidget *window = f.window();
    EXPECT_LE(window->minimumWidth(), available().width());
    EXPECT_LE(window->minimumHeight(), available().height());
    EXPECT_TRUE(available().contains(window->frameGeometry())) << "the window lies past the screen's edge";
}

TEST(ContentView, FittedGeometryIsTheContentSizeCentredOrTheWholeAvailableArea)
{
    const QSize content(1710, 976); // the main view's 1710 × 956 and a 20-pixel menu bar
    const QMargins frame(1, 30, 1, 1);

    struct Case {
        const char *name;
        QRect available;
        QRect expected;
    };

    const Case cases[] = {
        // 1712 × 1007 frame centred in 2560 × 1415.
        {"large screen", QRect(0, 25, 2560, 1415), QRect(424 + 1, 25 + 204 + 30, 1710, 976)},
        // Narrower: the whole width, still centred in height.
        {"narrow screen", QRect(0, 0, 1440, 1200), QRect(1, 96 + 30, 1438, 976)},
        // Smaller both ways: the whole available area.
        {"small screen", QRect(0, 24, 1280, 776), QRect(1, 24 + 30, 1278, 745)},
        {"second screen to the left", QRect(-1920, 0, 1920, 1080), QRect(-1920 + 104 + 1, 36 + 30, 1710, 976)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentView::fittedClientGeometry(c.available, frame, content), c.expected);
    }
}

TEST(ContentView, SheetsShowExactlyWhileTheModelHoldsACleanupAndDismissingClearsIt)
{
    MainWindowFixture f(true, {"web", "api"});
    ContentView &content = f.show(f.factoriesWithSheets());
    const Project web = f.model().locations().knownProjects().at(0);
    const Project api = f.model().locations().knownProjects().at(1);

    // A pending cleanup: its confirmation sheet, window-modal over the main window.
    f.model().cleanup().requestCleanupOfProject(web);
    settle();
    QPointer<QDialog> first = content.confirmSheet();
    ASSERT_TRUE(first);
    EXPECT_EQ(f.confirmSheetsFor, std::vector<std::string>{"Clean web"});
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->parentWidget(), f.window());

    // A new request replaces it: the old sheet goes without clearing the new pending cleanup.
    f.model().cleanup().requestCleanupOfProject(api);
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(content.confirmSheet());
    EXPECT_EQ(f.confirmSheetsFor, (std::vector<std::string>{"Clean web", "Clean api"}));
    ASSERT_TRUE(f.model().cleanup().pendingCleanup());
    EXPECT_EQ(f.model().cleanup().pendingCleanup()->title, "Clean api");

    // Dismissing the sheet (Escape, Cancel, or its own button) clears the model's value.
    QSignalSpy pendingChanged(&f.model().cleanup(), &CleanupModel::pendingCleanupChanged);
    content.confirmSheet()->reject();
    settle();
    EXPECT_FALSE(f.model().cleanup().pendingCleanup());
    EXPECT_EQ(pendingChanged.count(), 1);
    EXPECT_EQ(content.confirmSheet(), nullptr);

    // The model clearing it (here: the project was ignored) closes the sheet.
    f.model().cleanup().requestCleanupOfProject(web);
    settle();
    QPointer<QDialog> third = content.confirmSheet();
    ASSERT_TRUE(third);
    f.model().locations().ignoreProject(web);
    settle();
    EXPECT_FALSE(f.model().cleanup().pendingCleanup());
    EXPECT_TRUE(third.isNull());

    // A finished cleanup: its result sheet until dismissed.
    f.model().cleanup().setFinishedCleanup(FinishedCleanup{"result-1", CleanupReport{}, std::nullopt});
    settle();
    ASSERT_TRUE(content.resultSheet());
    EXPECT_EQ(f.resultSheetsFor, std::vector<std::string>{"result-1"});
    EXPECT_EQ(content.resultSheet()->windowModality(), Qt::WindowModal);
    content.resultSheet()->accept();
    settle();
    EXPECT_FALSE(f.model().cleanup().finishedCleanup());
    EXPECT_EQ(content.resultSheet(), nullptr);
}

TEST(ContentView, WithoutSheetFactoriesACleanupShowsNothing)
{
    MainWindowFixture f(true, {"web"});
    ContentView &content = f.show(f.factories());
    f.model().cleanup().requestCleanupOfProject(f.model().locations().knownProjects().at(0));
    f.model().cleanup().setFinishedCleanup(FinishedCleanup{"result-1", CleanupReport{}, std::nullopt});
    settle();
    EXPECT_EQ(content.confirmSheet(), nullptr);
    EXPECT_EQ(content.resultSheet(), nullptr);
    EXPECT_TRUE(f.window()->findChildren<QDialog *>().isEmpty());
    EXPECT_TRUE(f.model().cleanup().pendingCleanup()); // nothing dismissed it
}

TEST(ContentView, ErrorAlertShowsTheMessageVerbatimAndOkClearsIt)
{
    MainWindowFixture f(true);
    ContentView &content = f.show(f.factories());
    const std::string message = "<b>Scan failed</b> for ~/dev & <img src=x>\nsecond line";
    f.model().alert().setErrorMessage(message);
    settle();
    QMessageBox *alert = content.errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("Something went wrong"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    QLabel *label = informativeLabel(alert);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QString::fromStdString(message));
    EXPECT_EQ(buttonTexts(alert), (QStringList{QStringLiteral("OK"), QStringLiteral("Report…")}));

    // No Report a Problem window yet: "Report…" is there and disabled.
    auto *report = alert->findChild<QPushButton *>(QStringLiteral("reportButton"));
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->isEnabled());

    // A newer message while it shows: the same alert says it.
    f.model().alert().setErrorMessage(std::string("Quarnel couldn't find ~/gone."));
    settle();
    EXPECT_EQ(content.errorAlert(), alert);
    EXPECT_EQ(label->text(), QStringLiteral("Quarnel couldn't find ~/gone."));

    QPointer<QMessageBox> shown(alert);
    alert->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    settle();
    EXPECT_FALSE(f.model().alert().errorMessage());
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(f.model().problemReport().feedbackDraft(), FeedbackDraft{}); // OK drafts nothing
}

TEST(ContentView, ErrorAlertClosesWhenTheModelDropsTheMessageAndEscapeClearsIt)
{
    MainWindowFixture f(true);
    ContentView &content = f.show(f.factories());
    f.model().alert().setErrorMessage(std::string("first"));
    settle();
    QPointer<QMessageBox> alert = content.errorAlert();
    ASSERT_TRUE(alert);
    f.model().alert().setErrorMessage(std::nullopt); // as a new scan does
    settle();
    EXPECT_TRUE(alert.isNull());

    f.model().alert().setErrorMessage(std::string("second"));
    settle();
    alert = content.errorAlert();
    ASSERT_TRUE(alert);
    QTest::keyClick(alert, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(f.model().alert().errorMessage());
    EXPECT_TRUE(alert.isNull());
}

TEST(ContentView, ReportDraftsAProblemReportQuotingTheMessageAndOpensTheFeedbackWindow)
{
    MainWindowFixture f(true);
    int feedbackWindows = 0;
    f.router().registerScene(WindowID::feedback,
        WindowRouter::Scene{QStringLiteral("Report a Problem"), QSize(400, 300), true, [&feedbackWindows] {
                                ++feedbackWindows;
                                return new QWidget;
                            }});
    ContentView &content = f.show(f.factories());
    f.model().alert().setErrorMessage(std::string("Quarnel couldn't find 1 scan location: ~/dev/code."));
    settle();
    ASSERT_NE(content.errorAlert(), nullptr);
    auto *report = content.errorAlert()->findChild<QPushButton *>(QStringLiteral("reportButton"));
    ASSERT_TRUE(report->isEnabled());

    report->click();
    settle();
    EXPECT_FALSE(f.model().alert().errorMessage());
    EXPECT_EQ(content.errorAlert(), nullptr);
    EXPECT_EQ(f.model().problemReport().feedbackDraft().kind, FeedbackKind::problem);
    EXPECT_TRUE(f.model().problemReport().feedbackDraft().includeDiagnostics);
    EXPECT_EQ(f.model().problemReport().feedbackDraft().message,
        "Quarnel showed this error:\nQuarnel couldn't find 1 scan location: ~/dev/code.\n\nWhat I was doing: ");
    EXPECT_EQ(feedbackWindows, 1);
    ASSERT_NE(f.router().window(WindowID::feedback), nullptr);
    EXPECT_TRUE(f.router().window(WindowID::feedback)->isVisible());
    f.router().closeAll();
}

TEST(ContentView, TheAlertFactoryBuildsAnAlertThatIsNotOpenYet)
{
    ModelFixture base;
    const std::unique_ptr<AppModel> model = base.start(AppSettings{}, {});
    WindowRouter router;
    model->alert().setErrorMessage(std::string("a & b"));
    std::unique_ptr<QMessageBox> alert(
        ContentView::makeErrorAlert(model->alert(), model->problemReport(), router, nullptr));
    EXPECT_FALSE(alert->isVisible());
    ASSERT_NE(informativeLabel(alert.get()), nullptr);
    EXPECT_EQ(informativeLabel(alert.get())->text(), QStringLiteral("a & b"));
    EXPECT_EQ(alert->defaultButton(), alert->findChild<QPushButton *>(QStringLiteral("okButton")));
    EXPECT_EQ(alert->escapeButton(), alert->defaultButton());
}

TEST(ContentView, DeleteAsksToTrashTheCheckedItemsUnlessATextFieldHasTheKey)
{
    MainWindowFixture f(true, {"web"});
    ContentView::Factories factories = f.factoriesWithSheets();
    factories.makeMainView = [](AppModel &) {
        auto *view = new QWidget;
        view->setObjectName(QStringLiteral("mainView"));
        auto *layout = new QVBoxLayout(view);
        auto *filter = new QLineEdit(view);
        filter->setObjectName(QStringLiteral("filter"));
        auto *table = new QPushButton(QStringLiteral("table"), view);
        table->setObjectName(QStringLiteral("table"));
        layout->addWidget(filter);
        layout->addWidget(table);
        return view;
    };
    ContentView &content = f.show(std::move(factories));
    QApplication::setActiveWindow(f.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window()));
    auto *filter = content.findChild<QLineEdit *>(QStringLiteral("filter"));
    auto *table = content.findChild<QPushButton *>(QStringLiteral("table"));

    // Nothing checked: Delete asks nothing.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    settle();
    EXPECT_FALSE(f.model().cleanup().pendingCleanup());

    f.model().browse().toggleProjectSelection(f.model().locations().knownProjects().at(0));
    // In the filter field Delete deletes a character.
    filter->setText(QStringLiteral("ab"));
    filter->setFocus();
    filter->setCursorPosition(0);
    QTest::keyClick(filter, Qt::Key_Delete);
    settle();
    EXPECT_EQ(filter->text(), QStringLiteral("b"));
    EXPECT_FALSE(f.model().cleanup().pendingCleanup());

    // Elsewhere it opens the confirmation sheet for the checked items, which moves nothing by itself.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    settle();
    ASSERT_TRUE(f.model().cleanup().pendingCleanup());
    EXPECT_EQ(f.model().cleanup().pendingCleanup()->title, "Clean 1 selected item(s)");
    EXPECT_EQ(f.confirmSheetsFor, std::vector<std::string>{"Clean 1 selected item(s)"});
    ASSERT_TRUE(content.confirmSheet());
    EXPECT_TRUE(content.confirmSheet()->isVisible());
    EXPECT_FALSE(f.model().cleanup().isCleaning());
}
