#include "helpers/AnnouncementListener.h"

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

AnnouncementListener::AnnouncementListener(const AppSandbox& sandbox, int timeoutMs)
    : m_process(sandbox.listenToAnnouncements(timeoutMs))
{
}

AnnouncementListener::~AnnouncementListener()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

QStringList AnnouncementListener::heard()
{
    if (!m_process)
        return m_heard;
    m_pending += m_process->readAll();
    qsizetype end = 0;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_heard.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
    return m_heard;
}

bool AnnouncementListener::waitForCount(qsizetype count, int timeoutMs)
{
    return BoundedWait::lastReading([this] { return heard().size(); }, [count](qsizetype done) { return done >= count; },
                                    timeoutMs)
        >= count;
}
