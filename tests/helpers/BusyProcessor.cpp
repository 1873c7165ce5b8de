#include "helpers/BusyProcessor.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A lock on the processor among the test programs of this machine: the
// open file, or -1 when another holds it (blocking: waits for it).
int claim(int cpu, bool wait)
{
    const QByteArray path = QFile::encodeName(QDir::temp().filePath(QStringLiteral("ombrix-busy-processor-%1.lock").arg(cpu)));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

BusyProcessor::BusyProcessor(int busy)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    // The last free one; when all are held, the last.
    int last = -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && m_cpu < 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        if (last < 0)
            last = cpu;
        if ((m_claim = claim(cpu, false)) >= 0)
            m_cpu = cpu;
    }
    if (m_cpu < 0 && last >= 0) {
        m_claim = claim(last, true);
        m_cpu = last;
    }
    for (int i = 0; i < busy; ++i) {
        auto program = std::make_unique<QProcess>();
        program->setStandardOutputFile(QProcess::nullDevice());
        if (!startOnIt([&program] {
                program->start(QStringLiteral("yes"), {});
                return program->waitForStarted(10000);
            }))
            return;
        m_busy.push_back(std::move(program));
    }
}

BusyProcessor::~BusyProcessor()
{
    for (const auto& program : m_busy) {
        program->kill();
        program->waitForFinished(10000);
    }
    if (m_claim >= 0)
        ::close(m_claim);
}

bool BusyProcessor::isBusy(int busy) const
{
    return int(m_busy.size()) == busy
        && std::all_of(m_busy.begin(), m_busy.end(), [](const auto& p) { return p->state() == QProcess::Running; });
}
