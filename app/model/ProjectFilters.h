#pragma once

#include "core/rules/ActivitySettings.h"
#include "core/rules/Ecosystem.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace quarnel
{

/// The project list's activity filter: every project (`all`, the initial value) or only those of one status.
class ActivityFilter
{
public:
    enum class Kind {
        all,
        status,
    };

    constexpr ActivityFilter() = default;

    static constexpr ActivityFilter all() { return ActivityFilter(); }

    static constexpr ActivityFilter status(ActivityStatus status) { return ActivityFilter(Kind::status, status); }

    constexpr Kind kind() const { return m_kind; }

    /// The status of `status(s)`; absent for `all`.
    constexpr std::optional<ActivityStatus> selectedStatus() const
    {
        return m_kind == Kind::status ? std::optional<ActivityStatus>(m_status) : std::nullopt;
    }

    bool operator==(const ActivityFilter &) const = default;

private:
    constexpr ActivityFilter(Kind kind, ActivityStatus status)
        : m_kind(kind)
        , m_status(status)
    {
    }

    Kind m_kind = Kind::all;
    ActivityStatus m_status = ActivityStatus::active; // meaningful only for `status`; fixed otherwise, for ==
};

/// The project list's ecosystem filter: projects having one ecosystem, or the unsupported-only projects (no
/// ecosystem, at least one unsupported stack). The model holds it optionally; absent means no filter.
class EcosystemFilter
{
public:
    enum class Kind {
        ecosystem,
        unsupported,
    };

    static constexpr EcosystemFilter ecosystem(Ecosystem ecosystem)
    {
        return EcosystemFilter(Kind::ecosystem, ecosystem);
    }

    static constexpr EcosystemFilter unsupported() { return EcosystemFilter(Kind::unsupported, Ecosystem::dotnet); }

    constexpr Kind kind() const { return m_kind; }

    /// The ecosystem of `ecosystem(e)`; absent for `unsupported`.
    constexpr std::optional<Ecosystem> selectedEcosystem() const
    {
        return m_kind == Kind::ecosystem ? std::optional<Ecosystem>(m_ecosystem) : std::nullopt;
    }

    bool operator==(const EcosystemFilter &) const = default;

private:
    constexpr EcosystemFilter(Kind kind, Ecosystem ecosystem)
        : m_kind(kind)
        , m_ecosystem(ecosystem)
    {
    }

    Kind m_kind;
    Ecosystem m_ecosystem; // meaningful only for `ecosystem`; fixed otherwise, for ==
};

} // namespace quarnel

/// The case number (all 0, status 1), then for `status` the status's raw value.
template <>
struct std::hash<quarnel::ActivityFilter> {
    size_t operator()(const quarnel::ActivityFilter &filter) const noexcept;
};

/// The case number (ecosystem 0, unsupported 1), then for `ecosystem` the ecosystem's raw value.
template <>
struct std::hash<quarnel::EcosystemFilter> {
    size_t operator()(const quarnel::EcosystemFilter &filter) const noexcept;
};
