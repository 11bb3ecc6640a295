/*
 * Shows the focused project: a header with its name, status, path, ecosystems, facts and actions,
 * and below it a list of artifact cards or a message in their place. The constructor builds the
 * widgets once, and refresh() then fills them from the models. Model signals ask for a refresh
 * through m_refresh, so a click that changes the focus or the selection goes to the browse model
 * first and reaches the screen from there. refresh() keeps the focused project in m_project, which
 * the click and menu handlers act on and which is empty while nothing is focused.
 */
#include "app/main/ProjectDetailView.h"

#include "app/main/ArtifactRow.h"
#include "app/main/InspectorKit.h"
#include "app/main/PathLabel.h"
#include "app/main/SourceComposition.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/LocationsModel.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/model/Workspace.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DateText.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/EcosystemBadges.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/LinkButton.h"
#include "app/ui/ProminentButton.h"
#include "app/ui/StatusPill.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/TextSafety.h"
#include "core/base/PathUtil.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

// Builds a caption with a value label beneath it. The cell is returned for the grid, while the
// label comes back through the reference, so that refreshFacts() can set its text later. The
// caller's pointer may be used only after this call.
QWidget *makeFactCell(const QString &title, QLabel *&value, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(InspectorKit::makeLabel(title, AppFont::caption(), SemanticColor::secondary, cell));
    value = InspectorKit::makeLabel(QString(), parent->font(), SemanticColor::primary, cell);
    stack->addWidget(value);
    return cell;
}

} // namespace

ProjectDetailView::ProjectDetailView(LocationsModel &locationsModel,
    BrowseModel &browseModel,
    ScansModel &scansModel,
    CleanupModel &cleanupModel,
    DesktopActions &desktopActions,
    Workspace &workspace,
    std::function<Date()> now,
    QWidget *parent)
    : QWidget(parent)
    , m_locationsModel(locationsModel)
    , m_browseModel(browseModel)
    , m_now(std::move(now))
    , m_scansModel(scansModel)
    , m_cleanupModel(cleanupModel)
    , m_desktopActions(desktopActions)
    , m_workspace(workspace)
    , m_refresh(new CoalescedRefresh(this, [this] {
        refresh();
    }))
{
    setObjectName(QStringLiteral("projectDetail"));
    m_scroll = InspectorKit::makeScrollArea(this, QStringLiteral("projectDetailScroll"));

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);

    // The order matters: the menu connects to m_path and m_menuButton, which buildHeader()
    // creates, and refresh() writes to widgets from all the build steps, so it has to run after
    // them.
    buildHeader(stack);
    buildProjectMenu();
    buildBody(stack);
    // The scroll area takes ownership of the content here, once its layout has been filled.
    m_scroll->setWidget(m_content);

    watchModel();
    refresh();
}

void ProjectDetailView::buildHeader(QVBoxLayout *stack)
{
    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    buildTitle(header);
    buildFacts(header);
    buildActions(header);
    stack->addLayout(header);
}

void ProjectDetailView::buildTitle(QVBoxLayout *header)
{
    m_back = new LinkButton(QStringLiteral("All Projects"), m_content);
    m_back->setObjectName(QStringLiteral("inspectorBack"));
    m_back->setSymbol(QStringLiteral("chevron.left"));
    m_back->setFont(AppFont::callout());
    // Only clears the focus in the model. The content disappears when focusedProjectIDChanged
    // leads to a refresh that finds no project.
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        m_browseModel.setFocusedProjectID(std::nullopt);
    });
    header->addWidget(m_back, 0, Qt::AlignLeft);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    m_name = new ElidedLabel(Qt::ElideMiddle, m_content);
    m_name->setObjectName(QStringLiteral("inspectorName"));
    QFont nameFont = AppFont::title2();
    nameFont.setBold(true);
    m_name->setFont(nameFont);
    // With its width hint ignored, a long name is elided instead of widening the column. The
    // stretch of 1 below gives it the room the status pill leaves.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    titleRow->addWidget(m_name, 1, Qt::AlignVCenter);
    // The active status is only a starting value; refreshHeader() replaces it with the one
    // computed for the project.
    m_status = new StatusPill(ActivityStatus::active, m_locationsModel.settings().activity, m_content);
    m_status->setObjectName(QStringLiteral("inspectorStatus"));
    titleRow->addWidget(m_status, 0, Qt::AlignVCenter);
    header->addLayout(titleRow);

    m_path = new PathLabel(2, m_content);
    m_path->setObjectName(QStringLiteral("inspectorPath"));
    m_path->setFont(AppFont::callout());
    setForegroundColor(m_path, SemanticColor::secondary);
    header->addWidget(m_path);

    // The composition and the badges are both created here, and refreshEcosystems() shows one of
    // them at a time.
    m_composition = new SourceComposition(m_content);
    header->addWidget(m_composition);
    m_badges = new EcosystemBadges(m_content);
    m_badges->setObjectName(QStringLiteral("inspectorBadges"));
    header->addWidget(m_badges);
}

void ProjectDetailView::buildFacts(QVBoxLayout *header)
{
    auto *facts = new QGridLayout;
    facts->setContentsMargins(0, 4, 0, 4);
    facts->setHorizontalSpacing(20);
    facts->setVerticalSpacing(10);
    QWidget *lastChange = makeFactCell(QStringLiteral("Last file change"), m_lastChange, m_content);
    m_lastChange->setObjectName(QStringLiteral("factLastFileChange"));
    facts->addWidget(lastChange, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    m_lastGitCell = makeFactCell(QStringLiteral("Last Git activity"), m_lastGit, m_content);
    m_lastGit->setObjectName(QStringLiteral("factLastGitActivity"));
    setPlainToolTip(
        m_lastGitCell, QStringLiteral("Most recent commit, checkout, merge or pull, from the repository's reflog."));
    facts->addWidget(m_lastGitCell, 0, 1, Qt::AlignLeft | Qt::AlignTop);
    QWidget *totalSize = makeFactCell(QStringLiteral("Total size"), m_totalSize, m_content);
    m_totalSize->setObjectName(QStringLiteral("factTotalSize"));
    facts->addWidget(totalSize, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    QWidget *reclaimable = makeFactCell(QStringLiteral("Reclaimable"), m_reclaimable, m_content);
    m_reclaimable->setObjectName(QStringLiteral("factReclaimable"));
    facts->addWidget(reclaimable, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    // The empty third column takes the spare width, so the two columns of facts stay together on
    // the left.
    facts->setColumnStretch(2, 1);
    header->addLayout(facts);
}

void ProjectDetailView::buildActions(QVBoxLayout *header)
{
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    m_clean = new QPushButton(QStringLiteral("Clean Project…"), m_content);
    makeProminent(m_clean);
    m_clean->setObjectName(QStringLiteral("cleanProject"));
    m_clean->setAutoDefault(false);
    // Read after the button has its text and prominent look, so the hint accounts for both. A hint
    // of 120 by 30 would give a minimum of 136 by 34.
    m_clean->setMinimumSize(m_clean->sizeHint() + QSize(16, 4));
    // The project is looked up at the time of the click, not when the button is built, so the
    // request concerns the one shown by the last refresh.
    connect(m_clean, &QPushButton::clicked, this, [this] {
        if (m_project)
            m_cleanupModel.requestCleanupOfProject(*m_project);
    });
    actions->addWidget(m_clean, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    m_menuButton = new SymbolButton(
        QStringLiteral("ellipsis.circle"), QStringLiteral("Project actions"), SemanticColor::secondary, m_content);
    m_menuButton->setObjectName(QStringLiteral("projectMenuButton"));
    m_menuButton->setSymbolSide(18);
    actions->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    header->addLayout(actions);
}

// The menu is built once and serves whichever project is focused: the actions that need the
// project read m_project when triggered and do nothing if it is empty. Copying goes through the
// path label instead, which holds the full path set by refreshHeader().
void ProjectDetailView::buildProjectMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("projectMenu"));
    QAction *reveal = m_menu->addAction(QStringLiteral("Open Containing Folder"));
    reveal->setObjectName(QStringLiteral("projectReveal"));
    connect(reveal, &QAction::triggered, this, [this] {
        if (m_project)
            m_workspace.selectInFileManager({QString::fromStdString(m_project->path)});
    });
    QAction *terminal = m_menu->addAction(QStringLiteral("Open in Terminal"));
    terminal->setObjectName(QStringLiteral("projectTerminal"));
    connect(terminal, &QAction::triggered, this, [this] {
        if (m_project)
            m_desktopActions.openInTerminal(m_project->path);
    });
    QAction *copy = m_menu->addAction(QStringLiteral("Copy Path"));
    copy->setObjectName(QStringLiteral("projectCopyPath"));
    connect(copy, &QAction::triggered, m_path, &PathLabel::copyPath);
    m_menu->addSeparator();
    QAction *ignore = m_menu->addAction(QStringLiteral("Ignore Project"));
    ignore->setObjectName(QStringLiteral("projectIgnore"));
    connect(ignore, &QAction::triggered, this, [this] {
        if (m_project)
            m_locationsModel.ignoreProject(*m_project);
    });
    // Whether a terminal is there is asked as the menu opens: one may have been installed meanwhile.
    m_menu->setToolTipsVisible(true);
    // The tool tip explains why the entry is disabled and is reset once a terminal is available.
    // It can appear only because tool tips were turned on for this menu, which Qt leaves off by
    // default.
    connect(m_menu, &QMenu::aboutToShow, this, [this, terminal] {
        const bool available = m_desktopActions.canOpenTerminal();
        terminal->setEnabled(available);
        terminal->setToolTip(available ? QString() : DesktopActions::noTerminalHelp());
    });
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        // Opens the menu with its corner at the button's bottom left. popup() returns at once,
        // unlike exec(), so the click handler does not wait for a choice.
        m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
}

// Stacks the unsupported message, the list header with its cards, and the message for an empty
// list; refreshBody() decides which of the three is visible. The card layout starts empty and is
// filled there too. The trailing stretch keeps everything at the top when the content is shorter
// than the view.
void ProjectDetailView::buildBody(QVBoxLayout *stack)
{
    auto *divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    setForegroundColor(divider, SemanticColor::tertiary);
    stack->addWidget(divider);

    m_unsupported = InspectorKit::makeLabel(QString(), font(), SemanticColor::secondary, m_content);
    m_unsupported->setObjectName(QStringLiteral("inspectorUnsupported"));
    m_unsupported->setWordWrap(true);
    stack->addWidget(m_unsupported);

    m_listHeader = new QWidget(m_content);
    auto *listHeader = new QHBoxLayout(m_listHeader);
    listHeader->setContentsMargins(0, 0, 0, 0);
    listHeader->addWidget(
        InspectorKit::makeLabel(
            QStringLiteral("Will be moved to the Trash"), AppFont::headline(), SemanticColor::primary, m_listHeader),
        0,
        Qt::AlignVCenter);
    listHeader->addStretch(1);
    m_selectAll = new LinkButton(QStringLiteral("Select All"), m_listHeader);
    m_selectAll->setObjectName(QStringLiteral("inspectorSelectAll"));
    // The same call serves both captions of this button: the model toggles the project's
    // selection, and refreshBody() then sets the text from the resulting check state.
    connect(m_selectAll, &QAbstractButton::clicked, this, [this] {
        if (m_project)
            m_browseModel.toggleProjectSelection(*m_project);
    });
    listHeader->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    stack->addWidget(m_listHeader);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(16);
    stack->addLayout(m_rowsLayout);

    m_nothing =
        InspectorKit::makeLabel(QStringLiteral("Nothing to clean in this project with the enabled cleanup rules."),
            font(),
            SemanticColor::secondary,
            m_content);
    m_nothing->setObjectName(QStringLiteral("inspectorNothing"));
    m_nothing->setWordWrap(true);
    stack->addWidget(m_nothing);
    stack->addStretch(1);
}

// Lists the signals behind everything refresh() reads. Settings affect the enabled categories, the
// activity status and the minor ecosystem threshold; the selection affects the back link and the
// select-all link; the scan and cleanup states decide whether the clean button is enabled. A new
// model value read in refresh() needs its signal added here, or the view goes stale.
void ProjectDetailView::watchModel()
{
    m_refresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::focusedProjectIDChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_browseModel, &BrowseModel::selectedArtifactsChanged);
    m_refresh->watch(&m_scansModel, &ScansModel::scanStateChanged);
    m_refresh->watch(&m_cleanupModel, &CleanupModel::isCleaningChanged);
}

// Schedules a refresh before flushing, so the update does not depend on a watched signal having
// asked for one.
void ProjectDetailView::refreshNow()
{
    m_refresh->schedule();
    m_refresh->flush();
}

void ProjectDetailView::showEvent(QShowEvent *event)
{
    // Flushed before the base class handles the event, so pending changes are in the widgets when
    // the view appears.
    m_refresh->flush();
    QWidget::showEvent(event);
}

// Gives the project's artifacts in the enabled categories, in the order sortByReclaimable() sets.
// The sort works on a local copy, so the project keeps its own order. The result decides both
// whether cleaning is possible and which cards are listed.
std::vector<Artifact> ProjectDetailView::eligibleArtifacts(
    const Project &project, const std::set<RuleCategory> &enabled)
{
    std::vector<Artifact> artifacts = project.artifactsIn(enabled);
    sortByReclaimable(artifacts);
    return artifacts;
}

// Joins the stack names by the rules of the default locale, so in English two names come out with
// "and" between them. Called only for a project that has nothing but unsupported stacks.
QString ProjectDetailView::unsupportedText(const Project &project)
{
    QStringList stacks;
    for (UnsupportedStack stack : project.unsupportedStacks)
        stacks << qString(displayName(stack));
    return QStringLiteral("Quarnel has no cleanup rules for ") + QLocale().createSeparatedList(stacks)
        + QStringLiteral(" projects yet.");
}

void ProjectDetailView::refresh()
{
    // The path is copied before m_project is overwritten, since the comparison below needs the old
    // value. With no project before, it is empty and differs from any path, so a project that is
    // closed and opened again also starts at the top.
    const std::optional<std::string> shownPath = m_project ? std::optional(m_project->path) : std::nullopt;
    m_project = m_browseModel.focusedProject();
    // Another project opens at its top; a refresh of the same one keeps where the user scrolled to.
    if (m_project && m_project->path != shownPath)
        m_scroll->verticalScrollBar()->setValue(0);
    // Without a project the content is hidden and the rest is skipped. The widgets and cards keep
    // their old values until a project is focused again, when they are updated in this same call.
    m_content->setVisible(m_project.has_value());
    if (!m_project)
        return;
    const Project &project = *m_project;
    // Computed once and shared by the clean button and the body, so the button cannot offer a
    // cleanup while the list is empty.
    const std::vector<Artifact> eligible = eligibleArtifacts(project, m_locationsModel.settings().enabledCategories());
    refreshHeader(project);
    refreshEcosystems(project);
    refreshFacts(project);
    refreshCleanButton(project, !eligible.empty());
    refreshBody(project, eligible);
}

void ProjectDetailView::refreshHeader(const Project &project)
{
    // Counts checked items of any project, not just this one, because the text names what the user
    // returns to: the summary of the selection if something is checked, otherwise the overview.
    const bool anyChecked = !m_browseModel.selectedArtifacts().empty();
    m_back->setText(anyChecked ? QStringLiteral("Selected Items") : QStringLiteral("All Projects"));
    m_back->setAccessibleName(m_back->text());
    const QString escape = QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText);
    setPlainToolTip(m_back,
        (anyChecked ? QStringLiteral("Show the summary of the checked items (")
                    : QStringLiteral("Show the overview of all projects ("))
            + escape + QLatin1Char(')'));

    m_name->setText(QString::fromStdString(project.name()));
    const ActivitySettings &activity = m_locationsModel.settings().activity;
    const ActivityStatus status = project.activityStatus(activity, m_now());
    m_status->setStatus(status, activity);

    // The label draws the form shortened with a tilde, while copying gives the full path.
    m_path->setPath(
        QString::fromStdString(PathUtil::abbreviatingWithTilde(project.path)), QString::fromStdString(project.path));
}

void ProjectDetailView::refreshEcosystems(const Project &project)
{
    const std::optional<std::vector<std::pair<Ecosystem, double>>> shares = project.ecosystemShares();
    // A composition needs at least two ecosystems to compare. With one share, or when no shares
    // are known, the badges are shown instead.
    const bool composition = shares && shares->size() >= 2;
    m_composition->setVisible(composition);
    m_badges->setVisible(!composition);
    if (composition) {
        // The setting is a percentage and the project expects a fraction: 5 becomes 0.05.
        // Converting to double first avoids an integer division, which would turn every value
        // below 100 into 0.
        const std::vector<Ecosystem> minorList =
            project.minorEcosystems(static_cast<double>(m_locationsModel.settings().minorEcosystemPercent) / 100);
        m_composition->setProject(project, *shares, std::set<Ecosystem>(minorList.begin(), minorList.end()));
        return;
    }

    // A threshold of 0 folds no ecosystem away.
    m_badges->setProject(project, 0);
}

void ProjectDetailView::refreshFacts(const Project &project)
{
    // The time is read once, so both relative dates are measured from the same moment.
    const Date now = m_now();
    const QString dash = QStringLiteral("—");
    setPlainLabelText(m_lastChange, project.lastModified ? DateText::relativeDate(*project.lastModified, now) : dash);
    // A folder that is not a repository is told apart from a repository without recorded activity,
    // which gets the dash.
    if (!project.isGitRepository)
        setPlainLabelText(m_lastGit, QStringLiteral("Not a repository"));
    else
        setPlainLabelText(
            m_lastGit, project.lastGitActivity ? DateText::relativeDate(*project.lastGitActivity, now) : dash);
    setPlainLabelText(m_totalSize, InspectorKit::bytesText(project.totalBytes()));
    // Counts only the enabled categories, so this figure can change with the settings while the
    // total size stays the same.
    setPlainLabelText(m_reclaimable,
        InspectorKit::bytesText(project.reclaimableBytes(m_locationsModel.settings().enabledCategories())));
}

void ProjectDetailView::refreshCleanButton(const Project &, bool hasEligible)
{
    const bool idle = m_scansModel.scanState().isIdle();
    const bool cleaning = m_cleanupModel.isCleaning();
    // Cleaning needs something eligible, no scan under way and no other cleanup running. The tool
    // tip below names the scan first when a scan and a cleanup are both going on.
    m_clean->setEnabled(hasEligible && idle && !cleaning);
    QString help;
    if (!idle)
        help = QStringLiteral("Available when the scan finishes");
    else if (cleaning)
        help = QStringLiteral("A cleanup is in progress");
    else
        help = QStringLiteral(
            "Move every regenerable artifact of this project to the Trash. Source code, .git, lockfiles and config "
            "stay.");
    setPlainToolTip(m_clean, help);
}

void ProjectDetailView::refreshBody(const Project &project, const std::vector<Artifact> &eligible)
{
    // Exactly one of the three states holds: unsupported, a list, or nothing to clean. Unsupported
    // wins even if there are eligible artifacts, and list is then false, so any cards left from
    // before are removed below.
    const bool unsupported = project.isUnsupportedOnly();
    const bool list = !unsupported && !eligible.empty();
    m_unsupported->setVisible(unsupported);
    if (unsupported)
        setPlainLabelText(m_unsupported, unsupportedText(project));
    m_listHeader->setVisible(list);
    m_nothing->setVisible(!unsupported && !list);
    m_selectAll->setText(m_browseModel.checkState(project) == BrowseModel::CheckState::all
            ? QStringLiteral("Deselect All")
            : QStringLiteral("Select All"));
    m_selectAll->setAccessibleName(m_selectAll->text());

    // Cards are kept by artifact path: a new size or selection updates them where they are.
    std::vector<ArtifactRow *> rows;
    // Starts with all current cards and loses each one that is reused, so what remains has no
    // artifact any more. With cards A, B, C and artifacts C, A, D, the new order is C, A and a new
    // card D, and B is left over.
    std::vector<ArtifactRow *> spare = m_rows;
    if (list) {
        for (const Artifact &artifact : eligible) {
            const auto found = std::ranges::find_if(spare, [&](ArtifactRow *row) {
                return row->artifactPath() == artifact.path;
            });
            ArtifactRow *row = nullptr;
            if (found != spare.end()) {
                row = *found;
                spare.erase(found);
            } else {
                row = new ArtifactRow(m_browseModel, m_scansModel, m_workspace, m_content);
            }
            // Reused cards are set again as well, because their size or selection may have changed
            // under the same path.
            row->setArtifact(project, artifact);
            rows.push_back(row);
        }
    }
    // Hidden at once, because deleteLater() leaves the widget alive until control returns to the
    // event loop. The delay also matters if the refresh was set off from within the card's own
    // signal, where deleting it directly would destroy an object still in use.
    for (ArtifactRow *row : spare) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Compares the card pointers in order, so the layout is touched only when a card was added,
    // removed or moved. If just the sizes changed, the cards stay where they are. Otherwise all of
    // them are taken out and added again, as that is the simplest way to get the new order.
    if (rows != m_rows) {
        for (ArtifactRow *row : rows)
            m_rowsLayout->removeWidget(row);
        for (ArtifactRow *row : rows) {
            m_rowsLayout->addWidget(row);
            row->show();
        }
        // Tab order follows the shown order.
        QWidget *previous = m_selectAll;
        // Each check box is chained to the one before it, starting from the select-all link. A
        // card without a check box is passed over, and the chain continues from the last one
        // found.
        for (ArtifactRow *row : rows) {
            QWidget *check = row->findChild<QWidget *>(QStringLiteral("artifactCheck"));
            if (check) {
                setTabOrder(previous, check);
                previous = check;
            }
        }
    }
    // Stored last, since the comparison above needs the previous list. The cards handed to
    // deleteLater() are dropped from m_rows here, so the next refresh cannot pick them up again.
    m_rows = std::move(rows);
}

} // namespace quarnel
