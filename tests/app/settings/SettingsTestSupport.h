#pragma once

#include "app/model/AppModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScansModel.h"
#include "app/settings/SettingsEnvironment.h"
#include "app/ui/Updater.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/ui/FakeFolderChooser.h"
#include "tests/app/ui/FakeUpdaterBackend.h"
#include "tests/app/ui/KitTestSupport.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>

namespace quarnel::test
{

/// A model on a temporary store, an updater on a fake backend, a router with a stand-in History scene and a fake
/// folder chooser: everything a Settings pane is given.
class SettingsFixture
{
public:
    explicit SettingsFixture(const AppSettings &settings,
        const std::vector<Project> &projects = {},
        AppModelServices services = ModelFixture::services())
        : m_backend(makeBackend())
        , m_updater(false, std::unique_ptr<UpdaterBackend>(m_backend))
    {
        models.store().save(settings);
        models.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), projects});
        model = std::make_unique<AppModel>(models.store(), std::move(services));
        QSettings().remove(QStringLiteral("settingsPane"));
        QSettings().remove(QStringLiteral("rulesOnlyFound"));
    }

    SettingsFixture()
        : SettingsFixture(AppSettings())
    {
    }

    ~SettingsFixture() { router.closeAll(); }

    SettingsEnvironment environment()
    {
        return SettingsEnvironment{
            model->locations(), model->totals(), model->scans(), model->cleanup(), m_updater, router, chooser, [this] {
                return hasTray;
            }};
    }

    /// Registers a History window, as its own issue will.
    void registerHistory()
    {
        WindowRouter::Scene scene;
        scene.title = QStringLiteral("Cleanup History");
        scene.make = [] {
            return new QWidget;
        };
        router.registerScene(WindowID::history, std::move(scene));
    }

    /// settings.json as it is on disk now.
    AppSettings savedSettings() const
    {
        const SettingsStore::LoadResult loaded = models.store().load();
        EXPECT_EQ(loaded.status, SettingsFileStatus::read);
        return loaded.settings;
    }

    FakeUpdaterBackend &backend() { return *m_backend; }

    Updater &updater() { return m_updater; }

    ModelFixture models;
    std::unique_ptr<AppModel> model;
    WindowRouter router;
    FakeFolderChooser chooser;
    bool hasTray = true;

private:
    /// A check may start, and updates are looked for automatically.
    static FakeUpdaterBackend *makeBackend()
    {
        auto *backend = new FakeUpdaterBackend;
        backend->canCheck = true;
        backend->checks = true;
        return backend;
    }

    FakeUpdaterBackend *m_backend;
    Updater m_updater;
};

/// The child of `parent` with this object name, of type T; fails the test when there is none.
template <typename T>
T *child(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

} // namespace quarnel::test
