#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quarnel
{

struct SettingsStore;
class SymbolView;
class Workspace;

/// The window "About Quarnel": the icon, name, version and tagline on the brand gradient strewn with a few stars,
/// a card with the lifetime totals of what Quarnel moved to the Trash (read from the cleanup log each time the
/// window is shown, not when it is only raised), and links to the site, to a problem report and to the terms.
/// The header moves the window when dragged. GUI thread only.
class AboutView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int windowWidth = 420;
    static constexpr int headerHeight = 300;

    /// The lifetime totals the card shows.
    struct Stats {
        std::int64_t bytes = 0;
        std::int64_t items = 0;

        bool operator==(const Stats &) const = default;
    };

    /// One star of the header: its offset from the header's centre (x right, y down), its size and opacity.
    struct Glint {
        qreal x;
        qreal y;
        qreal size;
        qreal opacity;
    };

    static const std::vector<Glint> &glints();

    /// `model` and `workspace` must outlive the view; `reportProblem` is the shared "Report a Problem…" item.
    AboutView(const SettingsStore &store, Workspace &workspace, QAction *reportProblem, QWidget *parent = nullptr);

    /// "Version <application version>", or "Version —" when the application has none.
    static QString versionText();

    /// "Nothing cleaned yet" for no items, else "<bytes> reclaimed".
    static QString totalsTitle(const Stats &stats);

    /// "<n> item(s) moved to the Trash so far"; empty for no items.
    static QString totalsDetail(const Stats &stats);

    /// Reads the totals from the cleanup log (nothing for a missing or unreadable log) and shows them.
    void loadStats();

    const Stats &stats() const { return m_stats; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildHeader();
    QVBoxLayout *buildTotals();
    QHBoxLayout *buildFooterLinks(Workspace &workspace, QAction *reportProblem);
    void showStats();

    const SettingsStore &m_store;
    Stats m_stats;
    SymbolView *m_totalsSymbol;
    QLabel *m_totalsTitle;
    QLabel *m_totalsDetail;
};

} // namespace quarnel
