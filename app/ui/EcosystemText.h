#pragma once

#include "app/model/ProjectFilters.h"
#include "core/rules/Ecosystem.h"

#include <QString>

namespace quarnel
{

/// The short label of an ecosystem on badges ("Swift" for apple, "C++" for cpp); help texts, legends and filters
/// use the longer `displayName`.
QString shortName(Ecosystem ecosystem);

/// The tooltip of an ecosystem row in the main window's sidebar: "Show only Xcode/Swift projects", or for the
/// unsupported row the stacks without rules listed in the default locale.
QString helpText(const EcosystemFilter &filter);

} // namespace quarnel
