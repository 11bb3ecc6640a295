/*
 * Builds the About window once, as a header, a totals card and a row of links stacked in one
 * layout, and afterwards refreshes only the totals. These run from the cleanup log through
 * loadStats into m_stats, and showStats puts them into the card and fits the window's height to
 * the result. showEvent starts that path when the application shows the window; until then the
 * card stands on zero totals. The texts come from static methods that use only their argument or
 * the application's version.
 */
#include "app/shell/AboutView.h"

#include "app/model/QtText.h"
#include "app/model/SiteLinks.h"
#include "app/model/Workspace.h"
#include "app/shell/AppIcon.h"
#include "app/ui/Announcement.h"
#include "app/ui/AppFont.h"
#include "app/ui/BrandGradient.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/LinkButton.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/SymbolView.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/store/CleanupLog.h"
#include "core/store/SettingsStore.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace quarnel
{

namespace
{

// The header: the gradient with its stars; dragging it moves the window.
class AboutHeader : public QWidget
{
public:
    AboutHeader()
    {
        setObjectName(QStringLiteral("aboutHeader"));
        setFixedHeight(AboutView::headerHeight);
        setBrandGradientBackdrop(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), brandGradient());
        const QPointF centre = QRectF(rect()).center();
        for (const AboutView::Glint &glint : AboutView::glints()) {
            // A glint's offset is that of its middle, so half its size is taken off to get the
            // corner. In a header of 420 by 300 the centre is (210, 150), and the first glint, at
            // -150 and -100 with size 22, gets a box from (49, 39).
            const QRectF box(
                centre.x() + glint.x - glint.size / 2, centre.y() + glint.y - glint.size / 2, glint.size, glint.size);
            // Replaces the opacity of the star before; the values do not multiply up.
            painter.setOpacity(glint.opacity);
            Symbols::paint(painter, box, Symbols::starCluster(), Qt::white);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Hands the drag to the window system, which then moves the window itself. There is no
            // handle before the native window exists, and startSystemMove returns false where the
            // platform cannot do it; the press then takes the ordinary way through the base class.
            if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove()) {
                event->accept();
                return;
            }
        }
        QWidget::mousePressEvent(event);
    }
};

// The card behind the totals: a faint fill with round corners.
class TotalsCard : public QWidget
{
public:
    TotalsCard() { setObjectName(QStringLiteral("totalsCard")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        QColor fill = semanticColor(SemanticColor::quaternaryFill, palette());
        // Scales the colour's own alpha where setting a fixed one would lose it: a fill with alpha
        // 0.1 is drawn at 0.05.
        fill.setAlphaF(fill.alphaF() * 0.5f);
        painter.fillPath(shape, fill);
    }
};

// The rule above the footer links, in the text colour at one opacity for light and dark alike.
class AboutDivider : public QWidget
{
public:
    AboutDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.14f);
        painter.fillRect(rect(), line);
    }
};

// For text on the header: the colour comes from onBrandGradient and not from the window's palette,
// with `opacity` setting how far a line steps back.
QLabel *centredLabel(const QString &text, const QFont &font, qreal opacity)
{
    QLabel *label = makePlainLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    setForegroundColor(label, onBrandGradient(opacity));
    return label;
}

} // namespace

const std::vector<AboutView::Glint> &AboutView::glints()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. To stay whole inside the header, a star's offset plus half its size must keep within
    // 210 sideways and 150 up or down.
    static const std::vector<Glint> list = {
        {-150, -100, 22, 0.9},
        {-118, -128, 11, 0.6},
        {150, -60, 16, 0.7},
        {128, 70, 10, 0.45},
        {-160, 60, 12, 0.5},
    };
    return list;
}

// The symbol and the two totals labels are made in the initialiser list because buildTotals places
// them and showStats writes to them. They have no parent at first; the layouts give them one.
AboutView::AboutView(const SettingsStore &store, Workspace &workspace, QAction *reportProblem, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_totalsSymbol(new SymbolView(QStringLiteral("leaf"), SemanticColor::accent, 22))
    , m_totalsTitle(makePlainLabel(QString()))
    , m_totalsDetail(makePlainLabel(QString()))
{
    setObjectName(QStringLiteral("aboutView"));
    setWindowTitle(QStringLiteral("About Quarnel"));
    setFont(AppFont::body());
    setFixedWidth(windowWidth);

    QWidget *header = buildHeader();
    // The widgets in this layout's top level and in the links' layout belong to no window until
    // addLayout below hands them to this view.
    QVBoxLayout *totals = buildTotals();
    QHBoxLayout *links = buildFooterLinks(workspace, reportProblem);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(totals);
    layout->addWidget(new AboutDivider);
    layout->addSpacing(10);
    layout->addLayout(links);
    // The focus lands on the first link: the name, the version and what Quarnel has reclaimed are said once.
    announceOnFirstActivation(this, [this] {
        QString text = QStringLiteral("Quarnel. ") + versionText();
        // The title is read when the text is asked for, so it is the one showStats wrote last.
        // With no application version and nothing cleaned the text is "Quarnel. Version —. Nothing
        // cleaned yet".
        if (!m_totalsTitle->text().isEmpty())
            text += QStringLiteral(". ") + m_totalsTitle->text();
        return text;
    });

    // Gives the card its texts and the window a height before the log has been read. It needs the
    // finished layout, so it comes last.
    showStats();
}

QWidget *AboutView::buildHeader()
{
    auto *header = new AboutHeader;
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setFixedSize(128, 128);
    // Painted for the screen's pixel ratio: at a ratio of 2 the pixmap has 256 by 256 pixels and
    // still takes up 128 by 128.
    icon->setPixmap(AppIcon::pixmap(128, devicePixelRatioF()));
    auto *shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.35f));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    icon->setGraphicsEffect(shadow);
    QFont nameFont = AppFont::body();
    // A size in pixels replaces the size the body font came with.
    nameFont.setPixelSize(29);
    nameFont.setBold(true);
    QLabel *name = centredLabel(QStringLiteral("Quarnel"), nameFont, 1);
    name->setObjectName(QStringLiteral("aboutName"));
    QLabel *version = centredLabel(versionText(), AppFont::callout(), 0.7);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // Lets the version be copied. Being selectable by keyboard gives a label focus on a click but
    // not by Tab, so the label does not become a Tab stop before the links.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version->setCursor(Qt::IBeamCursor);
    QFont taglineFont = AppFont::callout();
    taglineFont.setWeight(QFont::Medium);
    QLabel *tagline = centredLabel(
        QStringLiteral("Reclaim gigabytes from old projects\nwithout deleting source code."), taglineFont, 0.92);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setContentsMargins(0, 4, 0, 0);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 36, 0, 24);
    headerLayout->setSpacing(8);
    // With the stretch at the end, this centres the content between the margins of the
    // fixed-height header.
    headerLayout->addStretch(1);
    headerLayout->addWidget(icon, 0, Qt::AlignHCenter);
    headerLayout->addWidget(name);
    headerLayout->addWidget(version);
    headerLayout->addWidget(tagline);
    headerLayout->addStretch(1);
    return header;
}

QVBoxLayout *AboutView::buildTotals()
{
    auto *card = new TotalsCard;
    m_totalsSymbol->setObjectName(QStringLiteral("totalsSymbol"));
    auto *symbolColumn = new QWidget;
    // The column keeps its width whichever symbol showStats sets, so the texts beside it do not
    // shift.
    symbolColumn->setFixedWidth(36);
    auto *symbolLayout = new QHBoxLayout(symbolColumn);
    symbolLayout->setContentsMargins(0, 0, 0, 0);
    symbolLayout->addWidget(m_totalsSymbol, 0, Qt::AlignCenter);
    m_totalsTitle->setObjectName(QStringLiteral("totalsTitle"));
    m_totalsTitle->setFont(AppFont::headline());
    m_totalsDetail->setObjectName(QStringLiteral("totalsDetail"));
    m_totalsDetail->setFont(AppFont::caption());
    setForegroundColor(m_totalsDetail, SemanticColor::secondary);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_totalsTitle);
    texts->addWidget(m_totalsDetail);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    cardLayout->setSpacing(14);
    cardLayout->addWidget(symbolColumn);
    cardLayout->addLayout(texts);
    cardLayout->addStretch(1);
    auto *totals = new QVBoxLayout;
    totals->setContentsMargins(24, 24, 24, 24);
    totals->addWidget(card);
    return totals;
}

QHBoxLayout *AboutView::buildFooterLinks(Workspace &workspace, QAction *reportProblem)
{
    // Taken from the link itself, so the button's text and the terms tooltip name the host that is
    // opened.
    const QString host = SiteLinks::home().host();
    auto *site = new LinkButton(host);
    site->setObjectName(QStringLiteral("siteLink"));
    site->setFont(AppFont::caption());
    setPlainToolTip(site, QStringLiteral("Open the Quarnel website"));
    // The lambda holds a reference to the workspace, not a copy, and uses it at each click.
    connect(site, &QAbstractButton::clicked, this, [&workspace] {
        workspace.openURL(SiteLinks::home());
    });
    // Made from the shared action, so no click is connected here as it is for the other two links.
    auto *report = new LinkButton(reportProblem);
    report->setObjectName(QStringLiteral("reportProblemLink"));
    report->setFont(AppFont::caption());
    setPlainToolTip(report, QStringLiteral("Write to Quarnel support from your mail app"));
    auto *terms = new LinkButton(QStringLiteral("Terms and License"));
    terms->setObjectName(QStringLiteral("termsLink"));
    terms->setFont(AppFont::caption());
    setPlainToolTip(terms, formatKey(u"Open the Terms and License on %@", {host}));
    connect(terms, &QAbstractButton::clicked, this, [&workspace] {
        workspace.openURL(SiteLinks::terms());
    });
    auto *links = new QHBoxLayout;
    links->setContentsMargins(24, 0, 24, 16);
    links->setSpacing(14);
    links->addStretch(1);
    links->addWidget(site);
    links->addWidget(report);
    links->addWidget(terms);
    links->addStretch(1);
    return links;
}

// The header's label takes this text once, while the view is built, so a version set later does
// not appear there.
QString AboutView::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        return QStringLiteral("Version —");
    return QStringLiteral("Version ") + version;
}

QString AboutView::totalsTitle(const Stats &stats)
{
    // The number of items decides, not the bytes: items that came to 0 bytes still count as
    // reclaimed. A negative count is treated like none.
    if (stats.items < 1)
        return QStringLiteral("Nothing cleaned yet");
    return formatKey(u"%@ reclaimed", {qString(ByteFormat::string(stats.bytes))});
}

QString AboutView::totalsDetail(const Stats &stats)
{
    if (stats.items < 1)
        return QString();
    // The second argument is the plural ending: 1 gives "1 item moved", 3 gives "3 items moved".
    return formatKey(
        u"%lld item%@ moved to the Trash so far", {stats.items, stats.items == 1 ? QString() : QStringLiteral("s")});
}

void AboutView::loadStats()
{
    const CleanupLog log{m_store.directory + "/" + std::string(SettingsStore::logFileName)};
    const CleanupLog::Totals totals = log.lifetimeTotals();
    // Bytes first, then items: both fields have the same type, so a swapped order would go
    // unnoticed by the compiler.
    m_stats = Stats{totals.bytes, totals.count};
    showStats();
}

void AboutView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown by the application (opened, or shown again), not a window the system maps again after a restore.
    if (!event->spontaneous())
        loadStats();
}

void AboutView::keyPressEvent(QKeyEvent *event)
{
    // The view is a window of its own, so it closes itself. Escape with a modifier held goes to
    // the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutView::showStats()
{
    const bool nothing = m_stats.items < 1;
    m_totalsSymbol->setSymbol(nothing ? QStringLiteral("leaf") : QStringLiteral("arrow.3.trianglepath"));
    m_totalsTitle->setText(totalsTitle(m_stats));
    m_totalsDetail->setText(totalsDetail(m_stats));
    // A hidden label takes no room in the layout, so the card is a line shorter while there is
    // nothing to report.
    m_totalsDetail->setVisible(!nothing);
    // The window is exactly as tall as what it shows.
    layout()->activate();
    // The layout is activated first so that the hint takes in a detail line just shown or hidden.
    // The height has to be fixed anew each time, because the call before pinned it to the old
    // content.
    setFixedHeight(layout()->sizeHint().height());
}

} // namespace quarnel
