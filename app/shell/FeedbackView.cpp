/*
 * Builds the fixed-width window in which a user writes feedback, picks its kind, decides on
 * diagnostics, and copies the report or opens it as a mail draft. The draft lives in
 * ProblemReportModel: the handlers of the kind picker, editor and checkbox take the model's draft,
 * change one field and hand it back through writeDraft(). Model signals lead through m_refresh to
 * refresh(), which fills the widgets from the model and refits the window's height. The two
 * directions share m_writing, which stops text set by refresh() from being stored as if it had
 * been typed. Preview, size check, clipboard and mail draw on currentReport().
 */
#include "app/shell/FeedbackView.h"

#include "app/model/AlertModel.h"
#include "app/model/DesktopActions.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/model/SiteLinks.h"
#include "app/ui/AppFont.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/MarkdownKey.h"
#include "app/ui/SegmentedControl.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/TextSafety.h"
#include "core/base/Environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

// Trims with QString rather than testing for empty, so a message of spaces and line breaks counts
// as blank. refresh() uses this to hold back the mail button.
bool isBlank(const std::string &text)
{
    return QString::fromStdString(text).trimmed().isEmpty();
}

// The segments' titles are the kinds' own names.
QStringList kindTitles()
{
    // The titles follow the order of allFeedbackKinds, so a segment's index is also the index of
    // its kind. The picker's handler and refresh() both convert on that basis; sorting or
    // filtering here would select the wrong kind.
    QStringList titles;
    for (FeedbackKind kind : allFeedbackKinds)
        titles.append(QString::fromUtf8(rawValue(kind).data(), static_cast<qsizetype>(rawValue(kind).size())));
    return titles;
}

// A rounded surface: the message box (window background with a hairline edge) or the preview's faint fill.
class RoundedSurface : public QWidget
{
public:
    enum class Kind {
        messageBox,
        preview,
    };

    explicit RoundedSurface(Kind kind)
        : m_kind(kind)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A pen one unit wide is centred on its path. Inset by half a unit, a 100-wide widget gets
        // a path from 0.5 to 99.5 and a line covering 0 to 100; without the inset half of the edge
        // would be clipped away.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        const QPalette &colors = palette();
        if (m_kind == Kind::messageBox) {
            painter.fillPath(shape, colors.color(QPalette::Base));
            QColor edge = semanticColor(SemanticColor::tertiary, colors);
            painter.setPen(QPen(edge, 1));
            painter.drawPath(shape);
        } else {
            QColor fill = semanticColor(SemanticColor::quaternaryFill, colors);
            // Scales the alpha the colour already has instead of setting a fixed one: 0.10 becomes
            // 0.05.
            fill.setAlphaF(fill.alphaF() * 0.5f);
            painter.fillPath(shape, fill);
        }
    }

private:
    Kind m_kind;
};

} // namespace

// The models are held by reference and must outlive the view. The widgets are created without a
// parent; they come to belong to the view when the layout installed on it takes them in.
FeedbackView::FeedbackView(LocationsModel &locationsModel,
    ScansModel &scansModel,
    HistoryModel &historyModel,
    AlertModel &alertModel,
    ProblemReportModel &problemReportModel,
    DesktopActions &desktopActions,
    QWidget *parent)
    : QWidget(parent)
    , m_locationsModel(locationsModel)
    , m_scansModel(scansModel)
    , m_historyModel(historyModel)
    , m_alertModel(alertModel)
    , m_problemReportModel(problemReportModel)
    , m_desktopActions(desktopActions)
    , m_refresh(new CoalescedRefresh(this,
          [this] {
              refresh();
          }))
    , m_kind(new SegmentedControl(kindTitles()))
    , m_editor(new QPlainTextEdit)
    , m_placeholder(makePlainLabel(QString()))
    , m_includeDiagnostics(new QCheckBox(QStringLiteral("Include diagnostics")))
    , m_disclosure(new QToolButton)
    , m_preview(new QScrollArea)
    , m_previewText(makePlainLabel(QString()))
    , m_notice(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), SemanticColor::orange))
    , m_copyButton(new QPushButton(QStringLiteral("Copy Report")))
    , m_mailButton(new QPushButton(QStringLiteral("Open in Mail")))
{
    setObjectName(QStringLiteral("feedbackView"));
    setWindowTitle(QStringLiteral("Report a Problem"));
    setFont(AppFont::body());
    setFixedWidth(windowWidth);

    buildKindPicker();
    QWidget *messageBox = buildMessageBox();
    QVBoxLayout *diagnostics = buildDiagnostics();
    buildNotice();
    QHBoxLayout *buttons = buildButtons();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(m_kind, 0, Qt::AlignLeading);
    layout->addWidget(messageBox, 1);
    layout->addLayout(diagnostics);
    layout->addWidget(m_notice);
    layout->addLayout(buttons);

    // The first refresh() is called directly, so the widgets show the current draft without
    // waiting for a signal. It has to follow the layout code, because it ends by measuring that
    // layout.
    watchModel();
    refresh();
    m_editor->setFocus();
}

void FeedbackView::buildKindPicker()
{
    m_kind->setObjectName(QStringLiteral("kindPicker"));
    m_kind->setAccessibleName(QStringLiteral("Kind"));
    // Starts from the model's present draft, so the message and the diagnostics choice survive a
    // change of kind. The other two handlers do the same with their own field.
    connect(m_kind, &SegmentedControl::activated, this, [this](int index) {
        FeedbackDraft draft = m_problemReportModel.feedbackDraft();
        draft.kind = allFeedbackKinds.at(static_cast<std::size_t>(index));
        writeDraft(draft);
    });
}

QWidget *FeedbackView::buildMessageBox()
{
    // The message, with the kind's placeholder over it while it is empty.
    auto *messageBox = new RoundedSurface(RoundedSurface::Kind::messageBox);
    messageBox->setObjectName(QStringLiteral("messageBox"));
    messageBox->setMinimumHeight(160);
    m_editor->setObjectName(QStringLiteral("messageEditor"));
    m_editor->setAccessibleName(QStringLiteral("Message"));
    m_editor->setFont(AppFont::body());
    m_editor->setFrameShape(QFrame::NoFrame);
    // Both the editor and its viewport must leave their background unpainted, or they would cover
    // the rounded surface behind them.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    // Tab moves on to the next control instead of entering a tab character, so the keyboard can
    // leave the editor.
    m_editor->setTabChangesFocus(true);
    m_editor->document()->setDocumentMargin(0);
    // setPlainText() in refresh() emits this signal too. Without the m_writing test, a draft that
    // came from the model would be written straight back to it.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_writing)
            return;
        FeedbackDraft draft = m_problemReportModel.feedbackDraft();
        draft.message = m_editor->toPlainText().toStdString();
        writeDraft(draft);
    });
    // Editor and placeholder share cell 0,0 and so overlap. The placeholder lets mouse events
    // through, so a click on the prompt reaches the editor below it.
    auto *boxLayout = new QGridLayout(messageBox);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    boxLayout->addWidget(m_editor, 0, 0);
    m_placeholder->setObjectName(QStringLiteral("messagePlaceholder"));
    m_placeholder->setFont(AppFont::body());
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setContentsMargins(5, 0, 5, 0);
    m_placeholder->setWordWrap(true);
    // A prompt to be read, so in the shade of readable help text rather than the faint one of decorations.
    setForegroundColor(m_placeholder, SemanticColor::secondary);
    m_placeholder->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    boxLayout->addWidget(m_placeholder, 0, 0);
    return messageBox;
}

QVBoxLayout *FeedbackView::buildDiagnostics()
{
    // Diagnostics: the switch, what they hold, and the preview of exactly that.
    m_includeDiagnostics->setObjectName(QStringLiteral("includeDiagnostics"));
    // Listens to clicked, not toggled: setChecked() in refresh() does not emit clicked, so this
    // handler needs no m_writing test.
    connect(m_includeDiagnostics, &QCheckBox::clicked, this, [this](bool on) {
        FeedbackDraft draft = m_problemReportModel.feedbackDraft();
        draft.includeDiagnostics = on;
        writeDraft(draft);
    });
    QLabel *explanation = makePlainLabel(QStringLiteral(
        "App and system versions, computer model, language, settings counts, the last scan's totals, recent "
        "cleanup log entries and any warnings the app is showing. Paths appear only in those warnings, "
        "with your home folder as ~."));
    explanation->setObjectName(QStringLiteral("diagnosticsExplanation"));
    explanation->setFont(AppFont::caption());
    explanation->setWordWrap(true);
    setForegroundColor(explanation, SemanticColor::secondary);

    m_disclosure->setObjectName(QStringLiteral("showDiagnostics"));
    m_disclosure->setText(QStringLiteral("Show what's included"));
    m_disclosure->setFont(AppFont::callout());
    m_disclosure->setAutoRaise(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    // Not a checkable button: a pressed-in look would not say "expanded"; the arrow does.
    connect(m_disclosure, &QToolButton::clicked, this, [this] {
        m_showsDiagnostics = !m_showsDiagnostics;
        m_disclosure->setArrowType(m_showsDiagnostics ? Qt::DownArrow : Qt::RightArrow);
        m_disclosure->setAccessibleDescription(
            m_showsDiagnostics ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
        // The click changes just the flag and the arrow; refresh() shows or hides the preview,
        // fills it and adjusts the window's height.
        m_refresh->schedule();
    });

    buildDiagnosticsPreview();

    auto *diagnostics = new QVBoxLayout;
    diagnostics->setContentsMargins(0, 0, 0, 0);
    diagnostics->setSpacing(6);
    diagnostics->addWidget(m_includeDiagnostics);
    diagnostics->addWidget(explanation);
    diagnostics->addWidget(m_disclosure, 0, Qt::AlignLeading);
    diagnostics->addWidget(m_preview);
    return diagnostics;
}

// The preview has a fixed height and scrolls, so a long log does not stretch the window. The
// resizable inner widget takes the viewport's width and the text wraps to it, which is why no
// horizontal bar is needed.
void FeedbackView::buildDiagnosticsPreview()
{
    m_preview->setObjectName(QStringLiteral("diagnosticsPreview"));
    m_preview->setFixedHeight(160);
    m_preview->setWidgetResizable(true);
    m_preview->setFrameShape(QFrame::NoFrame);
    // The selectable text inside takes the focus; the area around it is no stop of its own.
    m_preview->setFocusPolicy(Qt::NoFocus);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *previewSurface = new RoundedSurface(RoundedSurface::Kind::preview);
    auto *previewLayout = new QVBoxLayout(previewSurface);
    previewLayout->setContentsMargins(8, 8, 8, 8);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(AppFont::caption().pixelSize());
    m_previewText->setObjectName(QStringLiteral("diagnosticsText"));
    m_previewText->setFont(mono);
    m_previewText->setWordWrap(true);
    m_previewText->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_previewText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    previewLayout->addWidget(m_previewText);
    previewLayout->addStretch(1);
    m_preview->setWidget(previewSurface);
    m_preview->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns automatic background filling on for the widget it
    // is given. Set earlier, this would be undone and the rounded fill would sit on an opaque
    // rectangle.
    previewSurface->setAutoFillBackground(false);
}

void FeedbackView::buildNotice()
{
    // At most one notice: the body is too long, or there is no mail application.
    m_notice->setObjectName(QStringLiteral("feedbackNotice"));
    m_notice->setFont(AppFont::callout());
    m_notice->setTextColor(SemanticColor::primary);
    // Selectable, so that the address in the notice can be copied by hand.
    m_notice->label()->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QHBoxLayout *FeedbackView::buildButtons()
{
    QLabel *hint = makePlainLabel(QStringLiteral("Opens a draft in your mail app. Nothing is sent until you send it."));
    hint->setObjectName(QStringLiteral("mailHint"));
    hint->setFont(AppFont::caption());
    hint->setWordWrap(true);
    setForegroundColor(hint, SemanticColor::secondary);
    m_copyButton->setObjectName(QStringLiteral("copyReportButton"));
    m_copyButton->setAutoDefault(false);
    connect(m_copyButton, &QPushButton::clicked, this, &FeedbackView::copyReport);
    m_mailButton->setObjectName(QStringLiteral("openInMailButton"));
    // Qt passes Return to a default button inside a QDialog. This window is a plain QWidget, so
    // keyPressEvent() does that part.
    m_mailButton->setDefault(true);
    connect(m_mailButton, &QPushButton::clicked, this, &FeedbackView::openInMail);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(hint, 1);
    buttons->addSpacing(12);
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_mailButton);
    return buttons;
}

void FeedbackView::watchModel()
{
    // The diagnostics follow what the model shows: settings, the last scan, warnings and the history.
    m_refresh->watch(&m_problemReportModel, &ProblemReportModel::feedbackDraftChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_scansModel, &ScansModel::lastSummaryChanged);
    m_refresh->watch(&m_alertModel, &AlertModel::errorMessageChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::logWriteWarningChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::logReadWarningChanged);
    m_refresh->watch(&m_historyModel, &HistoryModel::historyChanged);
    // Once the draft changes, the clipboard no longer matches it, so the button goes back from
    // "Copied" to "Copy Report" at the next refresh.
    connect(&m_problemReportModel, &ProblemReportModel::feedbackDraftChanged, this, [this] {
        m_copied = false;
    });
}

// There is no default label, so a compiler can warn when a new kind lacks a prompt. A value
// outside the enumerators falls through to an empty text.
QString FeedbackView::placeholder(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::problem:
        return QStringLiteral("What happened, and what did you expect?");
    case FeedbackKind::suggestion:
        return QStringLiteral("What would make Quarnel better for you?");
    case FeedbackKind::question:
        return QStringLiteral("What would you like to know?");
    }
    return QString();
}

// Assembled anew on each call, so copying and mailing take the draft and snapshot as they are at
// the click, not as the preview last showed them.
FeedbackReport FeedbackView::currentReport() const
{
    return FeedbackReport{
        m_problemReportModel.feedbackDraft(), m_problemReportModel.feedbackSnapshot(), Environment::homeDirectory()};
}

// Does not depend on the mail button's state: copying is the way out that both notices offer when
// mail cannot be used. The new label needs its own schedule(), since copying leaves the draft
// unchanged.
void FeedbackView::copyReport()
{
    const FeedbackReport report = currentReport();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qString(report.clipboardReport()));
    m_copied = true;
    m_refresh->schedule();
}

void FeedbackView::openInMail()
{
    // One request at a time: m_mailPending holds until the callback answers. The button is
    // disabled here at once, and refresh() keeps it so while the request is pending.
    if (m_mailPending || !m_mailButton->isEnabled())
        return;
    m_mailPending = true;
    m_mailButton->setEnabled(false);
    // The model never answers after it is gone; the window may be, when it was closed while the desktop thought.
    ProblemReportModel &feedback = m_problemReportModel;
    // On success the draft is cleared before the view is checked, so that happens even if the
    // window is gone by then. On failure the draft stays, m_noMailApp brings up the notice, and
    // refresh() enables the button again for another try.
    m_desktopActions.openFeedbackMail(currentReport(), [&feedback, view = QPointer<FeedbackView>(this)](bool opened) {
        if (opened)
            feedback.setFeedbackDraft(FeedbackDraft{}); // the report is in the mail application now
        if (!view)
            return;
        view->m_mailPending = false;
        view->m_noMailApp = !opened;
        if (opened)
            view->close();
        else
            view->refresh();
    });
}

void FeedbackView::keyPressEvent(QKeyEvent *event)
{
    // The editor keeps Return for line breaks; the key reaches here from anywhere else in the window.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    // Enter on the numeric keypad arrives with KeypadModifier, so that counts as plain too;
    // Shift+Return and the like go to the base class. The key is accepted even while the button is
    // disabled and nothing happens.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (m_mailButton->isEnabled())
            m_mailButton->click();
        event->accept();
        return;
    }
    // A QDialog closes on Escape by itself; a plain QWidget window has to do it here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedbackView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another font or style changes how high the wrapped texts are, so the window must be fitted
    // again. setFont() in the constructor can already lead here, which is why m_refresh is created
    // in the initialiser list.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_refresh->schedule();
}

// Expects a complete draft, since it replaces the model's. m_writing is set during the call so
// that an editor change caused by the model's signals is not taken for typing.
void FeedbackView::writeDraft(const FeedbackDraft &draft)
{
    m_writing = true;
    m_problemReportModel.setFeedbackDraft(draft);
    m_writing = false;
}

void FeedbackView::refresh()
{
    const FeedbackDraft &draft = m_problemReportModel.feedbackDraft();
    const FeedbackReport report = currentReport();

    m_writing = true;
    // The distance from the start is the segment's index: the second kind in the array gives 1.
    const auto kindIndex = static_cast<int>(
        std::find(allFeedbackKinds.begin(), allFeedbackKinds.end(), draft.kind) - allFeedbackKinds.begin());
    if (m_kind->currentIndex() != kindIndex)
        m_kind->setCurrentIndex(kindIndex);
    const QString message = qString(draft.message);
    // Only a draft changed elsewhere replaces the editor's text, so typing keeps its cursor and undo history.
    if (m_editor->toPlainText() != message)
        m_editor->setPlainText(message);
    m_includeDiagnostics->setChecked(draft.includeDiagnostics);
    m_writing = false;

    m_placeholder->setText(placeholder(draft.kind));
    // Tests for empty, not blank: a single space hides the prompt, though the mail button stays
    // disabled.
    m_placeholder->setVisible(draft.message.empty());

    // m_showsDiagnostics keeps its value while diagnostics are off, so switching them on again
    // brings back a preview that was open.
    m_disclosure->setVisible(draft.includeDiagnostics);
    m_preview->setVisible(draft.includeDiagnostics && m_showsDiagnostics);
    // isVisible() would be false until the window itself is shown, as in the constructor's
    // refresh(). isVisibleTo() asks whether the preview would appear along with the view, so its
    // text is ready for the first showing and is not built while it is collapsed.
    if (m_preview->isVisibleTo(this)) {
        const std::size_t lines = std::min(report.snapshot.recentLog.size(), FeedbackReport::maxLogLines);
        m_previewText->setText(qString(report.diagnosticsText(lines)));
    }

    // The comparison is strict, so a body of exactly maxMailBodyBytes may still be opened. When
    // both notices apply, this one wins; when neither does, the old text stays in place but is
    // hidden.
    const bool tooLong = report.mailBody().size() > FeedbackReport::maxMailBodyBytes;
    const QString address = qString(SiteLinks::supportAddress());
    if (tooLong) {
        m_notice->setRichText(markdownKeyHtml(
            u"Too long to open in a mail app. Shorten the message, or copy the report and email it to **%@**.",
            {address}));
    } else if (m_noMailApp) {
        m_notice->setRichText(
            markdownKeyHtml(u"No mail app is set up. Copy the report and email it to **%@**.", {address}));
    }
    m_notice->setVisible(tooLong || m_noMailApp);

    m_copyButton->setText(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy Report"));
    // openInMail() and keyPressEvent() both go by this enabled state, so a further condition for
    // sending belongs here.
    m_mailButton->setEnabled(!m_mailPending && !isBlank(draft.message) && !tooLong);
    // Comes last, because the texts and visibilities set above decide the height.
    fitHeight();
}

void FeedbackView::fitHeight()
{
    // The window is as tall as its content at its fixed width; wrapped texts need their height for that width.
    if (QLayout *layout = this->layout()) {
        // Brings the layout up to date now; otherwise the sizes below could still be those from
        // before the latest changes.
        layout->activate();
        const int height =
            layout->hasHeightForWidth() ? layout->heightForWidth(windowWidth) : layout->sizeHint().height();
        // The height for the width is raised to the layout's minimum where that is larger: 300
        // against a minimum of 340 gives 340.
        setFixedHeight(std::max(height, layout->minimumSize().height()));
    }
}

} // namespace quarnel
