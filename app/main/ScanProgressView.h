// The toolbar's readout of a running scan.
#pragma once

#include "app/model/ScanState.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <utility>

namespace quarnel
{

class ScansModel;
class ElidedLabel;
class Spinner;

/// The toolbar's readout while a scan runs: a small spinner and one line, "Starting…", "12 projects · 3400 folders"
/// or "Measuring 3/40", exactly 250 pixels of content wide (a long text is cut, the toolbar does not grow), its
/// tooltip the folder the scanner is in. Follows the model's scan state.
class ScanProgressView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int contentWidth = 250;
    static constexpr int sideMargin = 6;

    /// The line for a scan state.
    static QString text(const ScanState &state);
    /// The tooltip: the progress's current path, empty without progress.
    static QString help(const ScanState &state);

    explicit ScanProgressView(ScansModel &scansModel, QWidget *parent = nullptr);

    QString shownText() const;

    /// What assistive tools read as the progress bar's value: projects measured and found while measuring, {0, 0}
    /// (busy) before.
    static std::pair<std::int64_t, std::int64_t> progressValue(const ScanState &state);
    std::pair<std::int64_t, std::int64_t> progressValue() const;

private:
    void refresh();

    ScansModel &m_scansModel;
    Spinner *m_spinner;
    ElidedLabel *m_label;
    std::pair<std::int64_t, std::int64_t> m_value{0, 0};
};

} // namespace quarnel
