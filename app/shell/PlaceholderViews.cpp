/*
 * Builds a vertically centred notice with the application icon, a title and a wrapped explanation,
 * for use where the main view would be.
 */
#include "app/shell/PlaceholderViews.h"

#include "app/shell/AppIcon.h"
#include "app/ui/AppFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace quarnel::PlaceholderViews
{

namespace
{

// The returned view has no parent, so the caller takes ownership. The layouts make the labels
// children of the view, which deletes them with itself.
QWidget *makeNotice(const QString &objectName, const QString &title, const QString &text)
{
    auto *view = new QWidget;
    view->setObjectName(objectName);

    auto *icon = new QLabel;
    icon->setPixmap(AppIcon::pixmap(96, view->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);

    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    // By default QLabel guesses the format, and text that looks like markup would be rendered as
    // rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppFont::title2());
    heading->setAlignment(Qt::AlignHCenter);

    auto *body = new QLabel(text);
    body->setObjectName(QStringLiteral("placeholderText"));
    body->setTextFormat(Qt::PlainText);
    body->setFont(AppFont::body());
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    // Wrapping needs a known width to work out the height. With the 40 pixel margins on both sides
    // the view needs at least 520 + 80 = 600 pixels.
    body->setFixedWidth(520);
    body->setForegroundRole(QPalette::PlaceholderText);

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    // Comes on top of the layout's spacing, so the icon stands 12 + 8 = 20 pixels above the
    // heading, while heading and text are 12 apart.
    layout->addSpacing(8);
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    // A wrapped label gets its height for its width only without an alignment of its own.
    auto *bodyRow = new QHBoxLayout;
    bodyRow->addStretch(1);
    bodyRow->addWidget(body);
    bodyRow->addStretch(1);
    layout->addLayout(bodyRow);
    layout->addStretch(1);
    return view;
}

} // namespace

// The model stays unnamed because the notice does not depend on it; the parameter gives the
// function the form of a view factory.
QWidget *makeMainView(AppModel &)
{
    return makeNotice(QStringLiteral("mainViewPlaceholder"),
        QStringLiteral("Quarnel"),
        QStringLiteral("The project list isn't available in this version yet: this window will show the projects in "
                       "your scan locations and what they hold that can be cleaned."));
}

} // namespace quarnel::PlaceholderViews
