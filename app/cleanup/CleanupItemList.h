#pragma once

#include <QFont>
#include <QListWidget>
#include <QString>

#include <optional>

namespace quarnel
{

/// The item lists of the cleanup sheets: one painted row per item, so that a plan of thousands of folders opens at
/// once. A row shows a path on one line (cut in the middle when too long, the whole path in its tooltip), optionally
/// the two Git tags after it, a caption below it, wrapped onto as many lines as it needs (the row grows with it), and
/// a size at its trailing edge. Every row also carries its texts as display and accessible text. GUI thread only.
class CleanupItemList : public QListWidget
{
    Q_OBJECT

public:
    struct Row {
        /// Shown verbatim, monospaced.
        QString path;
        /// The caption line below the path; empty: none.
        QString detail;
        /// The trailing size text; empty: none.
        QString size;
        bool tracked = false;
        bool trackingUnknown = false;
    };

    /// Data roles of each row's item, beyond the display and tooltip texts.
    enum Role {
        pathRole = Qt::UserRole + 1,
        detailRole,
        sizeRole,
        trackedRole,
        trackingUnknownRole,
    };

    explicit CleanupItemList(QWidget *parent = nullptr);

    void addRow(const Row &row);

    /// The row of `index` as it was added.
    Row row(int index) const;

    /// Rows can be selected, and Ctrl+C or the context menu's "Copy" puts the captions of the selected rows (the
    /// path of a row without one) on the clipboard, one per line. Off by default.
    void setCopyable(bool copyable);

    /// The text "Copy" puts on the clipboard for the selected rows, in list order.
    QString selectedText() const;

    /// The height of a row's caption wrapped into `width`: lines break between words, or inside a word (a path)
    /// too long for a line.
    static int captionHeight(const QString &caption, int width);

    /// The monospaced font of the rows' paths: the system's fixed font at the callout size.
    static QFont pathFont();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void copySelection() const;

    bool m_copyable = false;
};

} // namespace quarnel
