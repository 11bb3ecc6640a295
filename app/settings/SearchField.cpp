/*
 * Keeps a line edit's search icon in the palette's colour and passes on the user's edits alone, so
 * that an owner can write text back through showText() without setting off another `edited`.
 */
#include "app/settings/SearchField.h"

#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"

#include <QAction>
#include <QEvent>

namespace quarnel
{

SearchField::SearchField(const QString &prompt, QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(prompt);
    setClearButtonEnabled(true);
    setAccessibleName(prompt);
    // Added without an icon; updateIcon() needs the action to exist and fills it in.
    m_searchIcon = addAction(QIcon(), QLineEdit::LeadingPosition);
    updateIcon();
    // textEdited covers typing, pasting and the clear button; programmatic changes (showText) are not edits.
    connect(this, &QLineEdit::textEdited, this, &SearchField::edited);
}

void SearchField::showText(const QString &text)
{
    if (this->text() != text)
        setText(text);
}

void SearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // The icon is drawn in a colour taken from the palette, so it is made again when that changes.
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
}

void SearchField::updateIcon()
{
    m_searchIcon->setIcon(
        Symbols::icon(QStringLiteral("magnifyingglass"), semanticColor(SemanticColor::secondary, palette())));
}

} // namespace quarnel
