// Reads the text of a drawn page and reports how many threads of the
// program's own name the process has before and after, "threads N M", then
// "lines K". Qt names the threads it starts; OpenMP's workers keep the
// program's name.
#include "Platform/TextRecognizer.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

QByteArray threadName(const QString& path)
{
    QFile comm(path + QStringLiteral("/comm"));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray();
}

int unnamedThreads()
{
    const QByteArray program = threadName(QStringLiteral("/proc/self"));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        count += threadName(tasks.filePath(task)) == program ? 1 : 0;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QImage page(1200, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font;
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 12; ++line)
        painter.drawText(40, 40 + line * 40, QStringLiteral("Line %1 of the quarterly report, revised for the board").arg(line + 1));
    painter.end();

    const int before = unnamedThreads();
    const qsizetype lines = TextRecognizer::recognizeLines(page).size();
    std::printf("threads %d %d\nlines %lld\n", before, unnamedThreads(), qlonglong(lines));
    return 0;
}
