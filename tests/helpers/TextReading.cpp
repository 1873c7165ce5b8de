#include "helpers/TextReading.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <unistd.h>

namespace {

// The fields of a /proc stat file after the name in parentheses (the state
// first); empty when it can't be read. `name` is set to the name.
QList<QByteArray> statFields(const QString& path, QByteArray* name)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    *name = line.mid(open + 1, close - open - 1);
    return line.mid(close + 2).trimmed().split(' ');
}

// utime and stime (fields 14 and 15 of the stat line), in milliseconds; -1
// when the line is too short.
qint64 processorTimeOf(const QList<QByteArray>& fields)
{
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

} // namespace

namespace TextReading {

QImage screenOfText(int lines)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    QFont font;
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < lines; ++line)
        painter.drawText(24, 30 + line * 19,
                         QStringLiteral("%1. The quarterly report lists revenue, costs and the margin of every region, "
                                        "with notes on hiring, travel and the audit schedule")
                             .arg(line + 1));
    painter.end();
    return screen;
}

QList<pid_t> childProcesses(pid_t parent, const QByteArray& name)
{
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (!isNumber)
            continue;
        QByteArray processName;
        const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(pid), &processName);
        // state is field 3, the parent's pid field 4
        if (fields.size() > 1 && processName == name && fields.at(1).toInt() == parent && fields.at(0) != "Z"
            && fields.at(0) != "X")
            found.append(pid);
    }
    return found;
}

bool isRunning(pid_t pid, const QByteArray& name)
{
    QByteArray processName;
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(pid), &processName);
    return !fields.isEmpty() && processName == name && fields.at(0) != "Z" && fields.at(0) != "X";
}

int threadCount(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return 0;
}

qint64 processorTime(pid_t pid, const QByteArray& name)
{
    qint64 total = -1;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QByteArray threadName;
        const qint64 used = processorTimeOf(statFields(tasks.filePath(task + QStringLiteral("/stat")), &threadName));
        if (threadName == name && used >= 0)
            total = std::max<qint64>(total, 0) + used;
    }
    for (const pid_t child : childProcesses(pid, name)) {
        QByteArray processName;
        const qint64 used = processorTimeOf(statFields(QStringLiteral("/proc/%1/stat").arg(child), &processName));
        if (used >= 0)
            total = std::max<qint64>(total, 0) + used;
    }
    return total;
}

} // namespace TextReading
