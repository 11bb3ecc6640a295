#pragma once

#include "app/model/AppModel.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace quarnel::test
{

/// A model on a temporary store whose last scan holds `projects` (all inside the fixture's scan location).
class InspectorFixture
{
public:
    /// Projects at "<root>/<name>".
    std::string projectPath(const std::string &name) const { return m_fixture.root() + "/" + name; }

    std::string artifactPath(const std::string &project, const std::string &relative) const
    {
        return projectPath(project) + "/" + relative;
    }

    /// Writes settings.json and last-scan.json and starts a model on them with `services`.
    AppModel &start(const std::vector<Project> &projects, const AppSettings &settings)
    {
        m_fixture.store().save(settings);
        m_fixture.store().saveCachedScan(SettingsStore::CachedScan{daysAgo(1), projects});
        m_model = std::make_unique<AppModel>(m_fixture.store(), services);
        return *m_model;
    }

    AppModel &start(const std::vector<Project> &projects) { return start(projects, m_fixture.settingsWithRoot()); }

    /// A model that has never finished a scan: settings.json only.
    AppModel &startWithoutScan()
    {
        m_fixture.store().save(m_fixture.settingsWithRoot());
        m_model = std::make_unique<AppModel>(m_fixture.store(), services);
        return *m_model;
    }

    AppSettings settings() const { return m_fixture.settingsWithRoot(); }

    const ModelFixture &fixture() const { return m_fixture; }

    RecordingWorkspace workspace;
    /// The fixed clock `testNow` and the recording workspace; set scan and cleanup fakes before `start`.
    AppModelServices services = [this] {
        AppModelServices defaults = ModelFixture::services();
        defaults.workspace = &workspace;
        return defaults;
    }();

private:
    ModelFixture m_fixture;
    std::unique_ptr<AppModel> m_model;
};

/// Lets coalesced refreshes run.
inline void settleEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

/// The descendant of `root` with this object name; nullptr when there is none.
template <typename T = QWidget>
T *child(const QWidget &root, const char *name)
{
    return root.findChild<T *>(QString::fromUtf8(name));
}

inline QString labelText(const QWidget &root, const char *name)
{
    const QLabel *label = child<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QString::fromUtf8(name));
}

/// Visible to the user: the widget and every ancestor up to `root` are shown.
inline bool isShown(const QWidget *widget, const QWidget &root)
{
    return widget && widget->isVisibleTo(&root);
}

} // namespace quarnel::test

// Comparisons of shown texts with UTF-8 literals in expectations (the build forbids implicit conversions).
inline bool operator==(const QString &text, const char *expected)
{
    return text == QString::fromUtf8(expected);
}

inline bool operator!=(const QString &text, const char *expected)
{
    return !(text == expected);
}
