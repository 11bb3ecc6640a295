/*
 * Exercises the first-run folder picker against real directories in a test home: which folders it
 * offers, how check marks become the scan button's title, and what ends up stored as scan
 * locations. Folders are made before the picker's window is shown, because the list is read when
 * it appears. Tests then click the real rows and buttons while a fake chooser answers in place of
 * a folder dialog. Outcomes are read from the picker's own lists or, after Return, from the
 * model's settings. The rules for picking and counting folders are also tested through static
 * functions that need no window.
 */
#include "app/shell/FolderPicker.h"

#include "app/shell/FolderRow.h"
#include "tests/app/shell/OnboardingTestSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/ui/FakeFolderChooser.h"
#include "tests/support/HungMount.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The picker in a window of its own, shown, on the fixture's home.
class PickerFixture : public FirstRunFixture
{
public:
    // Call this after the test has made its folders and mounts, since showing the window is what
    // fills the list. settle() runs before the return, so callers can look at the rows at once.
    FolderPicker &show()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(500, 600);
        // The window is the parent, so Qt deletes the picker with it and the raw pointer must
        // never be deleted by hand.
        m_picker = new FolderPicker(model().locations(), chooser, m_window.get());
        // No layout is set on the window, so the picker has to be given the window's size
        // explicitly.
        m_picker->resize(500, 600);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        settle();
        return *m_picker;
    }

    QWidget *window() const { return m_window.get(); }

    // Needs show() first, as the picker pointer is null until then. The paths come back as the
    // rows display them, with the home folder shortened to "~", so they can't be compared with
    // absolute paths.
    std::vector<std::string> rowPaths() const
    {
        std::vector<std::string> paths;
        for (FolderRow *row : m_picker->rows())
            paths.push_back(row->path().toStdString());
        return paths;
    }

    // Searched for anew on each call, so null means that no such alert is under the window at this
    // moment. Don't keep the pointer after the alert is dismissed.
    QMessageBox *refusedAlert() const
    {
        return m_window->findChild<QMessageBox *>(QStringLiteral("refusedLocationsAlert"));
    }

    // Declared before the window, and members are destroyed in reverse order: the picker, which
    // uses the chooser on later clicks, is gone before the chooser is.
    FakeFolderChooser chooser;

private:
    std::unique_ptr<QWidget> m_window;
    FolderPicker *m_picker = nullptr;
};

// Reads what the model has stored, in stored order, and not what the picker displays. This is how
// a test tells that a choice really became a scan location.
std::vector<std::string> locationPaths(const AppModel &model)
{
    std::vector<std::string> paths;
    for (const ScanRoot &root : model.locations().settings().scanRoots)
        paths.push_back(root.path);
    return paths;
}

} // namespace

// Developer is created first and also sorts first by name, yet Projects is expected on top. The
// order therefore comes from the picker's own ranking, not from the disk or the alphabet.
TEST(FolderPicker, OffersTheUsualFoldersThatExistCheckedAndInOrder)
{
    PickerFixture f;
    makeDirs(f.home() + "/Developer");
    makeDirs(f.home() + "/Projects/a");
    makeDirs(f.home() + "/work");
    FolderPicker &picker = f.show();

    EXPECT_EQ(f.rowPaths(), (std::vector<std::string>{"~/Projects", "~/Developer", "~/work"}));
    for (FolderRow *row : picker.rows())
        EXPECT_TRUE(row->isOn()) << row->path().toStdString();
    EXPECT_EQ(picker.scanButton()->text(), QStringLiteral("Scan 3 Folders"));
    EXPECT_TRUE(picker.scanButton()->isEnabled());
    EXPECT_FALSE(picker.findChild<QLabel *>(QStringLiteral("noUsualFoldersNotice"))->isVisible());

    // Three rows start checked. Clearing rows 0 and 2 leaves one, hence the singular "Folder";
    // clearing row 1 leaves none, which drops the number and disables the button.
    picker.rows()[0]->checkBox()->click();
    picker.rows()[2]->checkBox()->click();
    EXPECT_EQ(picker.scanButton()->text(), QStringLiteral("Scan 1 Folder"));
    picker.rows()[1]->checkBox()->click();
    EXPECT_EQ(picker.scanButton()->text(), QStringLiteral("Scan"));
    EXPECT_FALSE(picker.scanButton()->isEnabled());

    // Showing the picker again keeps the list and the check marks.
    f.window()->hide();
    f.window()->show();
    settle();
    EXPECT_EQ(picker.rows().size(), 3u);
    // A list built afresh would come back with its rows checked, so an empty selection shows that
    // the old rows survived.
    EXPECT_TRUE(picker.selected().empty());
}

TEST(FolderPicker, WithoutUsualFoldersSaysSoAndCannotScan)
{
    PickerFixture f;
    // The name is one of the usual ones but belongs to a plain file, so a check for mere existence
    // would wrongly offer it.
    writeFile(f.home() + "/Projects", "a file, not a folder\n");
    FolderPicker &picker = f.show();

    EXPECT_TRUE(picker.candidates().empty());
    EXPECT_TRUE(picker.findChild<QLabel *>(QStringLiteral("noUsualFoldersNotice"))->isVisible());
    EXPECT_EQ(picker.scanButton()->text(), QStringLiteral("Scan"));
    EXPECT_FALSE(picker.scanButton()->isEnabled());
    EXPECT_TRUE(picker.addButton()->isVisible());
}

// The link points to a real directory, so only its being a link keeps it out. The plain src folder
// beside it shows that the listing itself worked. The static function returns absolute paths,
// unlike the rows.
TEST(FolderPicker, AUsualFolderThatIsASymbolicLinkIsNotOffered)
{
    FirstRunFixture f;
    makeDirs(f.home() + "/elsewhere/Code");
    makeSymlink(f.home() + "/elsewhere/Code", f.home() + "/Code");
    makeDirs(f.home() + "/src");
    EXPECT_EQ(FolderPicker::usualFolders(f.home()), (std::vector<std::string>{f.home() + "/src"}));
}

// Results are grouped by the rank of the usual name, whatever its spelling, and keep the spelling
// found on disk. Both Projects and projects are expected, the capitalised one first, which needs a
// file system that tells the two apart.
TEST(FolderPicker, UsualFoldersMatchWhateverTheCaseInTheNamesOrder)
{
    FirstRunFixture f;
    const std::string home = f.home();
    makeDirs(home + "/work");
    makeDirs(home + "/code");
    makeDirs(home + "/projects");
    makeDirs(home + "/Projects");
    makeDirs(home + "/SRC");
    makeDirs(home + "/Dev-old"); // not a usual name
    makeDirs(home + "/elsewhere/repos");
    makeSymlink(home + "/elsewhere/repos", home + "/REPOS"); // a link in any spelling is not offered
    writeFile(home + "/developer", "a file, not a folder\n");
    // The same folder under a second name (a bind mount would do the same) is offered once, under its first name.
    makeDirs(home + "/Dev");
    makeDirs(home + "/dev");
    // Held in a variable so that the mount is still in place when usualFolders() runs below. With
    // it active, Dev and dev lead to one directory and only the first spelling may be listed.
    const ScopedMount mount = ScopedMount::bind(home + "/Dev", home + "/dev");

    std::vector<std::string> expected = {home + "/Projects", home + "/projects", home + "/code", home + "/SRC"};
    expected.push_back(home + "/Dev");
    if (!mount.active())
        expected.push_back(home + "/dev"); // no mounts here: two folders after all
    expected.push_back(home + "/work");
    EXPECT_EQ(FolderPicker::usualFolders(home), expected);
}

TEST(FolderPicker, CountsVisibleSubfoldersOnly)
{
    // The mixed folder holds five entries, but only "one" and "two" count: the dot folder, the
    // plain file and the link to a directory are all passed over.
    TempDir dir;
    const std::string mixed = dir / "mixed";
    makeDirs(mixed + "/one");
    makeDirs(mixed + "/two");
    makeDirs(mixed + "/.hidden");
    writeFile(mixed + "/file.txt", "x");
    makeSymlink(mixed + "/one", mixed + "/link-to-one");
    makeDirs(dir / "single/only");
    makeDirs(dir / "empty");

    struct Case {
        std::string folder;
        int count;
        QString text;
    };

    // A missing folder and a path to a file both give 0 instead of an error value, so the row's
    // text can be made from the count without a special case.
    const Case cases[] = {
        {mixed, 2, QStringLiteral("2 folders")},
        {dir / "single", 1, QStringLiteral("1 folder")},
        {dir / "empty", 0, QStringLiteral("0 folders")},
        {dir / "missing", 0, QStringLiteral("0 folders")},
        {mixed + "/file.txt", 0, QStringLiteral("0 folders")},
    };
    for (const Case &c : cases) {
        const int count = FolderPicker::subfolderCount(c.folder);
        EXPECT_EQ(count, c.count) << c.folder;
        EXPECT_EQ(FolderRow::countText(count), c.text) << c.folder;
    }
}

TEST(FolderPicker, ScanTitles)
{
    EXPECT_EQ(FolderPicker::scanTitle(0), QStringLiteral("Scan"));
    EXPECT_EQ(FolderPicker::scanTitle(1), QStringLiteral("Scan 1 Folder"));
    EXPECT_EQ(FolderPicker::scanTitle(2), QStringLiteral("Scan 2 Folders"));
    EXPECT_EQ(FolderPicker::scanTitle(12), QStringLiteral("Scan 12 Folders"));
}

// Covers the three fates of a chosen folder in a single answer: already listed, refused, and new.
// The refused one must not keep the others from being handled.
TEST(FolderPicker, ChosenFoldersAreAddedCheckedOnceAndRefusedOnesNamedInTheAlert)
{
    PickerFixture f;
    makeDirs(f.home() + "/Projects");
    makeDirs(f.home() + "/clients/acme");
    FolderPicker &picker = f.show();
    ASSERT_EQ(picker.rows().size(), 1u);
    picker.rows()[0]->checkBox()->click(); // unchecked: choosing it again must not check it

    picker.addButton()->click();
    ASSERT_TRUE(f.chooser.isOpen());
    EXPECT_EQ(f.chooser.requests().back().startFolder.toStdString(), f.home());
    // The home folder itself is too broad to be a scan location.
    ASSERT_TRUE(f.chooser.answer({QString::fromStdString(f.home() + "/Projects"),
        QString::fromStdString(f.home()),
        QString::fromStdString(f.home() + "/clients/acme")}));
    settle();

    // Three folders were chosen but only one row is new: Projects is already listed and gets no
    // second row, the home folder is refused, and acme goes to the end.
    EXPECT_EQ(f.rowPaths(), (std::vector<std::string>{"~/Projects", "~/clients/acme"}));
    EXPECT_FALSE(picker.rows()[0]->isOn());
    EXPECT_TRUE(picker.rows()[1]->isOn());
    // The selection holds absolute paths although the rows show "~".
    EXPECT_EQ(picker.selected(), (std::set<std::string>{f.home() + "/clients/acme"}));
    EXPECT_EQ(picker.refusedLocations(), (std::vector<std::string>{f.home()}));
    QMessageBox *alert = f.refusedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("~"))) << alert->informativeText().toStdString();
    // Dismissing the alert is also what empties the list of refused locations, so the same refusal
    // is not reported again.
    alert->button(QMessageBox::Ok)->click();
    settle();
    EXPECT_TRUE(picker.refusedLocations().empty());
    EXPECT_EQ(f.refusedAlert(), nullptr);

    // Cancelling the chooser changes nothing.
    picker.addButton()->click();
    ASSERT_TRUE(f.chooser.cancel());
    settle();
    EXPECT_EQ(picker.rows().size(), 2u);
    EXPECT_EQ(f.refusedAlert(), nullptr);
}

// The clicks go to the labels and not to the check box, so they only work if the row passes them
// on. The row starts checked: the first click clears it and the second brings it back.
TEST(FolderPicker, AClickOnTheRowsPathOrCountFlipsItsCheckbox)
{
    PickerFixture f;
    makeDirs(f.home() + "/Repos/one");
    FolderPicker &picker = f.show();
    ASSERT_EQ(picker.rows().size(), 1u);
    FolderRow *row = picker.rows()[0];

    QWidget *path = row->findChild<QWidget *>(QStringLiteral("folderPath"));
    QWidget *count = row->findChild<QWidget *>(QStringLiteral("folderCount"));
    ASSERT_NE(path, nullptr);
    ASSERT_NE(count, nullptr);
    // The cast is unchecked and relies on the folderCount widget being a QLabel.
    EXPECT_EQ(static_cast<QLabel *>(count)->text(), QStringLiteral("1 folder"));
    QTest::mouseClick(path, Qt::LeftButton);
    EXPECT_FALSE(row->isOn());
    EXPECT_TRUE(picker.selected().empty());
    QTest::mouseClick(count, Qt::LeftButton);
    EXPECT_TRUE(row->isOn());
    EXPECT_EQ(picker.scanButton()->text(), QStringLiteral("Scan 1 Folder"));
}

TEST(FolderPicker, ReturnScansTheCheckedFoldersInListOrderAndNothingWithoutOne)
{
    PickerFixture f;
    makeDirs(f.home() + "/Projects");
    makeDirs(f.home() + "/Developer");
    makeDirs(f.home() + "/dev");
    FolderPicker &picker = f.show();
    ASSERT_EQ(picker.rows().size(), 3u);
    // Clearing the middle of three rows leaves a gap, so the stored result, Projects and then dev,
    // proves both the filtering and the order.
    picker.rows()[1]->checkBox()->click();
    // Qt reports a focus widget only for the active window, so the window is made active before
    // the focus is checked.
    QApplication::setActiveWindow(f.window());
    EXPECT_EQ(QApplication::focusWidget(), picker.rows()[0]->checkBox()) << "the keyboard starts on the first folder";

    QTest::keyClick(f.window(), Qt::Key_Return);
    EXPECT_EQ(locationPaths(f.model()), (std::vector<std::string>{f.home() + "/Projects", f.home() + "/dev"}));
    // The picker starts no scan: the main view does when it appears.
    EXPECT_TRUE(f.model().scans().scanState().isIdle());
}

TEST(FolderPicker, ReturnWithNothingCheckedAddsNothing)
{
    PickerFixture f;
    makeDirs(f.home() + "/Projects");
    FolderPicker &picker = f.show();
    // With its only row cleared the scan button is disabled, and Return must not get round that by
    // storing an empty or unchecked choice.
    picker.rows()[0]->checkBox()->click();
    QApplication::setActiveWindow(f.window());
    QTest::keyClick(f.window(), Qt::Key_Return);
    EXPECT_TRUE(f.model().locations().settings().scanRoots.empty());
}

TEST(FolderPicker, AUsualFolderOnAnotherDriveIsNotOfferedAndTheAlertNamesIt)
{
    PickerFixture f;
    makeDirs(f.home() + "/Projects");
    makeDirs(f.home() + "/work");
    // Mounted before show(), because the picker inspects the folders as it appears. The directory
    // has to exist already to serve as the mount point, and the tmpfs puts it on a different file
    // system from the home folder.
    ScopedMount otherDrive = ScopedMount::tmpfs(f.home() + "/Projects");
    if (!otherDrive.active())
        GTEST_SKIP() << "mounting is not allowed here";
    FolderPicker &picker = f.show();

    EXPECT_EQ(f.rowPaths(), (std::vector<std::string>{"~/work"}));
    EXPECT_EQ(picker.refusedLocations(), (std::vector<std::string>{f.home() + "/Projects"}));
    QMessageBox *alert = f.refusedAlert();
    ASSERT_NE(alert, nullptr) << "the first run names the refused folder";
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("~/Projects")))
        << alert->informativeText().toStdString();
}

TEST(FolderPicker, ReturnPressesTheFocusedButtonAndScansOnlyFromElsewhere)
{
    PickerFixture f;
    makeDirs(f.home() + "/Projects");
    FolderPicker &picker = f.show();
    QApplication::setActiveWindow(f.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window()));
    auto *addOther = picker.findChild<QAbstractButton *>(QStringLiteral("addFolderButton"));
    ASSERT_NE(addOther, nullptr);

    // On Add Other Folder… Return opens the folder chooser and adds nothing yet.
    addOther->setFocus();
    QTest::keyClick(addOther, Qt::Key_Return);
    EXPECT_TRUE(f.chooser.isOpen());
    EXPECT_TRUE(f.model().locations().settings().scanRoots.empty());
    // An empty answer ends the request without adding a row, so row 0 below is still Projects.
    ASSERT_TRUE(f.chooser.answer({}));
    settle();

    // On a row's check box Return is the window's: it scans the checked folder.
    picker.rows()[0]->checkBox()->setFocus();
    QTest::keyClick(picker.rows()[0]->checkBox(), Qt::Key_Return);
    EXPECT_EQ(locationPaths(f.model()), std::vector<std::string>{f.home() + "/Projects"});
}

TEST(FolderPicker, AUsualFolderOnAShareThatStoppedAnsweringIsLeftOutAndNeverWaitedFor)
{
    // Comes before any mount is made: within a private mount namespace the hung mount stays
    // invisible to the rest of the system.
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(90);
    TestHome home;
    // "dev" is itself a usual name, so the test home's own folder would otherwise be offered
    // beside Code and spoil the count of one.
    removeTree(home.dev());
    makeDirs(home.home() + "/Projects");
    makeDirs(home.home() + "/Code/a");
    makeDirs(home.home() + "/state");
    QUARNEL_HUNG_MOUNT(hung, home.home() + "/Projects");
    AppModelServices services = ModelFixture::services();
    // Without this the check would run on the test's own thread and block on the share that never
    // answers.
    services.checkLocationsInBackground = true;
    AppModel model(SettingsStore{home.home() + "/state"}, services);

    FakeFolderChooser chooser;
    QWidget window;
    auto *picker = new FolderPicker(model.locations(), chooser, &window);
    // Created before the window is shown so that no emission is missed. wait() accepts only
    // signals that arrive after it is called, so each wait below needs a fresh offer. The 10000 ms
    // is an upper limit, not a delay.
    QSignalSpy offered(picker, &FolderPicker::candidatesOffered);
    window.show(); // lists the home folder's usual folders, off this thread
    ASSERT_TRUE(offered.wait(10000));
    ASSERT_EQ(picker->candidates().size(), 1u);
    // The 1 is the count of subfolders: Code holds only "a".
    EXPECT_EQ(picker->candidates()[0], (FolderPicker::Candidate{home.home() + "/Code", 1}));

    // A folder chosen on the share does not answer either: left out, and the window goes on.
    picker->add({home.home() + "/Projects/sub"});
    ASSERT_TRUE(offered.wait(10000));
    EXPECT_EQ(picker->candidates().size(), 1u);
    // No answer is not a refusal: the folder is dropped without being listed for the alert.
    EXPECT_TRUE(picker->refusedLocations().empty());
}
