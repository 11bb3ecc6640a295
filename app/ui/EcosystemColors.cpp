/*
 * Keeps a light and a dark colour for each ecosystem in a constant table and expands it into the
 * array that the shared map indexes by enum value. A compile-time check ties the table's order to
 * that indexing, so a new or moved ecosystem needs its row at the same position.
 */
#include "app/ui/EcosystemColors.h"

#include <utility>

namespace quarnel
{

namespace
{

struct Entry {
    Ecosystem ecosystem;
    QRgb light;
    QRgb dark;
};

// In the order of `allEcosystems`; dart, ruby and jvm look the same in both appearances.
constexpr Entry table[] = {
    {Ecosystem::dotnet, 0x4A3AA7, 0x9085E9},
    {Ecosystem::node, 0xEDA100, 0xC98500},
    {Ecosystem::python, 0x2A78D6, 0x3987E5},
    {Ecosystem::rust, 0xEB6834, 0xD95926},
    {Ecosystem::apple, 0xE87BA4, 0xD55181},
    {Ecosystem::dart, 0x008300, 0x008300},
    {Ecosystem::cpp, 0xE34948, 0xE66767},
    {Ecosystem::ruby, 0x994AB0, 0x994AB0},
    {Ecosystem::php, 0x817EF2, 0x655ED0},
    {Ecosystem::jvm, 0x85700B, 0x85700B},
    {Ecosystem::unity, 0x93AB2C, 0x849B11},
};

// Two orders must agree with the row order: `makeColorMap` fills by position, while the map's
// `operator[]` reads by enum value. The jvm row at index 9, for instance, needs jvm to be
// `allEcosystems[9]` and to have the value 9.
constexpr bool inCaseOrder()
{
    for (size_t i = 0; i < allEcosystems.size(); ++i) {
        if (table[i].ecosystem != allEcosystems[i] || static_cast<size_t>(allEcosystems[i]) != i)
            return false;
    }
    return std::size(table) == allEcosystems.size();
}

static_assert(inCaseOrder(), "the colour table is indexed by the ecosystem's position");

template <size_t... I>
EcosystemColorMap makeColorMap(std::index_sequence<I...>)
{
    return EcosystemColorMap(
        {DynamicColor::lightDark(QColor::fromRgb(table[I].light), QColor::fromRgb(table[I].dark))...});
}

} // namespace

const EcosystemColorMap &ecosystemColors()
{
    static const EcosystemColorMap map = makeColorMap(std::make_index_sequence<allEcosystems.size()>());
    return map;
}

} // namespace quarnel
