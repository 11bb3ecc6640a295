/*
 * Drives the real folder chooser through its dialog and then holds the fake one to the same
 * behaviour. A chooser answers through a callback after chooseFolders has returned, so the tests
 * wait for the dialog, select rows in it, close it and only then look at the result. The dialog is
 * found as a child of the window it was opened for. Its deletion is deferred, so the tests flush
 * those events themselves.
 */
#include "app/ui/SystemFolderChooser.h"
#include "tests/app/ui/FakeFolderChooser.h"
#include "tests/app/ui/KitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Runs the event loop until the window has a visible file dialog among its children, or gives null
// when the wait times out.
QFileDialog *openDialog(QWidget &window)
{
    QFileDialog *dialog = nullptr;
    const bool open = QTest::qWaitFor([&] {
        dialog = window.findChild<QFileDialog *>();
        return dialog && dialog->isVisible();
    });
    return open ? dialog : nullptr;
}

// Selects the named rows of the dialog's list once its folder has been read.
bool selectInList(QFileDialog *dialog, const QStringList &names)
{
    // Qt's own dialog gives its list this object name; a native dialog would have no such child.
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!list)
        return false;
    QModelIndexList found;
    // The dialog's model reads the folder in the background, so every poll starts again from an
    // empty list. Otherwise rows found earlier would be counted twice. A name that never turns up
    // makes the wait time out.
    const bool loaded = QTest::qWaitFor([&] {
        found.clear();
        const QAbstractItemModel *model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (names.contains(index.data().toString()))
                found.append(index);
        }
        return found.size() == names.size();
    });
    if (!loaded)
        return false;
    // Whatever the dialog selected by itself must not end up in the answer. The loop then adds row
    // by row, since Select without Clear keeps the earlier ones.
    list->selectionModel()->clearSelection();
    for (const QModelIndex &index : found)
        list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

} // namespace

TEST(SystemFolderChooser, IsQtsOwnDirectoryDialogWithSeveralFoldersAtOnce)
{
    TestHome home;
    makeDirs(home.dev());
    // With no parent to delete it, the dialog belongs to this pointer. The empty start folder is
    // what should lead to the home folder.
    std::unique_ptr<QFileDialog> dialog(
        SystemFolderChooser::makeDialog(nullptr, QStringLiteral("Add Folder"), QString()));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Folder"));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), home.home()) << "opens at the home folder";
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(tree, nullptr);
    // Directory mode on its own lets the user pick just one folder, so both the list and the
    // detail view need extended selection.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST(SystemFolderChooser, ReturnsEveryChosenFolderOrNothingOnCancel)
{
    TestHome home;
    for (const char *name : {"alpha", "beta", "gamma"})
        makeDirs(home.dev() + "/" + name);
    writeFile(home.dev() + "/notes.txt", "x");
    const QString start = QString::fromStdString(home.dev());

    QWidget window;
    window.show();
    SystemFolderChooser chooser;
    // The optional tells "not answered yet" from an empty list, which means Cancel.
    std::optional<QStringList> result;
    chooser.chooseFolders(&window, QStringLiteral("Add Folder"), start, [&](const QStringList &folders) {
        result = folders;
    });
    QFileDialog *dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(selectInList(dialog, {QStringLiteral("alpha"), QStringLiteral("gamma")}));
    EXPECT_FALSE(result) << "nothing before the dialog closes";
    // QFileDialog makes accept() protected, but it is public in QDialog. The call is virtual and
    // still runs the file dialog's version.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(result);
    QStringList chosen = *result;
    // The order of the answer is not part of what is checked.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({start + QStringLiteral("/alpha"), start + QStringLiteral("/gamma")}));

    QPointer<QFileDialog> closed(dialog);
    // Delivers the deferred deletion now. The first dialog has to be gone before the next one
    // opens, because openDialog takes the first it finds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the dialog goes away once closed";

    // Forgets the first answer, so that it can't pass for the second.
    result.reset();
    chooser.chooseFolders(&window, QStringLiteral("Add Folder"), start, [&](const QStringList &folders) {
        result = folders;
    });
    dialog = openDialog(window);
    ASSERT_NE(dialog, nullptr);
    // Something is selected first, so that Cancel has a choice to discard.
    ASSERT_TRUE(selectInList(dialog, {QStringLiteral("beta")}));
    static_cast<QDialog *>(dialog)->reject();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEmpty()) << "Cancel chooses nothing";
}

TEST(SystemFolderChooser, AnswersNobodyWhenItsWindowIsGone)
{
    TestHome home;
    makeDirs(home.dev());
    auto window = std::make_unique<QWidget>();
    window->show();
    SystemFolderChooser chooser;
    bool called = false;
    chooser.chooseFolders(window.get(), QString(), QString(), [&](const QStringList &) {
        called = true;
    });
    ASSERT_NE(openDialog(*window), nullptr);
    // Deleting the window takes its child dialog along while the request is still open.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(called);
}

TEST(FakeFolderChooser, AnswersLikeTheRealOne)
{
    FakeFolderChooser chooser;
    auto window = std::make_unique<QWidget>();
    QStringList got = {QStringLiteral("untouched")};
    chooser.chooseFolders(window.get(), QStringLiteral("t"), QStringLiteral("/s"), [&](const QStringList &f) {
        got = f;
    });
    ASSERT_TRUE(chooser.isOpen());
    EXPECT_EQ(chooser.requests().front().startFolder, QStringLiteral("/s"));
    EXPECT_TRUE(chooser.answer({QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(got, QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_FALSE(chooser.isOpen());
    EXPECT_FALSE(chooser.cancel()) << "nothing left to answer";

    chooser.chooseFolders(window.get(), QString(), QString(), [&](const QStringList &f) {
        got = f;
    });
    // The request outlives its window. Answering it still uses it up and returns true, but the
    // callback is skipped, so the earlier folders stay in place.
    window.reset();
    EXPECT_TRUE(chooser.answer({QStringLiteral("/c")}));
    EXPECT_EQ(got, QStringList({QStringLiteral("/a"), QStringLiteral("/b")})) << "its window is gone";
}
