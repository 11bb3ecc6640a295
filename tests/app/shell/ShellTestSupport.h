#pragma once

#include "app/model/AppModel.h"
#include "app/ui/BrandGradient.h"
#include "app/ui/Contrast.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace quarnel::test
{

/// Runs the event loop until `done` holds or `milliseconds` pass; whether it held.
inline bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(5);
    }
    return true;
}

/// Shows the widget `show` makes under a light and then a dark application palette, and expects each label named in
/// `labels` to read on the brand gradient's middle colour, in the same colour under both (the gradient does not
/// change with the mode). The palette before is restored.
inline void expectLabelsReadAlikeOnBrandGradient(
    const std::function<QWidget &()> &show, const std::vector<std::string> &labels)
{
    const QPalette previous = QApplication::palette();
    const QColor middle = brandGradient().stops().at(1).second;
    std::map<std::string, QRgb> shown;
    for (const QColor window : {QColor(0xEC, 0xEC, 0xEC), QColor(0x1E, 0x1E, 0x1E)}) {
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, window.lightness() > 128 ? Qt::black : Qt::white);
        QApplication::setPalette(palette);
        QWidget &widget = show();
        QCoreApplication::processEvents();
        for (const std::string &name : labels) {
            auto *label = widget.findChild<QLabel *>(QString::fromStdString(name));
            ASSERT_NE(label, nullptr) << name;
            const QColor text = label->palette().color(QPalette::WindowText);
            EXPECT_GE(Contrast::ratio(text, middle), Contrast::text) << name << " on " << window.name().toStdString();
            const auto [seen, first] = shown.try_emplace(name, text.rgba());
            EXPECT_EQ(seen->second, text.rgba()) << name << " on " << window.name().toStdString();
        }
    }
    QApplication::setPalette(previous);
}

/// A window standing in for one of a later issue: a text field in it, so that keys can be typed into it.
inline QWidget *makeWindowWithTextField(const QString &name)
{
    auto *window = new QWidget;
    window->setObjectName(name);
    auto *field = new QLineEdit(window);
    field->setObjectName(QStringLiteral("field"));
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(field);
    return window;
}

/// A project of the fixture's scan location with one node_modules artifact, as the last scan recorded it.
inline Project nodeProject(const ModelFixture &fixture, const std::string &name, std::int64_t bytes = 1000)
{
    const std::string path = fixture.root() + "/" + name;
    return makeProject(path, {Ecosystem::node}, {makeArtifact(path + "/node_modules", "node.node_modules", bytes)});
}

} // namespace quarnel::test
