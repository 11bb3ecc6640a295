/*
 * Drives the problem-report window through its real widgets and checks what reaches the model's
 * draft, the clipboard and a recording desktop. A fixture owns the model and the recorder and
 * shows the window on them; a test then types or clicks, calls settle() where the effect has to
 * arrive first, and reads the result. The draft lives in the model, not in the window, so it can
 * be set before the window exists and checked after it has closed. One test runs the whole
 * application instead, to cover the routes that lead to the window, and the last one measures
 * painted pixels under several palettes.
 */
#include "app/shell/FeedbackView.h"

#include "app/model/SiteLinks.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/QuarnelApp.h"
#include "app/ui/Contrast.h"
#include "app/ui/SegmentedControl.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/ui/DesktopPalettes.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The window on a model whose desktop records what it was asked.
class FeedbackFixture
{
public:
    // The settings are saved before the model is built from the same store, which is how the model
    // comes to have one scan location. The services only point at `workspace`; it is declared
    // before `m_model` and so is destroyed after it.
    FeedbackFixture()
    {
        AppModelServices services = ModelFixture::services();
        services.workspace = &workspace;
        m_base.store().save(m_base.settingsWithRoot());
        m_model = std::make_unique<AppModel>(m_base.store(), services);
    }

    // The window works on parts of the model, so it goes before the members are destroyed. If it
    // has already closed and deleted itself, the QPointer is null and the delete does nothing.
    ~FeedbackFixture() { delete m_view.data(); }

    AppModel &model() { return *m_model; }

    FeedbackView &show()
    {
        m_view = new FeedbackView(m_model->locations(),
            m_model->scans(),
            m_model->history(),
            m_model->alert(),
            m_model->problemReport(),
            m_model->desktop());
        // Closing then also destroys the window, and the QPointer turns null. That is how the
        // tests recognise a closed window: view() returns null after settle().
        m_view->setAttribute(Qt::WA_DeleteOnClose);
        m_view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view));
        settle();
        return *m_view;
    }

    FeedbackView *view() const { return m_view; }

    // Needs show() first, since it searches inside the window. An unknown name or a wrong widget
    // type fails the test with the name in the message and returns null; ASSERT_NE can't be used
    // in a function that returns a value.
    template <typename T>
    T *child(const char *name) const
    {
        T *found = m_view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QPushButton *mailButton() const { return child<QPushButton>("openInMailButton"); }

    QPushButton *copyButton() const { return child<QPushButton>("copyReportButton"); }

    QLabel *placeholder() const { return child<QLabel>("messagePlaceholder"); }

    SymbolLabel *notice() const { return child<SymbolLabel>("feedbackNotice"); }

    // Sends real key events, so the text goes in at the editor's cursor and what is already there
    // stays. Clear the editor first to replace a message.
    void type(const QString &text)
    {
        QPlainTextEdit *editor = child<QPlainTextEdit>("messageEditor");
        editor->setFocus();
        QTest::keyClicks(editor, text);
        settle();
    }

    RecordingWorkspace workspace;

private:
    ModelFixture m_base;
    std::unique_ptr<AppModel> m_model;
    QPointer<FeedbackView> m_view;
};

// Counts only openURL calls with a mailto: address, so other requests to the desktop don't disturb
// the result. The cast makes the signed count comparable with 0u and 1u.
std::size_t mailRequests(const RecordingWorkspace &workspace)
{
    return static_cast<std::size_t>(std::ranges::count_if(workspace.calls, [](const RecordingWorkspace::Call &call) {
        return call.kind == RecordingWorkspace::Call::Kind::openURL
            && call.argument.startsWith(QStringLiteral("mailto:"));
    }));
}

} // namespace

TEST(FeedbackView, ShowsTheModelsDraftAndWritesEditsBack)
{
    FeedbackFixture f;
    // Drafted before the window exists, so the editor's text can only come from the window reading
    // the model when it is built.
    f.model().problemReport().draftFeedbackFromErrors({"The scan failed."});
    FeedbackView &view = f.show();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Report a Problem"));
    EXPECT_EQ(view.width(), FeedbackView::windowWidth);
    auto *editor = f.child<QPlainTextEdit>("messageEditor");
    EXPECT_EQ(editor->toPlainText().toStdString(), f.model().problemReport().feedbackDraft().message);
    EXPECT_TRUE(f.mailButton()->isEnabled());

    editor->clear();
    f.type(QStringLiteral("Line one"));
    // Return in the message is a line break, not "Open in Mail".
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("Line two"));
    settle();
    EXPECT_EQ(f.model().problemReport().feedbackDraft().message, "Line one\nLine two");
    EXPECT_EQ(mailRequests(f.workspace), 0u);

    f.child<SegmentedControl>("kindPicker")->segment(2)->click();
    EXPECT_EQ(f.model().problemReport().feedbackDraft().kind, FeedbackKind::question);
    // A draft made from errors starts with diagnostics included, so a single click turns them off.
    f.child<QCheckBox>("includeDiagnostics")->click();
    EXPECT_FALSE(f.model().problemReport().feedbackDraft().includeDiagnostics);
}

TEST(FeedbackView, AnEmptyOrBlankMessageCannotBeMailedButCanBeCopied)
{
    FeedbackFixture f;
    FeedbackView &view = f.show();
    EXPECT_FALSE(f.mailButton()->isEnabled());
    EXPECT_TRUE(f.copyButton()->isEnabled());
    EXPECT_TRUE(f.placeholder()->isVisible());
    EXPECT_EQ(f.placeholder()->text(), QStringLiteral("What happened, and what did you expect?"));

    // Two spaces separate the two rules: the message is no longer empty, so the placeholder goes,
    // yet it is still blank, so mailing stays disabled.
    f.type(QStringLiteral("  "));
    EXPECT_FALSE(f.mailButton()->isEnabled());
    EXPECT_FALSE(f.placeholder()->isVisible()); // only an exactly empty message shows it
    // Sent to the window rather than the editor, where Return would only add a line break. The
    // shortcut must respect the disabled button.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(mailRequests(f.workspace), 0u);
}

TEST(FeedbackView, TheKindChoosesThePlaceholder)
{
    FeedbackFixture f;
    f.show();
    // Segment 0 comes last because a new window already starts on it: clicked first, its text
    // would match even if the click did nothing.
    const std::pair<int, QString> cases[] = {
        {1, QStringLiteral("What would make Quarnel better for you?")},
        {2, QStringLiteral("What would you like to know?")},
        {0, QStringLiteral("What happened, and what did you expect?")},
    };
    for (const auto &[segment, text] : cases) {
        f.child<SegmentedControl>("kindPicker")->segment(segment)->click();
        settle();
        EXPECT_EQ(f.placeholder()->text(), text);
    }
}

TEST(FeedbackView, CopyPutsTheWholeReportOnTheClipboardUntilTheDraftChanges)
{
    FeedbackFixture f;
    f.show();
    f.type(QStringLiteral("Scan never finishes"));
    f.copyButton()->click();
    settle();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("To: ") + QString::fromStdString(SiteLinks::supportAddress())))
        << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("Subject: [Quarnel "))) << copied.toStdString();
    // The message ends at a blank line, and the line of dashes opens the diagnostics. The test for
    // diagnostics turned off relies on that same marker being absent.
    EXPECT_TRUE(copied.contains(QStringLiteral("Scan never finishes\n\n---\n"))) << copied.toStdString();
    EXPECT_EQ(f.copyButton()->text(), QStringLiteral("Copied"));

    // Changing the kind alone counts as a changed draft: the clipboard no longer matches it, so
    // the button stops saying "Copied".
    f.child<SegmentedControl>("kindPicker")->segment(1)->click();
    settle();
    EXPECT_EQ(f.copyButton()->text(), QStringLiteral("Copy Report"));
}

TEST(FeedbackView, TurningDiagnosticsOffHidesThePreviewAndLeavesThemOutOfTheReport)
{
    FeedbackFixture f;
    f.show();
    f.type(QStringLiteral("Hello"));
    auto *disclosure = f.child<QToolButton>("showDiagnostics");
    auto *preview = f.child<QScrollArea>("diagnosticsPreview");
    EXPECT_TRUE(disclosure->isVisible());
    EXPECT_FALSE(preview->isVisible());
    disclosure->click();
    settle();
    EXPECT_TRUE(preview->isVisible());
    const QString diagnostics = f.child<QLabel>("diagnosticsText")->text();
    EXPECT_TRUE(diagnostics.startsWith(QStringLiteral("Quarnel "))) << diagnostics.toStdString();
    // The one location is the root the fixture saved in its settings.
    EXPECT_TRUE(diagnostics.contains(QStringLiteral("Scan locations: 1, ignored: 0, dry run: off")))
        << diagnostics.toStdString();

    // The preview is expanded at this point, so this checks that it is hidden along with its
    // disclosure button rather than left open without one.
    f.child<QCheckBox>("includeDiagnostics")->click();
    settle();
    EXPECT_FALSE(disclosure->isVisible());
    EXPECT_FALSE(preview->isVisible());
    f.copyButton()->click();
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QStringLiteral("---"))) << "no diagnostics";
    EXPECT_EQ(f.view()->currentReport().mailBody(), "Hello");
}

TEST(FeedbackView, AMessageTooLongForMailShowsTheNoticeAndOnlyCopies)
{
    FeedbackFixture f;
    // This draft is in place before the window opens; the shorter one below is set while it is
    // open, so both the first evaluation and the live update are covered.
    f.model().problemReport().setFeedbackDraft(FeedbackDraft{FeedbackKind::problem, std::string(6100, 'x'), true});
    f.show();
    EXPECT_FALSE(f.mailButton()->isEnabled());
    EXPECT_TRUE(f.copyButton()->isEnabled());
    ASSERT_TRUE(f.notice()->isVisible());
    const QString notice = f.notice()->label()->text();
    EXPECT_TRUE(notice.contains(QStringLiteral("Too long to open in a mail app."))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("<b>") + QString::fromStdString(SiteLinks::supportAddress())))
        << notice.toStdString();

    // Without diagnostics a message just under the limit fits again.
    f.model().problemReport().setFeedbackDraft(FeedbackDraft{FeedbackKind::problem, std::string(5990, 'x'), false});
    settle();
    EXPECT_TRUE(f.mailButton()->isEnabled());
    EXPECT_FALSE(f.notice()->isVisible());
}

TEST(FeedbackView, WithoutAMailAppTheNoticeShowsAndTheDraftStaysThenASuccessResetsAndCloses)
{
    FeedbackFixture f;
    f.workspace.hasApplication = false;
    FeedbackView &view = f.show();
    f.type(QStringLiteral("Scan never finishes"));

    // Return outside the editor is "Open in Mail".
    f.copyButton()->setFocus();
    // The focus is on the copy button, yet Return must ask for mail and not press that button.
    QTest::keyClick(f.copyButton(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(view.showsNoMailNotice());
    ASSERT_TRUE(f.notice()->isVisible());
    EXPECT_TRUE(f.notice()->label()->text().contains(QStringLiteral("No mail app is set up.")));
    // A failed attempt must not cost the user the text: the draft is kept and the window stays
    // open for another try or a copy.
    EXPECT_EQ(f.model().problemReport().feedbackDraft().message, "Scan never finishes");
    EXPECT_NE(f.view(), nullptr);

    f.workspace.hasApplication = true;
    f.mailButton()->click();
    settle();
    // One request after two attempts: the first, with no application available, left no mailto:
    // call in the record.
    EXPECT_EQ(mailRequests(f.workspace), 1u);
    EXPECT_EQ(f.model().problemReport().feedbackDraft(), FeedbackDraft{});
    EXPECT_EQ(f.view(), nullptr) << "the window closes after the draft opened";
}

TEST(FeedbackView, AMailDraftOpenedAfterTheWindowClosedStillResetsTheDraft)
{
    FeedbackFixture f;
    // The workspace keeps its answer in `heldAnswers` until the test calls it, which leaves time
    // to close the window while the request is still pending.
    f.workspace.holdAnswers = true;
    f.show();
    f.type(QStringLiteral("Hello"));
    f.mailButton()->click();
    EXPECT_FALSE(f.mailButton()->isEnabled()) << "one request at a time";
    QTest::keyClick(f.view(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(f.view(), nullptr);
    ASSERT_EQ(f.workspace.heldAnswers.size(), 1u);
    // The answer arrives when the window is already destroyed, so resetting the draft can't depend
    // on the window still being there.
    f.workspace.heldAnswers.front()();
    settle();
    // The draft reached the mail application: the next report starts afresh.
    EXPECT_EQ(f.model().problemReport().feedbackDraft(), FeedbackDraft{});
}

TEST(FeedbackView, TheApplicationOpensItFromTheErrorAlertAndTheMenus)
{
    // Declared before the application so that it is destroyed after it; the settings folder has to
    // exist for the application's whole life.
    TestHome home; // the application's own settings folder lies inside it
    QuarnelApp::Options options;
    options.testMode = false;
    options.singleInstance = false;
    options.handleSignals = false;
    QuarnelApp app(options);
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.router().hasScene(WindowID::feedback));
    EXPECT_TRUE(app.router().hasScene(WindowID::about));
    app.router().window(WindowID::main)->show();
    settle();

    // "Report…" in the error alert drafts a report quoting the error and opens this window on it.
    app.model().alert().setErrorMessage(std::string("Quarnel couldn't find 1 scan location: ~/old."));
    settle();
    auto *alert = app.router().window(WindowID::main)->findChild<QMessageBox *>(QStringLiteral("errorAlert"));
    ASSERT_NE(alert, nullptr);
    auto *report = alert->findChild<QPushButton *>(QStringLiteral("reportButton"));
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->isEnabled());
    report->click();
    settle();
    // The cast gives null for any other widget type, so the check below also proves that the
    // feedback scene builds this view.
    auto *view = qobject_cast<FeedbackView *>(app.router().window(WindowID::feedback));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Report a Problem"));
    const QString shown = view->findChild<QPlainTextEdit *>(QStringLiteral("messageEditor"))->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quarnel couldn't find 1 scan location: ~/old."))) << shown.toStdString();
    EXPECT_FALSE(app.model().alert().errorMessage().has_value());

    // Help ▸ Report a Problem… brings the same window to the front.
    app.commands().reportProblem()->trigger();
    settle();
    // The same pointer means the menu reused the open window instead of building a second one.
    EXPECT_EQ(app.router().window(WindowID::feedback), view);
    app.shutDown();
}

TEST(FeedbackView, ThePlaceholderIsReadInEveryPalette)
{
    for (const auto &[name, palette] : {std::pair<const char *, QPalette>{"light", lightPalette()},
             {"KDE Breeze Dark", breezeDarkPalette()},
             {"GNOME Adwaita dark", adwaitaDarkPalette()}}) {
        // Set before the fixture so that the window is created under this palette. Locals are
        // destroyed in reverse order, so the window is gone before the palette scope ends.
        ScopedPalette scope(palette);
        FeedbackFixture f;
        FeedbackView &view = f.show();
        QLabel *placeholder = f.placeholder();
        ASSERT_TRUE(placeholder->isVisible());
        // No caret in the message box, whose text colour would pass for the placeholder's.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        const QImage image = rendered(&view);
        // The label's position is converted to the window's coordinates because the image shows
        // the whole window.
        const QRect area(placeholder->mapTo(&view, QPoint(0, 0)), placeholder->size());
        // The message box's ground, below the placeholder's one line.
        const QColor ground = image.pixelColor(area.left() + 2, area.bottom() - 2);
        // Only the strip holding the text is measured, 8 pixels in from either side to keep the
        // box's edges out: a label 400 pixels wide gives a strip 384 wide, one text line plus 4
        // pixels high.
        const QRect firstLine(
            area.topLeft() + QPoint(8, 0), QSize(area.width() - 16, placeholder->fontMetrics().height() + 4));
        EXPECT_GE(paintedContrast(image, firstLine, ground), Contrast::text)
            << name << " (ground " << ground.name().toStdString() << ")";
    }
}
