/*
 * Supplies the wording, symbols and colours that stand for a record's state, and the captions and
 * help texts for groups of rows. The first functions map one state to one value; the later ones
 * sum up a list of rows or put a count into a sentence. They keep no state of their own and use
 * the state stored in the rows, so a text is as current as the rows it is made from.
 */
#include "app/history/HistoryTexts.h"

#include <QStringList>

#include <set>
#include <string>

namespace quarnel::HistoryTexts
{

QString stateTitle(CleanupRecord::State state)
{
    switch (state) {
    case CleanupRecord::State::inTrash:
        return QStringLiteral("In Trash");
    case CleanupRecord::State::notInTrash:
        return QStringLiteral("Not in Trash");
    case CleanupRecord::State::locationUnknown:
        return QStringLiteral("Location Unknown");
    }
    // Only a value outside the enumerators gets here, and it gives a null string.
    return {};
}

QString stateSymbol(CleanupRecord::State state)
{
    switch (state) {
    case CleanupRecord::State::inTrash:
        return QStringLiteral("trash");
    case CleanupRecord::State::notInTrash:
        return QStringLiteral("xmark.bin");
    case CleanupRecord::State::locationUnknown:
        return QStringLiteral("questionmark.folder");
    }
    return {};
}

DynamicColor stateColor(CleanupRecord::State state)
{
    switch (state) {
    case CleanupRecord::State::inTrash:
        return SemanticColor::blue;
    case CleanupRecord::State::notInTrash:
        return SemanticColor::secondary;
    case CleanupRecord::State::locationUnknown:
        return SemanticColor::orange;
    }
    return SemanticColor::secondary;
}

QString stateHelp(CleanupRecord::State state)
{
    switch (state) {
    case CleanupRecord::State::inTrash:
        return QStringLiteral(
            "Put Back returns it to where it was; Show in Trash finds it for your file manager's Restore");
    case CleanupRecord::State::notInTrash:
        // The state is the same for an item put back and one emptied from the Trash, so the text
        // has to name both.
        return QStringLiteral(
            "Put back, or emptied from the Trash. The project's build or package manager makes it again.");
    case CleanupRecord::State::locationUnknown:
        return QStringLiteral(
            "Moved to the Trash, but the system didn't report where. Restore it from the Trash in your file manager.");
    }
    return {};
}

// Nothing comes back both for mixed states and for a list without item rows, so a caller can't
// tell the two apart from the result.
std::optional<CleanupRecord::State> uniformState(const std::vector<HistoryRow> &rows)
{
    std::optional<CleanupRecord::State> state;
    for (const HistoryRow &row : rows) {
        if (!row.record)
            continue;
        // The first state found becomes the measure: in Trash, in Trash, not in Trash ends at the
        // third row.
        if (state && *state != row.record->state)
            return std::nullopt;
        state = row.record->state;
    }
    return state;
}

QString statusSummary(const std::vector<HistoryRow> &rows)
{
    int inTrash = 0;
    int unknown = 0;
    int gone = 0;
    for (const HistoryRow &row : rows) {
        if (!row.record)
            continue;
        switch (row.record->state) {
        case CleanupRecord::State::inTrash:
            ++inTrash;
            break;
        case CleanupRecord::State::locationUnknown:
            ++unknown;
            break;
        case CleanupRecord::State::notInTrash:
            ++gone;
            break;
        }
    }
    QStringList parts;
    // The parts follow the order of `stateRank`, and a count of zero leaves its part out: two in
    // the Trash and one gone give "2 in Trash · 1 not in Trash". Without item rows the text is
    // empty.
    if (inTrash > 0)
        parts << QStringLiteral("%1 in Trash").arg(inTrash);
    if (unknown > 0)
        parts << QStringLiteral("%1 location unknown").arg(unknown);
    if (gone > 0)
        parts << QStringLiteral("%1 not in Trash").arg(gone);
    return parts.join(QStringLiteral(" · "));
}

QString itemsCaption(std::int64_t count)
{
    // Only 1 takes the singular; 0 gives "0 items".
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

QString groupTrashHelp(std::int64_t count)
{
    // With 3 the sentence starts "Show the 3 items from this cleanup". The count is taken as
    // given, so the caller must pass the number still in the Trash.
    const QString items = count == 1 ? QStringLiteral("the 1 item") : QStringLiteral("the %1 items").arg(count);
    return QStringLiteral("Show ") + items
        + QStringLiteral(" from this cleanup still in the Trash in your file manager, for its Restore");
}

QString groupPutBackHelp(std::int64_t count)
{
    const QString items = count == 1 ? QStringLiteral("the 1 item") : QStringLiteral("the %1 items").arg(count);
    return QStringLiteral("Put back ") + items + QStringLiteral(" from this cleanup still in the Trash");
}

QString groupProjectsHelp(const std::vector<HistoryRow> &children)
{
    // The set also drops repeats, so a project with several children is named once. In byte order
    // "Zoo" comes before "app", unlike in the table's collated order.
    std::set<std::string> projects; // byte order: plain character comparison
    for (const HistoryRow &child : children)
        projects.insert(child.project);
    QStringList texts;
    for (const std::string &project : projects)
        texts << QString::fromStdString(project);
    return texts.join(QStringLiteral(", "));
}

} // namespace quarnel::HistoryTexts
