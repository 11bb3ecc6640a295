#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace quarnel
{

class DesktopActions;
class ProblemReportModel;
class SymbolButton;
class WindowRouter;

/// A warning about the cleanup log above the History table: the message, "Show Log File", "Report…" (a problem
/// report quoting the message, in the window "feedback"; enabled only while that window exists) and a dismiss
/// button. The message is shown verbatim and wraps onto as many lines as it needs.
class LogWarningBanner : public QWidget
{
    Q_OBJECT

public:
    LogWarningBanner(ProblemReportModel &problemReportModel,
        DesktopActions &desktopActions,
        WindowRouter &router,
        std::function<void()> dismiss,
        QWidget *parent = nullptr);

    const QString &message() const { return m_message; }

    void setMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void report();
    void updateReportButton();

    ProblemReportModel &m_problemReportModel;
    DesktopActions &m_desktopActions;
    WindowRouter &m_router;
    std::function<void()> m_dismiss;
    QString m_message;
    QLabel *m_label;
    QPushButton *m_report;
};

} // namespace quarnel
