// The banner naming the folders the last scan could not read.
#pragma once

#include "app/model/UnreadableFoldersNotice.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quarnel
{

class DesktopActions;
class ScansModel;
class SymbolButton;

/// The orange banner above the project table naming the folders the last scan could not read, with a button that
/// dismisses it until the list of unreadable folders changes. Its tooltip lists every folder, one per line.
class UnreadableFoldersBanner : public QWidget
{
    Q_OBJECT

public:
    UnreadableFoldersBanner(ScansModel &scansModel, DesktopActions &desktopActions, QWidget *parent = nullptr);

    void setNotice(const UnreadableFoldersNotice &notice);

    const UnreadableFoldersNotice &notice() const { return m_notice; }

    /// The folders' tilde paths in notice order, one per line.
    static QString help(const UnreadableFoldersNotice &notice);

    QLabel *messageLabel() const { return m_message; }

    SymbolButton *dismissButton() const { return m_dismiss; }

    QPushButton *privacyButton() const { return m_privacy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ScansModel &m_scansModel;
    DesktopActions &m_desktopActions;
    UnreadableFoldersNotice m_notice;
    QWidget *m_card;
    QLabel *m_message;
    QPushButton *m_privacy;
    SymbolButton *m_dismiss;
};

} // namespace quarnel
