/*
 * Builds one category's row and keeps its changing parts up to date. The constructor lays out all
 * that depends on the category alone: title, tag, summary and rule chips. Afterwards showState
 * changes just the checkbox, the fade of the texts and the footprint numbers. A click leaves as
 * the toggled signal and does not touch the fade, so the owner has to answer it with a showState
 * call for the row to look on or off.
 */
#include "app/settings/RuleCategoryRow.h"

#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/ArtifactTag.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/rules/RuleCatalog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel
{

namespace
{

/// A short text on a filled rounded box, at its ideal size.
class Chip : public QLabel
{
public:
    Chip(const QString &text, DynamicColor fill, qreal radius, QWidget *parent = nullptr)
        : QLabel(parent)
        , m_fill(std::move(fill))
        , m_radius(radius)
    {
        // By default a QLabel guesses the format, so a text that looks like markup would be
        // rendered as rich text.
        setTextFormat(Qt::PlainText);
        setText(text);
        // The margins count in the label's size hint, so the filled box reaches 5 pixels past the
        // text at the sides and 1 above and below.
        setContentsMargins(5, 1, 5, 1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill.resolved(palette()));
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        // The base class opens its own painter on this widget, and two may not be active at once.
        // Calling it last puts the text on top of the box.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    DynamicColor m_fill;
    qreal m_radius;
};

QFont mediumWeight(QFont font)
{
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

// The initialisers rely on the members' declaration order: m_texts has to exist before m_fade, and
// m_footprint before its two labels, because each is passed on as a parent.
RuleCategoryRow::RuleCategoryRow(RuleCategory category, bool showsCheckbox, QWidget *parent)
    : QWidget(parent)
    , m_category(category)
    , m_checkbox(new QCheckBox(this))
    , m_texts(new QWidget(this))
    , m_fade(new QGraphicsOpacityEffect(m_texts))
    , m_footprint(new QWidget(this))
    , m_bytes(new QLabel(m_footprint))
    , m_projects(new QLabel(m_footprint))
{
    setObjectName(QStringLiteral("ruleCategoryRow.") + QString::fromUtf8(rawValue(category)));
    const QString categoryTitle = QString::fromUtf8(title(category));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 0, 2);
    row->setSpacing(8);

    m_checkbox->setObjectName(QStringLiteral("ruleCategoryCheckbox"));
    m_checkbox->setAccessibleName(categoryTitle);
    QSizePolicy keepPlace = m_checkbox->sizePolicy();
    // A layout normally gives a hidden widget's space away, which would move this row's texts left
    // of those in rows with a checkbox.
    keepPlace.setRetainSizeWhenHidden(true);
    m_checkbox->setSizePolicy(keepPlace);
    // Without its own checkbox, the place stays empty and takes no clicks; assistive tools skip it.
    m_checkbox->setVisible(showsCheckbox);
    // QCheckBox::clicked comes from a user's action and not from setChecked, so showState can set
    // the box without sending toggled back to the owner.
    connect(m_checkbox, &QCheckBox::clicked, this, &RuleCategoryRow::toggled);
    row->addWidget(m_checkbox, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout(m_texts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    QLabel *titleLabel = makePlainLabel(categoryTitle, m_texts);
    titleLabel->setObjectName(QStringLiteral("ruleCategoryTitle"));
    titleLabel->setFont(mediumWeight(AppFont::body()));
    titleRow->addWidget(titleLabel);
    const std::vector<const CleanupRule *> rules = RuleCatalog::rules(category);
    if (std::ranges::any_of(rules, [](const CleanupRule *rule) {
            return rule->confidence == Confidence::regenerableHeavy;
        })) {
        titleRow->addWidget(ArtifactTag::confidence(Confidence::regenerableHeavy, m_texts), 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);

    QLabel *summaryLabel = makePlainLabel(QString::fromUtf8(summary(category)), m_texts);
    summaryLabel->setObjectName(QStringLiteral("ruleCategorySummary"));
    summaryLabel->setFont(AppFont::callout());
    summaryLabel->setWordWrap(true);
    setForegroundColor(summaryLabel, SemanticColor::secondary);
    texts->addWidget(summaryLabel);

    auto *chips = new QWidget(m_texts);
    auto *flow = new FlowLayout(4, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The chip font takes the caption's size in pixels. The caption font must therefore be sized
    // in pixels itself, since QFont::pixelSize returns -1 for a font sized in points.
    mono.setPixelSize(AppFont::caption().pixelSize());
    for (const CleanupRule *rule : rules) {
        auto *chip = new Chip(QString::fromStdString(rule->artifactPath),
            DynamicColor(SemanticColor::quaternaryFill).withOpacity(0.6),
            4,
            chips);
        chip->setObjectName(QStringLiteral("ruleChip"));
        chip->setFont(mono);
        setPlainToolTip(chip, chipToolTip(rule->reason, rule->recovery));
        flow->addWidget(chip);
    }
    texts->addWidget(chips);
    // The effect sits on the container of the texts alone, so the checkbox and the footprint
    // numbers stay at full strength when the category is off. The widget takes ownership of the
    // effect.
    m_texts->setGraphicsEffect(m_fade);
    m_fade->setOpacity(1);
    row->addWidget(m_texts, 1);

    auto *numbers = new QVBoxLayout(m_footprint);
    numbers->setContentsMargins(0, 0, 0, 0);
    numbers->setSpacing(0);
    m_bytes->setObjectName(QStringLiteral("ruleFootprintBytes"));
    m_bytes->setAlignment(Qt::AlignRight);
    m_projects->setObjectName(QStringLiteral("ruleFootprintProjects"));
    m_projects->setAlignment(Qt::AlignRight);
    m_projects->setFont(AppFont::caption());
    numbers->addWidget(m_bytes);
    numbers->addWidget(m_projects);
    setForegroundColor(m_footprint, SemanticColor::secondary);
    // Stays hidden until showState brings a footprint, as the labels have no text before that.
    m_footprint->setVisible(false);
    row->addWidget(m_footprint, 0, Qt::AlignTop);
}

// Can be called repeatedly with the full state. The checkbox is set even while hidden. Without a
// footprint the labels keep their last text but are not shown, and the next footprint overwrites
// both.
void RuleCategoryRow::showState(bool isOn, const std::optional<RuleFootprint> &footprint)
{
    m_checkbox->setChecked(isOn);
    m_fade->setOpacity(isOn ? 1.0 : 0.5);
    m_footprint->setVisible(footprint.has_value());
    if (footprint) {
        m_bytes->setText(QString::fromStdString(ByteFormat::string(footprint->bytes)));
        m_projects->setText(projectCountText(footprint->projects));
    }
}

QString RuleCategoryRow::projectCountText(std::int64_t projects)
{
    // Only exactly 1 is singular, so 0 gives "0 projects".
    return projects == 1 ? QStringLiteral("1 project") : QStringLiteral("%1 projects").arg(projects);
}

QString RuleCategoryRow::chipToolTip(std::string_view reason, std::string_view recovery)
{
    // Tooltips are plain text, where backquotes would show as they are: "Made by `make`." and "Run
    // `make`." become "Made by make. Run make."
    QString text = qString(reason) + QLatin1Char(' ') + qString(recovery);
    text.remove(QLatin1Char('`'));
    return text;
}

} // namespace quarnel
