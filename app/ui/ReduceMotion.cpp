/*
 * Decides whether to reduce motion by asking the cheap source first: the environment variable,
 * then a gsettings process if that left the question open. The decision itself depends on nothing
 * but the two answers, and one caller caches it in a static.
 */
#include "app/ui/ReduceMotion.h"

#include <QProcess>
#include <QStandardPaths>

namespace quarnel::ReduceMotion
{

namespace
{

constexpr int gsettingsTimeoutMs = 1000;

std::optional<QString> enableAnimations()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess query;
    query.start(program,
        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")});
    // This also fails when the program couldn't start. After a kill, the second wait gives the
    // process time to end before the query is destroyed.
    if (!query.waitForFinished(gsettingsTimeoutMs)) {
        query.kill();
        query.waitForFinished(gsettingsTimeoutMs);
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return std::nullopt;
    // gsettings ends its answer with a newline, which would defeat the comparison with "false" in
    // decide.
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

} // namespace

bool decide(const std::optional<QString> &variable, const std::optional<QString> &enableAnimations)
{
    // Only "1" decides here; "0" doesn't force motion on but leaves the answer to gsettings.
    if (variable && variable->trimmed() == QLatin1String("1"))
        return true;
    return enableAnimations && *enableAnimations == QLatin1String("false");
}

bool read()
{
    std::optional<QString> variable;
    if (qEnvironmentVariableIsSet("QUARNEL_REDUCE_MOTION"))
        variable = qEnvironmentVariable("QUARNEL_REDUCE_MOTION");
    if (decide(variable, std::nullopt))
        return true;
    return decide(variable, enableAnimations());
}

bool isOn()
{
    static const bool on = read();
    return on;
}

} // namespace quarnel::ReduceMotion
