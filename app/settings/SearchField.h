#pragma once

#include <QLineEdit>

namespace quarnel
{

/// The search field of the Settings window's header: a line edit with a magnifying glass, a placeholder and a clear
/// button. `edited` reports every change the user makes (each keystroke, a paste, the clear button), not only
/// Return; `showText` updates the field from its owner without counting as an edit.
class SearchField : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchField(const QString &prompt, QWidget *parent = nullptr);

    /// Writes `text` into the field only when it differs from what the field holds, so that the caret and the
    /// selection stay where they are while the user types.
    void showText(const QString &text);

signals:
    void edited(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateIcon();

    QAction *m_searchIcon = nullptr;
};

} // namespace quarnel
