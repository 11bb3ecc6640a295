#pragma once

#include "app/settings/SettingsEnvironment.h"
#include "app/settings/SettingsPane.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace quarnel
{

class PaneIcon;
class RulesPane;
class SearchField;

/// The whole content of the Settings window, 860 x 620 pixels: a sidebar with the application's icon and name and
/// the three panes, and a detail column with the selected pane's header (for Cleanup Rules with the search field)
/// over the pane itself. The selected pane is kept in the user defaults ("settingsPane"), so the window opens again
/// on the pane shown last. Switching panes makes the newly shown pane afresh (its own view state starts over); the
/// search text belongs to the frame and survives the switch. GUI thread only.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize frameSize{860, 620};
    /// The least size, for small screens at large scales (1280 × 800 at 1.5 leaves 853 × 533, less a title bar).
    static constexpr QSize minimumFrameSize{640, 400};
    static constexpr int sidebarWidth = 220;

    explicit SettingsView(SettingsEnvironment environment, QWidget *parent = nullptr);

    SettingsPane pane() const { return m_pane; }

    /// Shows `pane` (making it afresh when another was shown) and stores it.
    void setPane(SettingsPane pane);

    /// The search field's text, handed to the Cleanup Rules pane.
    const QString &rulesQuery() const { return m_rulesQuery; }

    /// The pane shown now.
    QWidget *currentPane() const { return m_current; }

    SearchField *searchField() const { return m_search; }

    QListWidget *sidebarList() const { return m_list; }

protected:
    void changeEvent(QEvent *event) override;
    /// Escape closes the window, as it closes the application's other windows.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeSidebar();
    QWidget *makeDetailHeader();
    void showPane();
    void setRulesQuery(const QString &query);
    void updateSidebarIcons();
    /// Keeps the sidebar's selection on the current pane (a click into the empty area must not clear it).
    void syncSidebarSelection();

    SettingsEnvironment m_environment;
    SettingsPane m_pane;
    QString m_rulesQuery;
    QListWidget *m_list = nullptr;
    PaneIcon *m_headerIcon = nullptr;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerSubtitle = nullptr;
    SearchField *m_search = nullptr;
    QVBoxLayout *m_detail = nullptr;
    QWidget *m_current = nullptr;
    QScrollArea *m_paneScroll = nullptr;
};

} // namespace quarnel
