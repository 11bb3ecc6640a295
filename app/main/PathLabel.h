#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

namespace quarnel
{

/// A path shown as selectable plain text on at most `maxLines` lines, wrapped anywhere and cut in the middle with an
/// ellipsis when even those lines cannot hold it. What is shown may be abbreviated ("~") or cut, so copying from it
/// (Ctrl+C or its context menu's "Copy Path") always gives the whole path it was given for copying.
class PathLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PathLabel(int maxLines, QWidget *parent = nullptr);

    /// `shown` is drawn, `full` is what copying gives.
    void setPath(const QString &shown, const QString &full);

    const QString &shownPath() const { return m_shown; }

    const QString &fullPath() const { return m_full; }

    /// The lines `text` takes in `font` at `width`, wrapped at word boundaries or anywhere when a word is too long.
    static QStringList wrappedLines(const QString &text, const QFont &font, int width);

    /// `text` as lines that fit `maxLines` at `width`: unchanged when it fits, else cut in the middle ("…") by as
    /// little as makes it fit.
    static QStringList fittedLines(const QString &text, const QFont &font, int width, int maxLines);

    /// Puts the whole path on the clipboard as plain text.
    void copyPath() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();

    int m_maxLines;
    QString m_shown;
    QString m_full;
};

} // namespace quarnel
