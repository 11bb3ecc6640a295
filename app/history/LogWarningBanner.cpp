/*
 * Lays out a warning symbol, a wrapping message and three buttons in one row, on a tinted rounded
 * box that the widget paints itself. The constructor wires the buttons, and setMessage() later
 * supplies the text, which is kept because report() quotes it. Whether a report can be sent
 * depends on the router, so the button's state is worked out again each time the router signals a
 * change of its scenes. Dismissing only calls the function handed in; the banner does not hide
 * itself.
 */
#include "app/history/LogWarningBanner.h"

#include "app/model/DesktopActions.h"
#include "app/model/ProblemReportModel.h"
#include "app/ui/AppFont.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/SymbolButton.h"
#include "app/ui/SymbolView.h"
#include "app/ui/TextSafety.h"
#include "app/ui/WindowRouter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

// The banner's own margins around its rounded fill, then the fill's padding.
constexpr int outerX = 16;
// This strip below the fill is part of the widget but stays unpainted, so it separates the banner
// from whatever follows.
constexpr int outerBottom = 10;
constexpr int padding = 10;

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(AppFont::callout());
    // Inside a dialog, an auto-default button could be pressed by Return while the focus is
    // elsewhere.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The model, the desktop actions and the router are held by reference and must outlive the banner.
LogWarningBanner::LogWarningBanner(ProblemReportModel &problemReportModel,
    DesktopActions &desktopActions,
    WindowRouter &router,
    std::function<void()> dismiss,
    QWidget *parent)
    : QWidget(parent)
    , m_problemReportModel(problemReportModel)
    , m_desktopActions(desktopActions)
    , m_router(router)
    , m_dismiss(std::move(dismiss))
{
    auto *layout = new QHBoxLayout(this);
    // The layout has to clear the outer margin and the padding: 16 + 10 = 26 at the sides, 10 at
    // the top, 10 + 10 = 20 at the bottom. paintEvent() insets the fill by the outer part alone,
    // which leaves 10 on each side of the contents.
    layout->setContentsMargins(outerX + padding, padding, outerX + padding, outerBottom + padding);
    layout->setSpacing(10);

    auto *symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), SemanticColor::orange, 16, this);
    layout->addWidget(symbol, 0, Qt::AlignTop);

    m_label = makePlainLabel(QString(), this);
    m_label->setObjectName(QStringLiteral("bannerMessage"));
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    layout->addWidget(m_label, 1, Qt::AlignTop);

    QPushButton *showLog = smallButton(QStringLiteral("Show Log File"), this);
    showLog->setObjectName(QStringLiteral("bannerShowLogFile"));
    connect(showLog, &QPushButton::clicked, this, [this] {
        m_desktopActions.revealCleanupLog();
    });
    layout->addWidget(showLog, 0, Qt::AlignTop);

    m_report = smallButton(actionText(QStringLiteral("Report…")), this);
    m_report->setObjectName(QStringLiteral("bannerReport"));
    setPlainToolTip(m_report, QStringLiteral("Send this warning to Quarnel support from your mail app"));
    connect(m_report, &QPushButton::clicked, this, &LogWarningBanner::report);
    layout->addWidget(m_report, 0, Qt::AlignTop);

    auto *dismissButton =
        new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss"), SemanticColor::secondary, this);
    dismissButton->setObjectName(QStringLiteral("bannerDismiss"));
    dismissButton->setSymbolSide(12);
    connect(dismissButton, &SymbolButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    layout->addWidget(dismissButton, 0, Qt::AlignTop);

    connect(&m_router, &WindowRouter::scenesChanged, this, &LogWarningBanner::updateReportButton);
    // The signal only tells of later changes, so the first state is set here.
    updateReportButton();
}

void LogWarningBanner::setMessage(const QString &message)
{
    m_message = message;
    setPlainLabelText(m_label, message);
    setAccessibleName(message);
}

void LogWarningBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = semanticColor(SemanticColor::orange, palette());
    fill.setAlphaF(0.12);
    const QRectF box = QRectF(rect()).adjusted(outerX, 0, -outerX, -outerBottom);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, fill);
}

void LogWarningBanner::report()
{
    // Checked again on the click, so that no draft is made when there is no window to show it.
    if (!m_router.hasScene(WindowID::feedback))
        return;
    // The draft is made before the window is opened, so the window opens onto it.
    m_problemReportModel.draftFeedbackFromErrors({m_message.toStdString()});
    m_router.open(WindowID::feedback);
}

void LogWarningBanner::updateReportButton()
{
    m_report->setEnabled(m_router.hasScene(WindowID::feedback));
}

} // namespace quarnel
