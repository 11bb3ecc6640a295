#pragma once

#include "app/model/FeedbackReport.h"

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quarnel
{

class AlertModel;
class DesktopActions;
class ProblemReportModel;
class HistoryModel;
class LocationsModel;
class ScansModel;
class CoalescedRefresh;
class SegmentedControl;
class SymbolLabel;

/// The window "Report a Problem": the user picks what the report is about, writes the message, decides whether
/// diagnostics go with it and can see exactly what they hold, then opens a mail draft in the mail application or
/// copies the whole report. Nothing is sent by Quarnel itself. The draft lives in the model, so a draft prepared
/// elsewhere is what the window shows, and closing the window keeps it.
///
/// Return in the message inserts a line break; elsewhere it is "Open in Mail". Escape closes the window. Every
/// report (preview, notices, copy, mail) is built afresh from the model's draft and diagnostics of that moment.
/// GUI thread only.
class FeedbackView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int windowWidth = 560;

    /// `model` must outlive the view.
    explicit FeedbackView(LocationsModel &locationsModel,
        ScansModel &scansModel,
        HistoryModel &historyModel,
        AlertModel &alertModel,
        ProblemReportModel &problemReportModel,
        DesktopActions &desktopActions,
        QWidget *parent = nullptr);

    /// The placeholder of an empty message for `kind`.
    static QString placeholder(FeedbackKind kind);

    /// A report of the model's current draft, with diagnostics taken now and the user's home folder.
    FeedbackReport currentReport() const;

    /// Puts the report on the clipboard as plain text; the copy button then reads "Copied" until the draft changes.
    void copyReport();

    /// Asks the mail application for a draft of the report. When it opens, the draft is reset and the window closes;
    /// when there is no mail application, the no-mail notice shows and the draft stays.
    void openInMail();

    bool showsNoMailNotice() const { return m_noMailApp; }

    bool isCopied() const { return m_copied; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildKindPicker();
    QWidget *buildMessageBox();
    QVBoxLayout *buildDiagnostics();
    void buildDiagnosticsPreview();
    void buildNotice();
    QHBoxLayout *buildButtons();
    void watchModel();
    void refresh();
    void writeDraft(const FeedbackDraft &draft);
    void fitHeight();

    LocationsModel &m_locationsModel;
    ScansModel &m_scansModel;
    HistoryModel &m_historyModel;
    AlertModel &m_alertModel;
    ProblemReportModel &m_problemReportModel;
    DesktopActions &m_desktopActions;
    CoalescedRefresh *m_refresh;
    bool m_showsDiagnostics = false;
    bool m_noMailApp = false;
    bool m_copied = false;
    bool m_mailPending = false;
    bool m_writing = false;

    SegmentedControl *m_kind;
    QPlainTextEdit *m_editor;
    QLabel *m_placeholder;
    QCheckBox *m_includeDiagnostics;
    QToolButton *m_disclosure;
    QScrollArea *m_preview;
    QLabel *m_previewText;
    SymbolLabel *m_notice;
    QPushButton *m_copyButton;
    QPushButton *m_mailButton;
};

} // namespace quarnel
