#pragma once

#include <QAction>

namespace quarnel
{

class Updater;

/// "Check for Updates…": starts a check through the updater; enabled exactly while the updater says a check may
/// begin, following it live.
class CheckForUpdatesMenuItem : public QAction
{
    Q_OBJECT

public:
    /// `updater` must outlive the item.
    CheckForUpdatesMenuItem(Updater &updater, QObject *parent);
};

} // namespace quarnel
