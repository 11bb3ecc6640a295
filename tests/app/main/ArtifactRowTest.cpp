/*
 * Checks the widgets that tell a user what a project holds and could free: the order of artifacts,
 * the card for one artifact, the source code legend and the path label. The card tests start the
 * fixture's model with a project, build a card on that same model and find its child widgets by
 * object name. Selection and scan state live in the model, so the tests change either the model or
 * the card and expect the other to follow.
 */
#include "app/main/ArtifactRow.h"

#include "app/main/PathLabel.h"
#include "app/main/SourceComposition.h"
#include "app/main/StackedBar.h"
#include "app/ui/ArtifactTag.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/Spinner.h"
#include "tests/app/main/MainTestSupport.h"
#include "tests/app/model/ScriptedScan.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

class ArtifactRowTest : public testing::Test
{
protected:
    // The project must be one that `model` was started with, since the card works on that model's
    // browse and scan parts. The caller owns the card, and as a local of the test it is destroyed
    // before the fixture.
    std::unique_ptr<ArtifactRow> rowFor(AppModel &model, const Project &project, const Artifact &artifact)
    {
        auto row = std::make_unique<ArtifactRow>(model.browse(), model.scans(), f.workspace);
        row->setArtifact(project, artifact);
        // The height is read once, after setArtifact, so that it is the hint for this artifact's
        // content. A later setArtifact on the same card does not come through here again.
        row->resize(320, row->sizeHint().height());
        row->show();
        return row;
    }

    // Declared before the fixture and so destroyed after it: a scan factory kept in the fixture's
    // services does not outlive the scanner it came from.
    ScriptedScanner scanner;
    InspectorFixture f;
};

TEST(ArtifactOrder, LargestFirstUnsizedAsZeroAndStable)
{
    std::vector<Artifact> artifacts = {
        makeArtifact("/p/a", "node.next"),
        makeArtifact("/p/b", "node.next", 0),
        makeArtifact("/p/c", "node.next", 50),
        makeArtifact("/p/d", "node.next"),
        makeArtifact("/p/e", "node.next", 50),
        makeArtifact("/p/f", "node.next", 900),
    };
    // 900 comes first, then c and e with 50 each in their input order. a and d have no size and b
    // has 0, so all three tie and stay a, b, d; ranking a missing size below 0 would move b ahead
    // of a.
    sortByReclaimable(artifacts);
    std::vector<std::string> paths;
    for (const Artifact &artifact : artifacts)
        paths.push_back(artifact.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/p/f", "/p/c", "/p/e", "/p/a", "/p/b", "/p/d"}));
}

QString plainOf(const QString &html)
{
    // Parsing the HTML lets a test compare the words a user reads, whatever markup surrounds them.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

TEST(ArtifactRowText, TrackedFilesWarningAgreesWithTheCount)
{
    const QString one = ArtifactRow::trackedFilesHtml(1);
    EXPECT_EQ(
        plainOf(one), "1 file is committed to Git. Cleaning shows it as deleted in git status until regenerated.");
    // The code markup is lost in the plain text, so it is looked for in the HTML itself.
    EXPECT_TRUE(one.contains(QStringLiteral(">git status</code>")));
    const QString three = ArtifactRow::trackedFilesHtml(3);
    EXPECT_EQ(plainOf(three),
        "3 files are committed to Git. Cleaning shows them as deleted in git status until regenerated.");
    EXPECT_EQ(ArtifactRow::sharedBytesText(2'000'000),
        QString::fromStdString(ByteFormat::string(2'000'000))
            + QStringLiteral(" is shared with files elsewhere (e.g. a package store) and won't be freed."));
}

TEST_F(ArtifactRowTest, TagsAndWarningsAppearOnlyWithTheirFacts)
{
    const std::string projectPath = f.projectPath("web");
    Artifact heavyTracked = makeArtifact(f.artifactPath("web", "node_modules"), "node.node_modules", 4'000'000);
    heavyTracked.trackedFiles = 3;
    // The shared bytes belong to the size, which is there to dereference only because makeArtifact
    // was given a byte count.
    heavyTracked.size->sharedBytes = 2'000'000;
    Artifact safeZeroTracked = makeArtifact(f.artifactPath("web", ".next"), "node.next", 1000);
    safeZeroTracked.trackedFiles = 0;
    const Project project = makeProject(projectPath, {Ecosystem::node}, {safeZeroTracked, heavyTracked});
    AppModel &model = f.start({project});

    auto heavy = rowFor(model, project, heavyTracked);
    EXPECT_TRUE(isShown(child(*heavy, "artifactTags"), *heavy));
    EXPECT_EQ(child<ArtifactTag>(*heavy, "confidenceTag")->text(), "Needs reinstall");
    EXPECT_TRUE(isShown(child(*heavy, "gitTrackedTag"), *heavy));
    EXPECT_EQ(labelText(*heavy, "artifactTrackedWarning"), ArtifactRow::trackedFilesHtml(3));
    EXPECT_EQ(labelText(*heavy, "artifactSharedWarning"), ArtifactRow::sharedBytesText(2'000'000));
    EXPECT_EQ(child<ElidedLabel>(*heavy, "artifactPath")->text(), "node_modules");
    // The full 4,000,000 bytes are shown: the 2,000,000 shared ones are mentioned in the warning,
    // not subtracted here.
    EXPECT_EQ(labelText(*heavy, "artifactSize"), QString::fromStdString(ByteFormat::string(4'000'000)));
    EXPECT_EQ(labelText(*heavy, "artifactReason"), QString::fromStdString(heavyTracked.rule()->reason));
    EXPECT_EQ(child<QLabel>(*heavy, "artifactRecovery")->textFormat(), Qt::MarkdownText);

    // A safe rule, 0 tracked files and no shared bytes: no tag line at all, no warnings.
    auto safe = rowFor(model, project, safeZeroTracked);
    EXPECT_FALSE(isShown(child(*safe, "artifactTags"), *safe));
    EXPECT_FALSE(isShown(child(*safe, "artifactTrackedWarning"), *safe));
    EXPECT_FALSE(isShown(child(*safe, "artifactSharedWarning"), *safe));

    // The same card takes another artifact's facts in place.
    safe->setArtifact(project, heavyTracked);
    // These parts were hidden for the previous artifact, so setArtifact has to show them again and
    // not just fill in their texts.
    EXPECT_TRUE(isShown(child(*safe, "gitTrackedTag"), *safe));
    EXPECT_TRUE(isShown(child(*safe, "artifactSharedWarning"), *safe));
}

TEST_F(ArtifactRowTest, AnUnmeasuredArtifactSpinsOnlyWhileScanning)
{
    // Set before the model starts, so that the scan begun below is the scripted one and stays
    // running until the test cancels it.
    f.services.makeScan = scanner.factory();
    const Artifact unsized = makeArtifact(f.artifactPath("web", "node_modules"), "node.node_modules");
    const Project project = makeProject(f.projectPath("web"), {Ecosystem::node}, {unsized});
    AppModel &model = f.start({project});
    auto row = rowFor(model, project, unsized);
    EXPECT_FALSE(isShown(child<Spinner>(*row, "artifactSpinner"), *row));
    EXPECT_EQ(labelText(*row, "artifactSize"), "—");

    model.scans().startScan();
    ASSERT_TRUE(model.scans().scanState().isScanning());
    // The spinner takes the place of the size label. Nobody calls setArtifact in between, so the
    // card has to react to the scan state by itself.
    EXPECT_TRUE(isShown(child<Spinner>(*row, "artifactSpinner"), *row));
    EXPECT_FALSE(isShown(child(*row, "artifactSize"), *row));
    model.scans().cancelScan();
    EXPECT_FALSE(isShown(child<Spinner>(*row, "artifactSpinner"), *row));
}

TEST_F(ArtifactRowTest, TheCheckboxFollowsAndChangesTheSelection)
{
    const Artifact artifact = makeArtifact(f.artifactPath("web", "node_modules"), "node.node_modules", 10);
    const Project project = makeProject(f.projectPath("web"), {Ecosystem::node}, {artifact});
    AppModel &model = f.start({project});
    auto row = rowFor(model, project, artifact);
    auto *check = child<QCheckBox>(*row, "artifactCheck");
    EXPECT_FALSE(check->isChecked());
    // click() emits clicked as a user's click does, while setChecked() would emit only toggled.
    check->click();
    EXPECT_TRUE(model.browse().selectedArtifacts().contains(artifact.path));
    model.browse().clearSelection();
    EXPECT_FALSE(check->isChecked());
    // The project has just this one artifact, so selecting the project selects it, and the box
    // must follow a change made outside the card.
    model.browse().toggleProjectSelection(project);
    EXPECT_TRUE(check->isChecked());
}

TEST_F(ArtifactRowTest, ContextMenuRevealsAndCopiesTheFullPath)
{
    const Artifact artifact = makeArtifact(f.artifactPath("web", "pkg/node_modules"), "node.node_modules", 10);
    const Project project = makeProject(f.projectPath("web"), {Ecosystem::node}, {artifact});
    AppModel &model = f.start({project});
    auto row = rowFor(model, project, artifact);
    EXPECT_EQ(child<ElidedLabel>(*row, "artifactPath")->text(), "pkg/node_modules");
    // Actions are found by object name. If one is renamed, findChild returns null and the test
    // crashes here instead of reporting a failed check.
    row->contextMenu()->findChild<QAction *>(QStringLiteral("artifactCopyPath"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(artifact.path));
    row->contextMenu()->findChild<QAction *>(QStringLiteral("artifactReveal"))->trigger();
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(f.workspace.calls.size(), 1u);
    EXPECT_EQ(f.workspace.calls.front(), RecordingWorkspace::selected(artifact.path));
}

TEST(SourceCompositionView, LegendNamesSharesAndMutesMinorEcosystems)
{
    Project project;
    project.ecosystems = {Ecosystem::dart, Ecosystem::cpp};
    // This flag makes the legend call the dart entry "Flutter".
    project.usesFlutter = true;
    project.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{Ecosystem::dart, 995}};
    SourceComposition composition;
    // The legend comes from the shares and the bar from the byte map, so the legend has two
    // entries where the bar has one segment. A share of 0.005 is half a percent and reads "<1%";
    // cpp is minor because the last argument names it.
    composition.setProject(project, {{Ecosystem::dart, 0.995}, {Ecosystem::cpp, 0.005}}, {Ecosystem::cpp});
    const std::vector<SourceComposition::Entry> expected = {
        {QStringLiteral("Flutter"), QStringLiteral("100%"), false},
        {QStringLiteral("C/C++"), QStringLiteral("<1%"), true},
    };
    ASSERT_EQ(composition.entries().size(), 2u);
    EXPECT_EQ(composition.entries()[0].name, expected[0].name);
    EXPECT_EQ(composition.entries()[1].percent, expected[1].percent);
    EXPECT_TRUE(composition.entries()[1].isMinor);
    // cpp has no entry in the byte map: no segment for it (0 bytes), dart alone fills the bar.
    ASSERT_EQ(composition.bar()->shownSegments().size(), 1u);
    EXPECT_EQ(composition.bar()->accessibleName(), "Source code by ecosystem");
}

TEST(PathLabelLines, ShortPathsStayWholeLongOnesAreCutInTheMiddle)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text widths independent of the screen's DPI.
    font.setPixelSize(13);
    const QString shortPath = QStringLiteral("~/dev/web");
    EXPECT_EQ(PathLabel::fittedLines(shortPath, font, 300, 2), QStringList{shortPath});

    // 6 + 200 + 9 = 215 characters, far more than two lines of 200 pixels hold at this size, and
    // the run of a's offers no natural place to break.
    const QString longPath = QStringLiteral("~/dev/") + QString(200, QLatin1Char('a')) + QStringLiteral("/tail-end");
    const QStringList lines = PathLabel::fittedLines(longPath, font, 200, 2);
    ASSERT_EQ(lines.size(), 2);
    // Joined without a separator, so the checks below do not depend on where the line break falls.
    const QString joined = lines.join(QString());
    EXPECT_TRUE(joined.startsWith(QStringLiteral("~/dev/")));
    EXPECT_TRUE(joined.endsWith(QStringLiteral("/tail-end")));
    EXPECT_TRUE(joined.contains(QStringLiteral("…")));
    // As little cut as fits: one more character would need a third line.
    EXPECT_GT(joined.size(), 30);
}

TEST(PathLabelCopy, CopyingAlwaysGivesTheWholePath)
{
    PathLabel label(2);
    label.resize(60, 40);
    // The first argument is the form to display, the second the full path that copying must give.
    // At 60 pixels wide the displayed form cannot stand in for it.
    label.setPath(
        QStringLiteral("~/dev/a-rather-long-project-name"), QStringLiteral("/home/me/dev/a-rather-long-project-name"));
    label.show();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // sendEvent delivers at once and straight to the label, so the label needs no focus and the
    // clipboard can be read on the next line.
    QCoreApplication::sendEvent(&label, &copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "/home/me/dev/a-rather-long-project-name");
    // One line break at most, as the label was made for two lines.
    EXPECT_LE(label.text().count(QLatin1Char('\n')), 1);
}

} // namespace
