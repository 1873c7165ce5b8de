#include "Platform/Console.h"

#include <QMutex>
#include <cstdio>

namespace {
QMutex& mutex()
{
    static QMutex m;
    return m;
}
int g_captureDepth = 0;
QStringList& captured()
{
    static QStringList lines;
    return lines;
}
} // namespace

namespace Console {

void print(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    QMutexLocker lock(&mutex());
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (g_captureDepth > 0)
        captured().append(line);
}

Capture::Capture()
{
    QMutexLocker lock(&mutex());
    if (g_captureDepth++ == 0)
        captured().clear();
}

Capture::~Capture()
{
    QMutexLocker lock(&mutex());
    if (--g_captureDepth == 0)
        captured().clear();
}

QStringList Capture::lines() const
{
    QMutexLocker lock(&mutex());
    return captured();
}

QStringList Capture::linesStartingWith(const QString& prefix) const
{
    QStringList out;
    for (const QString& l : lines())
        if (l.startsWith(prefix))
            out.append(l);
    return out;
}

bool Capture::contains(const QString& line) const
{
    return lines().contains(line);
}

void Capture::clear()
{
    QMutexLocker lock(&mutex());
    captured().clear();
}

} // namespace Console
