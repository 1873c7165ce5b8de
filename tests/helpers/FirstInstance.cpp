#include "helpers/FirstInstance.h"

#include "helpers/AppSandbox.h"
#include "helpers/OrderlyEnd.h"
#include "helpers/TestPaths.h"

#include <QDeadlineTimer>
#include <QFile>

FirstInstance::FirstInstance(const AppSandbox& sandbox)
{
    m_process.setProcessEnvironment(sandbox.environment());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(TestPaths::binary());
}

FirstInstance::~FirstInstance()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool FirstInstance::hasStarted() { return m_process.waitForStarted(10000); }

const QByteArray& FirstInstance::said()
{
    m_said += m_process.readAll();
    return m_said;
}

void FirstInstance::drain()
{
    m_process.waitForReadyRead(0);
    said();
}

std::optional<int> FirstInstance::waitForEnd(int timeoutMs, const std::function<void()>& whileRunning)
{
    const QDeadlineTimer bound(timeoutMs);
    while (m_process.state() == QProcess::Running && !bound.hasExpired()) {
        if (whileRunning)
            whileRunning();
        m_process.waitForFinished(20);
    }
    said();
    if (m_process.state() != QProcess::NotRunning)
        return std::nullopt;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QByteArray FirstInstance::endedInOrder(const std::function<void()>& whileRunning)
{
    const std::optional<int> status = waitForEnd(30000, whileRunning);
    if (!status)
        return "still running\n" + end();
    if (*status != 0)
        return "status " + QByteArray::number(*status) + "\n" + end();
    if (m_said.contains(OrderlyEnd::kCutShort) || !m_said.contains(OrderlyEnd::kCheckpointed))
        return "not in order\n" + end();
    return {};
}

bool FirstInstance::listensAt(const QString& socket)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray path = QFile::encodeName(socket);
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(7) == path && (fields.at(3).toUInt(nullptr, 16) & 0x10000) != 0)
            return true;
    }
    return false;
}

qint64 FirstInstance::lockHolder(const QString& file)
{
    QFile lock(file);
    return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
}
