/*
 * Shows a notice about unread folders as a tinted card with an icon, wrapped text and buttons. The
 * constructor builds the card once, and setNotice then swaps in the text, the tooltip and the
 * folder list that a later dismissal hands to the scans model. The tint is painted by the banner
 * itself, beneath the card, from the current palette.
 */
#include "app/main/UnreadableFoldersBanner.h"

#include "app/model/DesktopActions.h"
#include "app/model/ScansModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"
#include "core/base/PathUtil.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>

namespace quarnel
{

namespace
{

constexpr int inset = 10;
constexpr int outset = 10;

} // namespace

// The card, label and buttons are made without a parent; adding them to the two layouts below
// gives them one, and with it an owner.
UnreadableFoldersBanner::UnreadableFoldersBanner(
    ScansModel &scansModel, DesktopActions &desktopActions, QWidget *parent)
    : QWidget(parent)
    , m_scansModel(scansModel)
    , m_desktopActions(desktopActions)
    , m_card(new QWidget)
    , m_message(makePlainLabel(QString()))
    , m_privacy(new QPushButton(QStringLiteral("Open Privacy Settings")))
    , m_dismiss(new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss")))
{
    setObjectName(QStringLiteral("unreadableFoldersBanner"));
    m_card->setObjectName(QStringLiteral("unreadableFoldersCard"));
    m_message->setObjectName(QStringLiteral("unreadableFoldersMessage"));
    m_message->setWordWrap(true);
    m_message->setFont(AppFont::body());
    // The vertical Minimum policy makes the size hint the least height, so that the layout does
    // not squeeze the text below it.
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_privacy->setObjectName(QStringLiteral("openPrivacySettingsButton"));
    m_dismiss->setObjectName(QStringLiteral("dismissBannerButton"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(outset, outset, outset, outset);
    outer->addWidget(m_card);

    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(10);
    row->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), SemanticColor::orange, 16), 0, Qt::AlignTop);
    row->addWidget(m_message, 1, Qt::AlignTop);
    row->addWidget(m_privacy, 0, Qt::AlignTop);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    // An explicit hide lasts when the banner itself is shown, which would otherwise bring up its
    // children too.
    m_privacy->hide();

    connect(m_privacy, &QPushButton::clicked, this, [this] {
        m_desktopActions.openPrivacySettings();
    });
    // Reads the folders at the click, so the latest notice is the one dismissed. The banner does
    // not hide itself here.
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        m_scansModel.setDismissedUnreadableFolders(m_notice.folders);
    });
}

void UnreadableFoldersBanner::setNotice(const UnreadableFoldersNotice &notice)
{
    m_notice = notice;
    setPlainLabelText(m_message, QString::fromStdString(notice.message));
    setPlainToolTip(m_card, help(notice));
    // This platform has no privacy pane to open, so the button never shows here.
    m_privacy->setVisible(false);
}

QString UnreadableFoldersBanner::help(const UnreadableFoldersNotice &notice)
{
    QStringList paths;
    for (const UnreadableFolder &folder : notice.folders)
        paths.append(QString::fromStdString(PathUtil::abbreviatingWithTilde(folder.path)));
    // Newlines stand only between paths: two folders give two lines, none gives an empty string.
    return paths.join(QLatin1Char('\n'));
}

void UnreadableFoldersBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = semanticColor(SemanticColor::orange, palette());
    fill.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The card's geometry is in the banner's coordinates, so the outer margin stays unpainted.
    painter.drawRoundedRect(QRectF(m_card->geometry()), 8, 8);
}

void UnreadableFoldersBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace quarnel
