/*
 * Checks the texts that explain why a folder can't be scanned, and the alert that shows them. The
 * message functions turn paths into sentences, with the home folder written as ~, and are compared
 * word for word. The alert is opened without blocking, so the test can look inside it, press its
 * button and see it deleted.
 */
#include "app/ui/RefusedLocations.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Ends with a space, because the sentence naming the folders follows directly.
const QString introduction = QStringLiteral(
    "Quarnel scans the folders on your computer's disk where you keep projects, like ~/Projects or ~/Developer. It "
    "doesn't scan a whole disk, a home or system folder, a folder of installed apps or tools, a folder synced with "
    "Dropbox, Google Drive or OneDrive, or an external or network drive. ");

} // namespace

TEST(RefusedLocations, RefusalMessageNamesThePathAndItsReason)
{
    TestHome home;
    makeDirs(home.dev() + "/Dropbox/work");

    struct Case {
        std::string path;
        QString expected;
    };

    const Case cases[] = {
        {"/", QStringLiteral("/ is too broad to scan: it's a whole disk, a home folder or a system folder.")},
        {home.home(), QStringLiteral("~ is too broad to scan: it's a whole disk, a home folder or a system folder.")},
        {"/usr/local/bin",
            QStringLiteral("/usr/local/bin holds installed apps or tools, which Quarnel doesn't scan: cleaning their "
                           "folders would break them.")},
        {home.home() + "/Dropbox",
            QStringLiteral("~/Dropbox syncs with the cloud, which Quarnel doesn't scan: anything it moved to the Trash "
                           "would be deleted on your other devices too.")},
        {"/dev/shm",
            QStringLiteral("/dev/shm is too broad to scan: it's a whole disk, a home folder or a system folder.")},
        // A folder the policy allows still reads as too broad: the text is only asked for refused folders.
        {home.dev(),
            QStringLiteral("~/dev is too broad to scan: it's a whole disk, a home folder or a system folder.")},
    };
    // The cases hold only paths; this folder is created before the first message is asked for.
    makeDirs(home.home() + "/Dropbox");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(refusalMessage(c.path), c.expected);
    }
}

TEST(RefusedLocations, AlertMessageJoinsTheFoldersAsTheLocaleDoes)
{
    TestHome home;
    EXPECT_EQ(refusedLocationsMessage({home.home()}), introduction + QStringLiteral("~ wasn't added."));
    // Two folders are joined by "and" alone and take the plural verb, while a single one takes
    // "wasn't".
    EXPECT_EQ(refusedLocationsMessage({"/", home.home() + "/Library"}),
        introduction + QStringLiteral("/ and ~/Library weren't added."));
    // The comma before "and" is the US English form, so the expected text depends on the locale
    // the tests run in.
    EXPECT_EQ(refusedLocationsMessage({"/", "/usr", "/opt"}),
        introduction + QStringLiteral("/, /usr, and /opt weren't added."));
}

TEST(RefusedLocations, AlertShowsFolderNamesVerbatimAndClosesWithOK)
{
    TestHome home;
    QWidget window;
    window.show();
    // Read as markup, this name would lose its tags and turn partly bold, so a label that fails to
    // escape it no longer contains the exact text.
    const std::string odd = home.home() + "/<b>x & <img src=x>";
    QMessageBox *alert = openRefusedLocationsAlert(&window, {odd});
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Choose a Folder That Holds Projects"));
    // Whatever the box makes of its informative text, the label must read the folder name exactly.
    bool shownLiterally = false;
    // A message box has several labels and no accessor for the informative one, so it is found by
    // its content.
    for (const QLabel *label : alert->findChildren<QLabel *>()) {
        // A label that may hold markup is rendered first, and the result is searched. In a plain
        // text label the raw text is already what the user sees.
        QTextDocument document;
        document.setHtml(label->text());
        if (label->textFormat() != Qt::PlainText
            && document.toPlainText().contains(QStringLiteral("~/<b>x & <img src=x>")))
            shownLiterally = true;
        if (label->textFormat() == Qt::PlainText && label->text().contains(QStringLiteral("~/<b>x & <img src=x>")))
            shownLiterally = true;
    }
    EXPECT_TRUE(shownLiterally);
    QPointer<QMessageBox> guard(alert);
    // OK has to be the only button: there is nothing to decide.
    ASSERT_EQ(alert->buttons().size(), 1);
    alert->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    // processEvents() leaves deferred deletions alone, so they are delivered explicitly before the
    // guard is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}
