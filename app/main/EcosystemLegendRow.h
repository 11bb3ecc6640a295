// One legend row under the overview's ecosystem bar.
#pragma once

#include "app/model/Breakdown.h"
#include "core/rules/Ecosystem.h"

#include <QAbstractButton>
#include <QString>

#include <cstdint>

namespace quarnel
{

/// One legend row under the overview's ecosystem bar: a colour swatch, the ecosystem's name (semibold with a filter
/// mark while it is the project list's filter), its share of the total and its size, the sizes of all rows lined up
/// in one trailing column. A button: clicking it toggles the ecosystem filter (the owner connects `clicked`).
class EcosystemLegendRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit EcosystemLegendRow(QWidget *parent = nullptr);

    const BreakdownSlice<Ecosystem> &slice() const { return m_slice; }

    bool isFiltered() const { return m_isFiltered; }

    /// `total` is the sum of every slice shown, for the percentage.
    void setSlice(const BreakdownSlice<Ecosystem> &slice, std::int64_t total, bool isFiltered);

    QString nameText() const;

    /// `percentText` of bytes / total, "0%" when the total is below 1.
    QString percentageText() const;

    QString sizeText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont nameFont() const;

    BreakdownSlice<Ecosystem> m_slice{Ecosystem::node, 0};
    std::int64_t m_total = 0;
    bool m_isFiltered = false;
    bool m_hasContent = false;
};

} // namespace quarnel
