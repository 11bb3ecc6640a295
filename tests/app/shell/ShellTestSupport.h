#pragma once

#include "app/model/AppModel.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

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
