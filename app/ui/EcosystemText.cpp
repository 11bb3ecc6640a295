/*
 * Turns ecosystems into the short badge labels and sidebar filters into tooltip sentences. The
 * labels are fixed here, whereas the tooltips are built from the longer `displayName` of an
 * ecosystem or of each unsupported stack.
 */
#include "app/ui/EcosystemText.h"

#include "app/model/QtText.h"

#include <QLocale>
#include <QStringList>

namespace quarnel
{

namespace
{

} // namespace

QString shortName(Ecosystem ecosystem)
{
    // Without a `default`, a compiler that checks enum switches can point out an ecosystem added
    // without a label; a value outside the cases falls through to the empty string.
    switch (ecosystem) {
    case Ecosystem::dotnet:
        return QStringLiteral(".NET");
    case Ecosystem::node:
        return QStringLiteral("Node");
    case Ecosystem::python:
        return QStringLiteral("Python");
    case Ecosystem::rust:
        return QStringLiteral("Rust");
    case Ecosystem::apple:
        return QStringLiteral("Swift");
    case Ecosystem::dart:
        return QStringLiteral("Dart");
    case Ecosystem::cpp:
        return QStringLiteral("C++");
    case Ecosystem::ruby:
        return QStringLiteral("Ruby");
    case Ecosystem::php:
        return QStringLiteral("PHP");
    case Ecosystem::jvm:
        return QStringLiteral("Java");
    case Ecosystem::unity:
        return QStringLiteral("Unity");
    }
    return {};
}

QString helpText(const EcosystemFilter &filter)
{
    // A filter with no selected ecosystem is taken as the unsupported row, so its tooltip lists
    // the stacks instead.
    if (const auto ecosystem = filter.selectedEcosystem())
        return QStringLiteral("Show only ") + qString(displayName(*ecosystem)) + QStringLiteral(" projects");
    QStringList stacks;
    for (const UnsupportedStack stack : allUnsupportedStacks)
        stacks << qString(displayName(stack));
    return QStringLiteral("Show projects Quarnel has no cleanup rules for (") + QLocale().createSeparatedList(stacks)
        + QStringLiteral(")");
}

} // namespace quarnel
