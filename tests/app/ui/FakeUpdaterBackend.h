#pragma once

#include "app/ui/Updater.h"

namespace quarnel::test
{

/// An update backend whose values the test sets, and which may keep a value other than the one written.
class FakeUpdaterBackend final : public UpdaterBackend
{
public:
    bool canCheck = false;
    bool checks = false;
    bool downloads = false;
    /// What a write of `true` to the download preference leaves (a backend may refuse it).
    bool downloadsKeepsWrite = true;
    int starts = 0;
    int userChecks = 0;

    bool canCheckForUpdates() const override { return canCheck; }

    bool automaticallyChecksForUpdates() const override { return checks; }

    void setAutomaticallyChecksForUpdates(bool value) override
    {
        checks = value;
        emit automaticallyChecksForUpdatesChanged();
    }

    bool automaticallyDownloadsUpdates() const override { return downloads; }

    void setAutomaticallyDownloadsUpdates(bool value) override
    {
        downloads = value && downloadsKeepsWrite;
        emit automaticallyDownloadsUpdatesChanged();
    }

    void start() override { ++starts; }

    void checkForUpdates() override { ++userChecks; }

    /// Changes whether a check may start, as the machinery would.
    void setCanCheck(bool value)
    {
        canCheck = value;
        emit canCheckForUpdatesChanged();
    }
};

} // namespace quarnel::test
