#include "helpers/HeldConnections.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QTest>

HeldConnections::HeldConnections(const QString& mode, const QString& socket, int count)
{
    m_program.start(TestPaths::programs("/socket_peer"), {mode, socket, QString::number(count)});
}

HeldConnections::~HeldConnections()
{
    release();
}

QByteArray HeldConnections::report(int timeoutMs)
{
    // The listener may be in this process: it must keep accepting meanwhile.
    QTest::qWaitFor([&] { return (m_output += m_program.readAllStandardOutput()).contains('\n'); }, timeoutMs);
    return m_output.left(m_output.indexOf('\n'));
}

bool HeldConnections::release()
{
    if (m_program.state() == QProcess::NotRunning)
        return true;
    m_program.closeWriteChannel(); // the program ends with its standard input
    return m_program.waitForFinished(10000);
}

DescriptorLimit::DescriptorLimit(int headroom)
{
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    int highest = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        highest = std::max(highest, entry.toInt());
    rlimit lowered = m_saved;
    lowered.rlim_cur = rlim_t(highest + 1 + headroom);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
}

DescriptorLimit::DescriptorLimit(Soft soft)
{
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit lowered = m_saved;
    lowered.rlim_cur = std::min(soft.limit, m_saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
}

DescriptorLimit::~DescriptorLimit()
{
    ::setrlimit(RLIMIT_NOFILE, &m_saved);
}
