/*
 * Builds a window in its constructor from the version constants, the updater's text and a
 * changelog link, then leaves the rest to signals and key events. OK and a plain Escape both end
 * in `close()`. The three text labels also supply the announcement made on first activation, so
 * what is spoken is what is shown.
 */
#include "app/shell/UpdateCheckWindow.h"

#include "app/model/SiteLinks.h"
#include "app/model/Version.h"
#include "app/model/Workspace.h"
#include "app/shell/AppIcon.h"
#include "app/ui/Announcement.h"
#include "app/ui/AppFont.h"
#include "app/ui/LinkButton.h"
#include "app/ui/Updater.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

// Plain text format keeps Qt from reading markup in the string. The label has no parent yet; it
// gets one when the layout that holds it is installed on the window.
QLabel *plainLabel(const QString &text, const QString &objectName, const QFont &font)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

UpdateCheckWindow::UpdateCheckWindow(Workspace &workspace, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    // Closing deletes the window, so it has to be created with `new`, and a bare pointer to it
    // must not be used after `close()`.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Check for Updates"));
    setObjectName(QStringLiteral("updateCheckWindow"));
    setFont(AppFont::body());

    auto *icon = new QLabel;
    icon->setPixmap(AppIcon::pixmap(64, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);

    const QString version = QString::fromUtf8(appVersion);
    auto *title =
        plainLabel(QStringLiteral("Quarnel ") + version, QStringLiteral("updateVersion"), AppFont::headline());
    // The two-argument `arg` fills both places in one pass, so a `%` in the version text is not
    // taken for a placeholder.
    auto *build = plainLabel(QStringLiteral("Version %1 (build %2)").arg(version, QString::fromUtf8(buildNumber)),
        QStringLiteral("updateBuild"),
        AppFont::callout());
    auto *source = plainLabel(Updater::updateSourceText(), QStringLiteral("updateSource"), AppFont::body());

    // A link button, which screen readers say as a button with its title, not as a label. The address opened is
    // taken from the site links.
    auto *changelog = new LinkButton(QStringLiteral("What's new in Quarnel"));
    changelog->setObjectName(QStringLiteral("changelogLink"));
    changelog->setToolTip(SiteLinks::changelog().toString().toHtmlEscaped());
    // The window is the context object, so the connection ends with it. `workspace` is captured by
    // reference and used at the click, not now.
    connect(changelog, &LinkButton::clicked, this, [&workspace] {
        workspace.openURL(SiteLinks::changelog());
    });

    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QWidget::close);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(title);
    texts->addWidget(build);
    texts->addSpacing(6);
    texts->addWidget(source);
    texts->addWidget(changelog);
    texts->addStretch();

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon);
    top->addLayout(texts, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    setMinimumWidth(420);
    // This is a plain widget without a dialog's handling of default buttons: Return presses OK
    // because OK has the focus.
    ok->setFocus();
    // The window is its message: said when it first comes up, as a message box's would be.
    announceOnFirstActivation(this, [title, build, source] {
        // The labels are read on activation. Version 1.2 with build 34 gives "Quarnel 1.2. Version
        // 1.2 (build 34). " and then the source text.
        return title->text() + QStringLiteral(". ") + build->text() + QStringLiteral(". ") + source->text();
    });
}

void UpdateCheckWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier, like other keys, goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quarnel
