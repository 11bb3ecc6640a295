#pragma once

#include "app/ui/Announcement.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace quarnel::test
{

/// What `announce` says while it lives, in order: the names its notification shows with. Read from the widgets
/// themselves, since the offscreen platform has no assistive tools to send accessibility events to.
class AnnouncementRecorder : public QObject
{
public:
    AnnouncementRecorder() { qApp->installEventFilter(this); }

    ~AnnouncementRecorder() override { qApp->removeEventFilter(this); }

    QStringList said() const { return m_said; }

    void clear() { m_said.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String(announcementObjectName))
            m_said.append(static_cast<QWidget *>(watched)->accessibleName());
        return false;
    }

private:
    QStringList m_said;
};

} // namespace quarnel::test
