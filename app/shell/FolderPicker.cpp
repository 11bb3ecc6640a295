#include "app/shell/FolderPicker.h"

#include "app/model/HandOver.h"
#include "app/model/LocationChecks.h"
#include "app/model/LocationsModel.h"
#include "app/model/QtText.h"
#include "app/shell/FolderRow.h"
#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/FolderChooser.h"
#include "app/ui/ProminentButton.h"
#include "app/ui/RefusedLocations.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"
#include "core/base/DetachedThreads.h"
#include "core/base/DirectoryReader.h"
#include "core/base/Environment.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/scan/LocationPolicy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace quarnel
{

namespace
{

QColor separatorColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.14f);
    return color;
}

// A one-pixel line across the card.
class FolderDivider : public QWidget
{
public:
    FolderDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), separatorColor(palette()));
    }
};

// The rounded card that holds the folder rows: a surface a little lighter than the window, with a hairline edge.
class FolderCard : public QWidget
{
public:
    FolderCard() { setObjectName(QStringLiteral("folderCard")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(frame, 8, 8);
        const QPalette &colors = palette();
        const QColor window = colors.color(QPalette::Window);
        QColor surface = isDarkAppearance(colors) ? window.lighter(118) : colors.color(QPalette::Base);
        painter.fillPath(shape, surface);
        painter.setPen(QPen(separatorColor(colors), 1));
        painter.drawPath(shape);
    }
};

// "Add Other Folder…": a row-wide plain button whose label sits at the leading edge, in the accent colour.
class AddFolderButton : public QAbstractButton
{
public:
    AddFolderButton()
    {
        setObjectName(QStringLiteral("addFolderButton"));
        setText(QStringLiteral("Add Other Folder…"));
        setAccessibleName(text());
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text()) + 24 + 22, 36); }

protected:
    // The ring shows where the keyboard went, not where a click or the window's first focus put it.
    void focusInEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &colors = palette();
        if (isDown() || underMouse()) {
            QColor wash = colors.color(QPalette::WindowText);
            wash.setAlphaF(isDown() ? 0.10f : 0.05f);
            QPainterPath shape;
            // Only the card's bottom corners are round; the button is its last row.
            shape.addRoundedRect(QRectF(rect()).adjusted(1, 0, -1, -1), 7, 7);
            shape.addRect(QRectF(1, 0, width() - 2, height() / 2.0));
            painter.fillPath(shape.simplified(), wash);
        }
        const QColor accent = linkColor(colors, colors.color(QPalette::Window));
        const bool showFocus = hasFocus() && m_keyboardFocus;
        const int symbolSide = 14;
        Symbols::paint(painter,
            QRectF(12, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
            QStringLiteral("plus"),
            isEnabled() ? accent : semanticColor(SemanticColor::tertiary, colors));
        painter.setPen(accent);
        painter.drawText(QRect(12 + symbolSide + 8, 0, width() - 12 - symbolSide - 8 - 12, height()),
            Qt::AlignVCenter | Qt::AlignLeading,
            text());
        if (showFocus) {
            QColor ring = accent;
            ring.setAlphaF(0.6f);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
        }
    }

private:
    bool m_keyboardFocus = false;
};

} // namespace

const std::vector<std::string> &FolderPicker::usualFolderNames()
{
    static const std::vector<std::string> names = {"Projects", "Developer", "Code", "Repos", "src", "dev", "work"};
    return names;
}

/// What the examining threads share with the picker: the picker while it lives. A thread posts under the lock, so
/// the picker cannot go away in between.
struct FolderPicker::Shared {
    std::mutex mutex;
    FolderPicker *owner = nullptr;
};

FolderPicker::~FolderPicker()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
}

FolderPicker::FolderPicker(LocationsModel &locationsModel, FolderChooser &chooser, QWidget *parent)
    : QWidget(parent)
    , m_shared(std::make_shared<Shared>())
    , m_locationsModel(locationsModel)
    , m_chooser(chooser)
    , m_cardLayout(new QVBoxLayout)
    , m_emptyNotice(new QWidget)
    , m_addButton(new AddFolderButton)
    , m_scanButton(new QPushButton(scanTitle(0)))
{
    setObjectName(QStringLiteral("folderPicker"));
    m_shared->owner = this;

    QLabel *title = buildTitle();
    QLabel *intro = buildIntro();
    QWidget *card = buildCard();
    QVBoxLayout *notes = buildPromises();
    QHBoxLayout *bottom = buildScanRow();

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("folderPickerColumn"));
    column->setMaximumWidth(560 - 88);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(title);
    columnLayout->addSpacing(6);
    columnLayout->addWidget(intro);
    columnLayout->addSpacing(20);
    columnLayout->addWidget(card);
    columnLayout->addSpacing(28);
    columnLayout->addLayout(notes);
    columnLayout->addSpacing(24);
    columnLayout->addStretch(1);
    columnLayout->addLayout(bottom);

    auto *outer = new QHBoxLayout(this);
    // 32 at the top rather than 60: the window's title bar stays above the view here instead of lying over it.
    outer->setContentsMargins(44, 32, 44, 32);
    outer->setSpacing(0);
    outer->addStretch(0);
    outer->addWidget(column, 1);
    outer->addStretch(0);

    updateScanButton();
}

QLabel *FolderPicker::buildTitle()
{
    auto *title = makePlainLabel(QStringLiteral("Where do you keep your projects?"));
    title->setObjectName(QStringLiteral("folderPickerTitle"));
    QFont titleFont = AppFont::title2();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setWordWrap(true);
    return title;
}

QLabel *FolderPicker::buildIntro()
{
    auto *intro = makePlainLabel(
        QStringLiteral("Quarnel looks inside these folders for projects and the build output they leave behind."));
    intro->setObjectName(QStringLiteral("folderPickerIntro"));
    intro->setFont(AppFont::body());
    intro->setWordWrap(true);
    setForegroundColor(intro, SemanticColor::secondary);
    return intro;
}

QWidget *FolderPicker::buildCard()
{
    // The card: the notice when nothing was found, a row per folder, the add button.
    auto *card = new FolderCard;
    auto *cardOuter = new QVBoxLayout(card);
    cardOuter->setContentsMargins(0, 0, 0, 0);
    cardOuter->setSpacing(0);
    {
        auto *noticeLayout = new QVBoxLayout(m_emptyNotice);
        noticeLayout->setContentsMargins(0, 0, 0, 0);
        noticeLayout->setSpacing(0);
        auto *notice = makePlainLabel(
            QStringLiteral("No usual project folders were found in your home folder. Add the folders you use."));
        notice->setObjectName(QStringLiteral("noUsualFoldersNotice"));
        notice->setWordWrap(true);
        notice->setContentsMargins(12, 12, 12, 12);
        setForegroundColor(notice, SemanticColor::secondary);
        noticeLayout->addWidget(notice);
        noticeLayout->addWidget(new FolderDivider);
    }
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(0);
    cardOuter->addWidget(m_emptyNotice);
    // Until the home folder has been looked at: not "none found" while the folders are being examined.
    m_emptyNotice->setVisible(false);
    cardOuter->addLayout(m_cardLayout);
    cardOuter->addWidget(m_addButton);
    connect(m_addButton, &QAbstractButton::clicked, this, &FolderPicker::chooseFolders);
    return card;
}

QVBoxLayout *FolderPicker::buildPromises()
{
    // The three promises.
    auto *notes = new QVBoxLayout;
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(12);
    const std::pair<const char *, const char *> promises[] = {
        {"arrow.triangle.2.circlepath", "Only removes dependencies and build output that tools can recreate."},
        {"trash", "Everything goes to the Trash, and Cleanup History can put it back."},
        {"hand.raised", "You review every folder before cleaning."},
    };
    for (const auto &[symbol, text] : promises) {
        auto *note = new SymbolLabel(QString::fromLatin1(symbol), SemanticColor::accent);
        note->setObjectName(QStringLiteral("safetyNote"));
        note->setFont(AppFont::callout());
        note->setText(QString::fromUtf8(text));
        note->setSpacing(10);
        note->setTextColor(SemanticColor::primary);
        notes->addWidget(note);
    }
    return notes;
}

QHBoxLayout *FolderPicker::buildScanRow()
{
    m_scanButton->setObjectName(QStringLiteral("scanButton"));
    m_scanButton->setDefault(true);
    m_scanButton->setMinimumHeight(32);
    m_scanButton->setMinimumWidth(120);
    makeProminent(m_scanButton);
    connect(m_scanButton, &QPushButton::clicked, this, &FolderPicker::scan);
    // Return presses the focused button (Add Other Folder…, say); with no button focused it scans, from anywhere in
    // the window, while Scan can be pressed.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // A check box is not pressed by Return: it checks with Space, and Return goes on to Scan.
            auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            if (focused && !focused->isCheckable() && focused != m_scanButton && isAncestorOf(focused)) {
                if (focused->isEnabled())
                    focused->click();
                return;
            }
            if (m_scanButton->isEnabled())
                m_scanButton->click();
        });
    }
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    bottom->addWidget(m_scanButton);
    return bottom;
}

std::vector<std::string> FolderPicker::usualFolderSpellings(const std::string &home)
{
    const auto sameLetters = [](std::string_view a, std::string_view b) {
        return std::ranges::equal(a, b, [](char x, char y) {
            const auto lower = [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            };
            return lower(x) == lower(y);
        });
    };
    // The names as the home folder spells them ("projects", "CODE"); the usual spelling alone when it can't be read.
    const std::optional<std::vector<std::string>> entries = DirectoryReader::entryNames(home);

    std::vector<std::string> paths;
    for (const std::string &name : usualFolderNames()) {
        std::vector<std::string> spellings;
        if (entries) {
            for (const std::string &entry : *entries) {
                if (sameLetters(entry, name))
                    spellings.push_back(entry);
            }
            std::ranges::sort(spellings);
        } else {
            spellings.push_back(name);
        }
        for (const std::string &spelling : spellings)
            paths.push_back(PathUtil::join(home, spelling));
    }
    return paths;
}

std::vector<std::string> FolderPicker::realFolders(
    const std::vector<std::string> &paths, const std::vector<std::optional<FileStat>> &statuses)
{
    std::vector<std::string> found;
    std::set<std::pair<std::int64_t, std::uint64_t>> offered; // device and inode
    for (std::size_t i = 0; i < paths.size() && i < statuses.size(); ++i) {
        // lstat: a link to a folder is the link, and is not offered.
        const std::optional<FileStat> &status = statuses[i];
        if (status && status->kind == FileKind::directory
            && offered.emplace(status->fileID.device, status->fileID.inode).second)
            found.push_back(paths[i]);
    }
    return found;
}

std::vector<std::string> FolderPicker::usualFolders(const std::string &home)
{
    const std::vector<std::string> paths = usualFolderSpellings(home);
    std::vector<std::optional<FileStat>> statuses;
    for (const std::string &path : paths)
        statuses.push_back(FileStat::lstat(path));
    return realFolders(paths, statuses);
}

FolderPicker::Examined FolderPicker::examine(const std::string &path, const std::string &home)
{
    Examined examined;
    examined.status = FileStat::lstat(path);
    examined.refused = LocationPolicy::refusal(path, home).has_value();
    examined.subfolders = examined.refused ? 0 : subfolderCount(path);
    return examined;
}

int FolderPicker::subfolderCount(const std::string &path)
{
    const DirectoryReader::Listing listing = DirectoryReader::read(path);
    return static_cast<int>(std::ranges::count_if(listing.children, [](const DirectoryReader::Listing::Child &child) {
        return child.kind == FileKind::directory && !child.name.starts_with('.');
    }));
}

QString FolderPicker::scanTitle(std::size_t checked)
{
    if (checked == 0)
        return QStringLiteral("Scan");
    if (checked == 1)
        return QStringLiteral("Scan 1 Folder");
    return QStringLiteral("Scan %1 Folders").arg(checked);
}

void FolderPicker::loadCandidates()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // The keyboard starts on the first folder once the rows come, rather than on the add button that was the only
    // control before them: Return then scans, and Tab goes down the list.
    m_focusFirstRow = true;
    examineInBackground({}, true);
}

void FolderPicker::add(const std::vector<std::string> &paths)
{
    examineInBackground(paths, false);
}

void FolderPicker::examineInBackground(std::vector<std::string> paths, bool usual)
{
    // Read here: the examining thread never reads the environment.
    const std::string home = Environment::homeDirectory();
    // Off the GUI thread: a folder on a share whose server went away may never answer. Each folder has `examineBound`
    // to answer; one that does not is left out.
    const auto examineAll = [home, usual](std::vector<std::string> given) {
        if (usual) {
            std::vector<std::string> spellings = usualFolderSpellings(home);
            const std::vector<std::optional<Examined>> answers = DetachedThreads::callEachWithin<Examined>(
                spellings.size(),
                [spellings, home](std::size_t index) {
                    return examine(spellings[index], home);
                },
                examineBound);
            std::vector<std::optional<FileStat>> statuses;
            for (const std::optional<Examined> &answer : answers)
                statuses.push_back(answer ? answer->status : std::nullopt);
            const std::vector<std::string> folders = realFolders(spellings, statuses);
            std::vector<std::pair<std::string, std::optional<Examined>>> found;
            for (std::size_t i = 0; i < spellings.size(); ++i) {
                if (std::ranges::find(folders, spellings[i]) != folders.end())
                    found.emplace_back(spellings[i], answers[i]);
            }
            return found;
        }
        const std::vector<std::optional<Examined>> answers = DetachedThreads::callEachWithin<Examined>(
            given.size(),
            [given, home](std::size_t index) {
                return examine(given[index], home);
            },
            examineBound);
        std::vector<std::pair<std::string, std::optional<Examined>>> found;
        for (std::size_t i = 0; i < given.size(); ++i)
            found.emplace_back(given[i], answers[i]);
        return found;
    };
    if (m_locationsModel.locationChecks().mode() == LocationChecks::Mode::callingThread) {
        // As the model's checks: all on this thread, for tests that look at once.
        std::vector<std::pair<std::string, std::optional<Examined>>> found;
        const std::vector<std::string> listed = usual ? usualFolders(home) : paths;
        for (const std::string &path : listed)
            found.emplace_back(path, examine(path, home));
        offer(found);
        return;
    }
    try {
        std::thread([shared = m_shared, examineAll, paths = std::move(paths)]() mutable {
            const DetachedThreads::Running running;
            std::vector<std::pair<std::string, std::optional<Examined>>> found;
            try {
                found = examineAll(std::move(paths));
            } catch (...) {
                return; // nothing offered
            }
            const std::lock_guard lock(shared->mutex);
            if (shared->owner) {
                handOver(shared->owner, [owner = shared->owner, found = std::move(found)] {
                    owner->offer(found);
                });
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: nothing is offered; "Add Other Folder…" tries again.
    }
}

void FolderPicker::offer(const std::vector<std::pair<std::string, std::optional<Examined>>> &found)
{
    m_refusedLocations.clear();
    for (const auto &[path, examined] : found) {
        if (examined && examined->refused)
            m_refusedLocations.push_back(path);
    }
    for (const auto &[path, examined] : found) {
        if (!examined || examined->refused)
            continue; // not answering in time, or refused
        const bool listed = std::ranges::any_of(m_candidates, [&path](const Candidate &candidate) {
            return candidate.path == path;
        });
        if (listed)
            continue;
        Candidate candidate{path, examined->subfolders};
        m_candidates.push_back(candidate);
        m_selected.insert(path);
        appendRow(candidate);
    }
    m_emptyNotice->setVisible(m_candidates.empty());
    updateScanButton();
    if (m_focusFirstRow && !m_rows.empty()) {
        m_focusFirstRow = false;
        QWidget *focus = window()->focusWidget();
        if (!focus || focus == m_addButton)
            m_rows.front()->checkBox()->setFocus(Qt::OtherFocusReason);
    }
    emit candidatesOffered();

    if (!m_refusedLocations.empty()) {
        // After the current event: an addition while the window is being shown opens the alert over it once it is up.
        QTimer::singleShot(0, this, [this, refused = m_refusedLocations] {
            if (refused != m_refusedLocations)
                return;
            QMessageBox *alert = openRefusedLocationsAlert(window(), refused);
            connect(alert, &QDialog::finished, this, [this, refused] {
                if (m_refusedLocations == refused)
                    m_refusedLocations.clear();
            });
        });
    }
}

void FolderPicker::scan()
{
    std::vector<std::string> checked;
    for (const Candidate &candidate : m_candidates) {
        if (m_selected.contains(candidate.path))
            checked.push_back(candidate.path);
    }
    if (checked.empty())
        return;
    // What the policy refuses now (a folder changed since it was listed) is simply not added.
    m_locationsModel.addScanRoots(checked);
}

void FolderPicker::chooseFolders()
{
    m_chooser.chooseFolders(this,
        QStringLiteral("Add Other Folder"),
        qString(Environment::homeDirectory()),
        [picker = QPointer<FolderPicker>(this)](const QStringList &folders) {
            if (!picker || folders.isEmpty())
                return;
            std::vector<std::string> paths;
            for (const QString &folder : folders)
                paths.push_back(folder.toStdString());
            picker->add(paths);
        });
}

void FolderPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadCandidates();
}

void FolderPicker::appendRow(const Candidate &candidate)
{
    auto *row = new FolderRow(qString(PathUtil::abbreviatingWithTilde(candidate.path)), candidate.subfolders);
    row->setOn(true);
    m_cardLayout->addWidget(row);
    m_cardLayout->addWidget(new FolderDivider);
    m_rows.push_back(row);
    // Tab goes through the rows in list order, then to the add button.
    if (m_rows.size() > 1)
        setTabOrder(m_rows[m_rows.size() - 2]->checkBox(), row->checkBox());
    setTabOrder(row->checkBox(), m_addButton);
    connect(row, &FolderRow::toggled, this, [this, path = candidate.path](bool on) {
        if (on)
            m_selected.insert(path);
        else
            m_selected.erase(path);
        updateScanButton();
    });
}

void FolderPicker::updateScanButton()
{
    m_scanButton->setText(scanTitle(m_selected.size()));
    m_scanButton->setEnabled(!m_selected.empty());
}

} // namespace quarnel
