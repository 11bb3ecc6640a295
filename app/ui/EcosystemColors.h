#pragma once

#include "app/ui/DynamicColor.h"
#include "core/rules/Ecosystem.h"

#include <array>

namespace quarnel
{

/// One colour per ecosystem, each with a light and a dark value that is chosen when it is drawn.
class EcosystemColorMap
{
public:
    explicit EcosystemColorMap(const std::array<DynamicColor, allEcosystems.size()> &colors)
        : m_colors(colors)
    {
    }

    const DynamicColor &operator[](Ecosystem ecosystem) const { return m_colors[static_cast<size_t>(ecosystem)]; }

private:
    std::array<DynamicColor, allEcosystems.size()> m_colors;
};

/// Every window takes ecosystem colours from here only. Built on first use (GUI thread) and kept.
const EcosystemColorMap &ecosystemColors();

} // namespace quarnel
