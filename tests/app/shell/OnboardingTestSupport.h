#pragma once

#include "app/model/AppModel.h"
#include "tests/app/model/AppModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <string>

namespace quarnel::test
{

/// A home folder with nothing of the usual project folders in it, and a model on a store inside it ("<home>/state",
/// which is none of them), as on a first run: no scan location.
class FirstRunFixture
{
public:
    FirstRunFixture()
    {
        removeTree(m_home.dev()); // the test home comes with "dev", which is one of the usual folders
        makeDirs(m_home.home() + "/state");
        m_model = std::make_unique<AppModel>(SettingsStore{m_home.home() + "/state"}, ModelFixture::services());
    }

    const std::string &home() const { return m_home.home(); }

    AppModel &model() { return *m_model; }

private:
    TestHome m_home;
    std::unique_ptr<AppModel> m_model;
};

} // namespace quarnel::test
