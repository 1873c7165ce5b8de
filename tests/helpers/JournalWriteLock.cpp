#include "helpers/JournalWriteLock.h"

#include <QDeadlineTimer>

JournalWriteLock::JournalWriteLock(const QString& databaseFile)
{
    m_holder.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                              QStringLiteral("import sqlite3, sys\n"
                                                             "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                             "db.execute('BEGIN IMMEDIATE')\n"
                                                             "print('locked', flush=True)\n"
                                                             "sys.stdin.readline()\n"
                                                             "db.execute('ROLLBACK')\n"),
                                              databaseFile});
}

bool JournalWriteLock::isHeld()
{
    if (!m_held && m_holder.waitForStarted(20000)) {
        const QDeadlineTimer deadline(20000);
        while (!m_holder.canReadLine() && m_holder.state() == QProcess::Running && !deadline.hasExpired())
            m_holder.waitForReadyRead(100);
        m_held = m_holder.canReadLine() && m_holder.readLine().trimmed() == "locked";
    }
    return m_held;
}

void JournalWriteLock::release()
{
    if (m_holder.state() == QProcess::NotRunning)
        return;
    m_holder.write("\n");
    m_holder.closeWriteChannel();
    if (!m_holder.waitForFinished(10000)) {
        m_holder.kill();
        m_holder.waitForFinished();
    }
    m_held = false;
}
