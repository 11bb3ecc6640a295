#pragma once

#include <QWidget>

class QSplitter;

namespace quarnel
{

/// Keeps the inspector column from being collapsed: an invisible widget placed inside the column that, each time it
/// moves into (or out of) a window, defers one step to the event loop which finds the nearest enclosing splitter
/// holding it and makes that splitter's pane of it non-collapsible. The deferred step does nothing when the lock is
/// gone by then, and nothing when no splitter encloses it.
class InspectorCollapseLock : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorCollapseLock(QWidget *parent = nullptr);

    /// The lock step, run now: the nearest ancestor splitter with a pane that contains `widget`, and that pane made
    /// non-collapsible. Returns the splitter (null when there is none) and, in `pane`, the pane's index.
    static QSplitter *lock(QWidget *widget, int *pane = nullptr);

    /// How many deferred steps have run (for tests).
    int stepsRun() const { return m_stepsRun; }

protected:
    bool event(QEvent *event) override;

private:
    void scheduleStep();

    int m_stepsRun = 0;
};

} // namespace quarnel
