// How a project's source code divides among its ecosystems.
#pragma once

#include "core/rules/Project.h"

#include <QWidget>

#include <set>
#include <utility>
#include <vector>

namespace quarnel
{

class EcosystemStackedBar;

/// How a project's source code divides among its ecosystems: a thin stacked bar of the source bytes and under it a
/// wrapping legend of the shares (a dot, the name, muted for a minor ecosystem, and the percentage). Shown in the
/// inspector's header for a project with at least two ecosystem shares.
class SourceComposition : public QWidget
{
    Q_OBJECT

public:
    using Shares = std::vector<std::pair<Ecosystem, double>>;

    explicit SourceComposition(QWidget *parent = nullptr);

    /// `shares` as `Project::ecosystemShares` gives them (largest first); `minor` the project's minor ecosystems at
    /// the settings' threshold.
    void setProject(const Project &project, const Shares &shares, const std::set<Ecosystem> &minor);

    EcosystemStackedBar *bar() const { return m_bar; }

    /// The legend's entries as shown, in order: name and percentage.
    struct Entry {
        QString name;
        QString percent;
        bool isMinor = false;

        bool operator==(const Entry &) const = default;
    };

    const std::vector<Entry> &entries() const { return m_entries; }

private:
    EcosystemStackedBar *m_bar;
    QWidget *m_legend;
    std::vector<Entry> m_entries;
};

} // namespace quarnel
