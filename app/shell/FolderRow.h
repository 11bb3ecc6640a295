#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace quarnel
{

class ElidedLabel;

/// One offered folder of the onboarding's folder picker: a checkbox, the folder symbol, the path with the home folder
/// as "~" and the number of its subfolders. A click anywhere on the row flips the checkbox, as a click on the box
/// does. The path is verbatim data: it never reads as markup.
class FolderRow : public QWidget
{
    Q_OBJECT

public:
    FolderRow(const QString &path, int subfolders, QWidget *parent = nullptr);

    /// "1 folder", otherwise "<n> folders" (0 folders, 12 folders).
    static QString countText(int subfolders);

    QCheckBox *checkBox() const { return m_checkBox; }

    bool isOn() const;

    /// Sets the check mark without a `toggled` signal.
    void setOn(bool on);

    QString path() const;

signals:
    /// The user flipped the checkbox (by the box, the row or the keyboard).
    void toggled(bool on);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCheckBox *m_checkBox;
    ElidedLabel *m_path;
    QLabel *m_count;
};

} // namespace quarnel
