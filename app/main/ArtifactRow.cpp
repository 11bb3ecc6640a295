/*
 * Shows one artifact as a card whose widgets are all built once and then refilled. setArtifact()
 * keeps its own copy of the artifact, and the handlers and refresh methods read that copy, so a
 * card can be given another artifact without being wired again. Two parts also change between
 * calls: the checkbox follows the browse model's selection, and the size area follows the scan
 * state. Both refreshes do nothing until a first artifact has been set. The card's background is
 * painted by hand from the current palette.
 */
#include "app/main/ArtifactRow.h"

#include "app/model/BrowseModel.h"
#include "app/model/ScansModel.h"
#include "app/model/Workspace.h"
#include "app/ui/AppFont.h"
#include "app/ui/ArtifactTag.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/Spinner.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

QLabel *makeWrappingLabel(const QFont &font, const DynamicColor &color, QWidget *parent)
{
    QLabel *label = makePlainLabel(QString(), parent);
    label->setFont(font);
    label->setWordWrap(true);
    setForegroundColor(label, color);
    return label;
}

QFont pathFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Takes the size of the body font, which has to be set in pixels: pixelSize() gives -1 for a
    // font sized in points.
    font.setPixelSize(AppFont::body().pixelSize());
    font.setWeight(QFont::Medium);
    return font;
}

constexpr double cardRadius = 8;

} // namespace

void sortByReclaimable(std::vector<Artifact> &artifacts)
{
    // The comparison must stay strict: with `>=`, two equal sizes would each come before the
    // other, which a sort does not allow.
    std::ranges::stable_sort(artifacts, [](const Artifact &a, const Artifact &b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
}

ArtifactRow::ArtifactRow(BrowseModel &browseModel, ScansModel &scansModel, Workspace &workspace, QWidget *parent)
    : QFrame(parent)
    , m_browseModel(browseModel)
    , m_scansModel(scansModel)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("artifactRow"));
    // The height hint is also the maximum, so spare room in the inspector does not stretch the
    // card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    m_check = new QCheckBox(this);
    m_check->setObjectName(QStringLiteral("artifactCheck"));
    // Listens to clicked rather than toggled: clicked comes from the user, while the setChecked()
    // in updateCheck() emits only toggled. Showing the model's selection therefore never writes
    // back to the model.
    connect(m_check, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_hasArtifact)
            m_browseModel.setArtifactSelected(m_artifact.path, checked);
    });
    row->addWidget(m_check, 0, Qt::AlignTop);

    auto *details = new QVBoxLayout;
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(4);
    row->addLayout(details, 1);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    m_path = new ElidedLabel(Qt::ElideMiddle, this);
    m_path->setObjectName(QStringLiteral("artifactPath"));
    m_path->setFont(pathFont());
    // The path's own width is ignored, so a long path is elided in the middle instead of widening
    // the card; it takes the room that the size or the spinner leaves.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Monospaced underscores sit below the font's descent: room for them, or "node_modules" reads "node modules".
    m_path->setContentsMargins(0, 0, 0, 2);
    top->addWidget(m_path, 1);
    m_size = makePlainLabel(QString(), this);
    m_size->setObjectName(QStringLiteral("artifactSize"));
    QFont sizeFont = font();
    sizeFont.setWeight(QFont::DemiBold);
    m_size->setFont(sizeFont);
    m_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(m_size);
    m_spinner = new Spinner(ControlSize::mini, this);
    m_spinner->setObjectName(QStringLiteral("artifactSpinner"));
    m_spinner->setAccessibleName(QStringLiteral("Measuring"));
    top->addWidget(m_spinner);
    details->addLayout(top);

    m_tags = new QWidget(this);
    m_tags->setObjectName(QStringLiteral("artifactTags"));
    auto *tags = new FlowLayout(6, m_tags);
    tags->setContentsMargins(0, 0, 0, 0);
    // Only rules that need a reinstall carry a confidence tag here.
    m_confidenceTag = ArtifactTag::confidence(Confidence::regenerableHeavy, m_tags);
    tags->addWidget(m_confidenceTag);
    m_trackedTag = ArtifactTag::gitTracked(m_tags);
    tags->addWidget(m_trackedTag);
    details->addWidget(m_tags);

    m_reason = makeWrappingLabel(AppFont::callout(), SemanticColor::primary, this);
    m_reason->setObjectName(QStringLiteral("artifactReason"));
    details->addWidget(m_reason);
    m_recovery = makeWrappingLabel(AppFont::callout(), SemanticColor::secondary, this);
    m_recovery->setObjectName(QStringLiteral("artifactRecovery"));
    // The recovery text is rendered as Markdown, which can contain links; with this and no text
    // interaction, a link in it cannot be followed from the card.
    m_recovery->setOpenExternalLinks(false);
    m_recovery->setTextInteractionFlags(Qt::NoTextInteraction);
    details->addWidget(m_recovery);
    m_trackedWarning = makeWrappingLabel(AppFont::caption(), SemanticColor::orange, this);
    m_trackedWarning->setObjectName(QStringLiteral("artifactTrackedWarning"));
    details->addWidget(m_trackedWarning);
    m_sharedWarning = makeWrappingLabel(AppFont::caption(), SemanticColor::orange, this);
    m_sharedWarning->setObjectName(QStringLiteral("artifactSharedWarning"));
    details->addWidget(m_sharedWarning);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("artifactMenu"));
    QAction *reveal = m_menu->addAction(QStringLiteral("Open Containing Folder"));
    reveal->setObjectName(QStringLiteral("artifactReveal"));
    // Reads the path when the action is triggered, so the menu acts on the artifact the card shows
    // at that time.
    connect(reveal, &QAction::triggered, this, [this] {
        m_workspace.selectInFileManager({QString::fromStdString(m_artifact.path)});
    });
    QAction *copy = m_menu->addAction(QStringLiteral("Copy Path"));
    copy->setObjectName(QStringLiteral("artifactCopyPath"));
    connect(copy, &QAction::triggered, this, [this] {
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(m_artifact.path));
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // The request carries a position within the card, while popup() wants a screen position.
        // popup() returns at once and does not wait for a choice.
        m_menu->popup(mapToGlobal(position));
    });

    // The model's signal refreshes the checkbox for changes made elsewhere too, not just for
    // clicks on this card.
    connect(&m_browseModel, &BrowseModel::selectedArtifactsChanged, this, &ArtifactRow::updateCheck);
    connect(&m_scansModel, &ScansModel::scanStateChanged, this, &ArtifactRow::updateSize);
}

void ArtifactRow::setArtifact(const Project &project, const Artifact &artifact)
{
    // Must be compared before the copy below overwrites the old artifact. The flag keeps the empty
    // initial artifact from counting as a match.
    const bool sameArtifact = m_hasArtifact && artifact == m_artifact;
    m_artifact = artifact;
    m_hasArtifact = true;
    // These two run even for an equal artifact, because the selection and the scan state live in
    // the models and may have changed while the artifact did not.
    updateCheck();
    updateSize();
    if (sameArtifact)
        return;

    const QString relative = QString::fromStdString(PathUtil::relativePath(artifact.path, project.path));
    m_path->setText(relative);
    m_check->setAccessibleName(relative);

    // An artifact may have no rule; the card then shows neither a confidence tag nor a reason or
    // recovery text.
    const CleanupRule *rule = artifact.rule();
    const bool heavy = rule && rule->confidence == Confidence::regenerableHeavy;
    const bool tracked = artifact.hasTrackedFiles();
    m_confidenceTag->setVisible(heavy);
    m_trackedTag->setVisible(tracked);
    // The container is hidden when both tags are, so the layout keeps no empty line for it.
    m_tags->setVisible(heavy || tracked);

    m_reason->setVisible(rule != nullptr);
    m_recovery->setVisible(rule != nullptr);
    if (rule) {
        setPlainLabelText(m_reason, QString::fromStdString(rule->reason));
        // The catalog's own constant text, never data: it may carry Markdown.
        m_recovery->setTextFormat(Qt::MarkdownText);
        m_recovery->setText(QString::fromStdString(rule->recovery));
    }

    m_trackedWarning->setVisible(tracked);
    // The optional count is dereferenced only in this branch, which relies on hasTrackedFiles()
    // being true only when a count is present.
    if (tracked) {
        m_trackedWarning->setTextFormat(Qt::RichText);
        m_trackedWarning->setText(trackedFilesHtml(*artifact.trackedFiles));
    }
    // An artifact without a size has no known shared bytes, so the warning stays hidden until
    // setArtifact() brings a sized one.
    const bool shared = artifact.size && artifact.size->sharedBytes > 0;
    m_sharedWarning->setVisible(shared);
    if (shared)
        setPlainLabelText(m_sharedWarning, sharedBytesText(artifact.size->sharedBytes));
}

// Only a count of exactly 1 takes the singular sentence, since noun, verb and pronoun all change
// with it: 3 gives "3 files are committed" and "shows them", and 0 would read as a plural as well.
QString ArtifactRow::trackedFilesHtml(std::int64_t trackedFiles)
{
    const QString count = QString::number(trackedFiles);
    if (trackedFiles == 1) {
        return markdownKeyHtml(
            u"%@ file is committed to Git. Cleaning shows it as deleted in `git status` until regenerated.", {count});
    }
    return markdownKeyHtml(
        u"%@ files are committed to Git. Cleaning shows them as deleted in `git status` until regenerated.", {count});
}

QString ArtifactRow::sharedBytesText(std::int64_t sharedBytes)
{
    return QString::fromStdString(ByteFormat::string(sharedBytes))
        + QStringLiteral(" is shared with files elsewhere (e.g. a package store) and won't be freed.");
}

void ArtifactRow::updateCheck()
{
    // Selection is looked up by path, the same key the click handler passes to the model.
    if (m_hasArtifact)
        m_check->setChecked(m_browseModel.selectedArtifacts().contains(m_artifact.path));
}

// Chooses between three states: a known size shows its text, an unknown size during a scan shows
// the spinner, and an unknown size otherwise shows a dash. A scan state change alone cannot bring
// in a size, because the card holds a copy of the artifact; the new figure arrives through
// setArtifact().
void ArtifactRow::updateSize()
{
    if (!m_hasArtifact)
        return;
    if (m_artifact.size) {
        setPlainLabelText(m_size, QString::fromStdString(ByteFormat::string(m_artifact.size->reclaimableBytes)));
        m_size->setVisible(true);
        m_spinner->setVisible(false);
    } else {
        // Only a running scan can still size it; otherwise the size is simply not known.
        const bool scanning = m_scansModel.scanState().isScanning();
        m_spinner->setVisible(scanning);
        m_size->setVisible(!scanning);
        setPlainLabelText(m_size, QStringLiteral("—"));
    }
}

void ArtifactRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is resolved against the palette at each paint, so nothing has to be cached or
    // refreshed when the theme changes; changeEvent() only asks for a repaint.
    painter.setBrush(DynamicColor(SemanticColor::quaternaryFill).withOpacity(0.4).resolved(palette()));
    painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
}

void ArtifactRow::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

} // namespace quarnel
