#include "Platform/FreedMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr qsizetype kFileBytes = 4 << 20;

// Resident kilobytes of the mapping that starts at `address`, as the kernel
// counts them.
qint64 residentKilobytes(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray start = QByteArray::number(quintptr(address), 16) + '-';
    static const QRegularExpression header(QStringLiteral("^[0-9a-f]+-[0-9a-f]+ "));
    bool inMapping = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (header.match(QString::fromLatin1(line)).hasMatch()) {
            inMapping = line.startsWith(start);
            continue;
        }
        if (inMapping && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class FreedMemoryTest : public QObject {
    Q_OBJECT

private slots:
    // A file's pages read through a read-only mapping go back to the kernel
    // and read the same afterwards; pages the program wrote stay as written.
    void readOnlyFilePagesGoBackAndWrittenPagesStay()
    {
        // Beside the test program: a file system with a disk behind it, where
        // a clean page can be dropped and read back.
        QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/freed-memory-XXXXXX"));
        QVERIFY(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("pages")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        struct statfs where {};
        QVERIFY(fstatfs(file.handle(), &where) == 0);
        if (where.f_type == TMPFS_MAGIC)
            QSKIP("the build folder is in memory: its pages have nowhere to go back to");
        QByteArray content(kFileBytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(content.data()), kFileBytes / 4);
        QCOMPARE(file.write(content), kFileBytes);
        QVERIFY(file.flush());
        QVERIFY(fdatasync(file.handle()) == 0); // written pages are clean only once on disk

        const long page = sysconf(_SC_PAGESIZE);
        auto* readOnly = static_cast<const char*>(mmap(nullptr, kFileBytes, PROT_READ, MAP_PRIVATE, file.handle(), 0));
        QVERIFY(readOnly != MAP_FAILED);
        auto* written = static_cast<char*>(mmap(nullptr, kFileBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.handle(), 0));
        QVERIFY(written != MAP_FAILED);
        if (madvise(const_cast<char*>(readOnly), size_t(page), MADV_PAGEOUT) != 0)
            QSKIP("this kernel cannot take pages back on request");
        quint64 sum = 0;
        for (qsizetype at = 0; at < kFileBytes; at += page) {
            sum += quint8(readOnly[at]);
            written[at] = char(~readOnly[at]);
        }
        QVERIFY(sum > 0);
        QVERIFY2(residentKilobytes(readOnly) >= kFileBytes / 1024 * 9 / 10,
                 qPrintable(QString::number(residentKilobytes(readOnly))));

        returnUnsharedCodeToSystem();

        const qint64 left = residentKilobytes(readOnly);
        QVERIFY2(left >= 0 && left < kFileBytes / 1024 / 10, qPrintable(QString::number(left)));
        QVERIFY(std::equal(readOnly, readOnly + kFileBytes, content.constData()));
        for (qsizetype at = 0; at < kFileBytes; at += page)
            QCOMPARE(written[at], char(~content.at(at)));
        munmap(written, kFileBytes);
        munmap(const_cast<char*>(readOnly), kFileBytes);
    }
};

QTEST_GUILESS_MAIN(FreedMemoryTest)
#include "tst_freed_memory.moc"
