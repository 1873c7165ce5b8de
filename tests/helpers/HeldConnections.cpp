#include "helpers/HeldConnections.h"

#include <QTest>

HeldConnections::HeldConnections(const QString& mode, const QString& socket, int count)
{
    m_program.start(QStringLiteral(OMBRIX_TEST_PROGRAMS_DIR "/socket_peer"), {mode, socket, QString::number(count)});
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
