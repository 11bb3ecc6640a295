#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quarnel
{

class SymbolView;

/// The empty state of a list or pane: a large symbol, a title, an optional description and an optional button,
/// centred. `overlay` lays it over another widget (a table's viewport), following that widget's size; the owner
/// shows and hides it. Title and description are verbatim text.
class ContentUnavailableView : public QWidget
{
    Q_OBJECT

public:
    ContentUnavailableView(
        const QString &symbol, const QString &title, const QString &description = QString(), QWidget *parent = nullptr);

    /// The view for a search that found nothing: the magnifying glass, "No Results for “query”" and a hint to check
    /// the spelling.
    static ContentUnavailableView *forSearch(const QString &query, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setTitle(const QString &title);

    /// An empty description hides it.
    void setDescription(const QString &description);

    /// Changes the view to the search state for `query`.
    void setSearchQuery(const QString &query);

    /// A push button under the texts; created on first use (hidden until then). Its clicks are the owner's.
    QPushButton *button(const QString &title);

    QString title() const;
    QString description() const;

    /// Lays this view over `target` and keeps it covering it when `target` is resized or moved. Over an item view
    /// (or its viewport) this view is a sibling of the item view, where assistive tools find it; elsewhere a child
    /// of `target`.
    void overlay(QWidget *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeOverTarget();
    void fitTitle();

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_view;
    QWidget *m_holder = nullptr;
    SymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
    QPushButton *m_button = nullptr;
};

} // namespace quarnel
