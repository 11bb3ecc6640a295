#pragma once

#include "app/cleanup/CleanupItemList.h"
#include "app/model/AppModel.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>

#include <string>
#include <vector>

namespace quarnel::test
{

inline std::string str(const QString &text)
{
    return text.toStdString();
}

/// The text a label shows, rich text read as the user sees it.
inline std::string shownText(const QLabel *label)
{
    if (!label)
        return "<no label>";
    if (label->textFormat() == Qt::PlainText)
        return str(label->text());
    return str(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
}

inline std::string shownText(const SymbolLabel *label)
{
    return label ? shownText(label->label()) : "<no label>";
}

template <typename Widget>
Widget *child(const QWidget *parent, const char *name)
{
    return parent->findChild<Widget *>(QString::fromLatin1(name));
}

/// The paths and captions of a list's rows, as "path | detail | size".
inline std::vector<std::string> rowTexts(const CleanupItemList *list)
{
    std::vector<std::string> texts;
    for (int i = 0; list && i < list->count(); ++i) {
        const CleanupItemList::Row row = list->row(i);
        texts.push_back(str(row.path) + " | " + str(row.detail) + " | " + str(row.size));
    }
    return texts;
}

/// Registers a scene whose windows are empty widgets named after the id, and counts how often it was opened.
inline void registerCountingScene(WindowRouter &router, const QString &id)
{
    WindowRouter::Scene scene;
    scene.title = id;
    scene.make = [id] {
        auto *window = new QWidget;
        window->setObjectName(id);
        return window;
    };
    router.registerScene(id, std::move(scene));
}

} // namespace quarnel::test
