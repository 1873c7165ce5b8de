#include "Platform/FreedMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <link.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <sys/wait.h>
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

struct Span {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// What the loader wrote into every loaded object (relocated pointers, made
// read-only afterwards), and the code segment of the object holding `code`.
struct LoadedSpans {
    QList<Span> relocated;
    Span codeOf;
    const void* code = nullptr;
};

int collectSpans(dl_phdr_info* object, size_t, void* data)
{
    auto& spans = *static_cast<LoadedSpans*>(data);
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        const Span span{object->dlpi_addr + segment.p_vaddr, object->dlpi_addr + segment.p_vaddr + segment.p_memsz};
        if (segment.p_type == PT_GNU_RELRO)
            spans.relocated.append(span);
        const auto code = reinterpret_cast<uintptr_t>(spans.code);
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) && code >= span.begin && code < span.end)
            spans.codeOf = span;
    }
    return 0;
}

quint64 fingerprint(const QList<Span>& spans)
{
    quint64 print = 14695981039346656037ull;
    for (const Span& span : spans) {
        for (auto* byte = reinterpret_cast<const quint8*>(span.begin); byte < reinterpret_cast<const quint8*>(span.end); ++byte)
            print = (print ^ *byte) * 1099511628211ull;
    }
    return print;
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

    // The code of a library the program links is unmapped, whoever else
    // maps it, and runs again when called; what the loader wrote into the
    // loaded objects (pointers made read-only after relocation) stays.
    void libraryCodeIsUnmappedAndWhatTheLoaderWroteStays()
    {
        LoadedSpans spans;
        spans.code = reinterpret_cast<const void*>(&qVersion);
        dl_iterate_phdr(collectSpans, &spans);
        QVERIFY(spans.codeOf.end > spans.codeOf.begin);
        QVERIFY(!spans.relocated.isEmpty());
        const long page = sysconf(_SC_PAGESIZE);
        const uintptr_t codeStart = spans.codeOf.begin & ~uintptr_t(page - 1);
        const quint64 before = fingerprint(spans.relocated);
        // Every page of the library's code resident in this process.
        QVERIFY(fingerprint({spans.codeOf}) != 0);
        const qint64 resident = residentKilobytes(reinterpret_cast<const void*>(codeStart));
        QVERIFY2(resident * 1024 >= qint64(spans.codeOf.end - spans.codeOf.begin) * 9 / 10,
                 qPrintable(QString::number(resident)));

        // Another process maps the same pages (a copy of this one that reads
        // them, then waits): the kernel keeps them in memory, so only
        // unmapping them helps.
        int ready[2];
        int done[2];
        QVERIFY(pipe(ready) == 0 && pipe(done) == 0);
        const pid_t sharer = fork();
        QVERIFY(sharer >= 0);
        if (sharer == 0) {
            close(ready[0]);
            close(done[1]);
            quint8 sum = 0;
            for (uintptr_t at = spans.codeOf.begin; at < spans.codeOf.end; at += uintptr_t(page))
                sum ^= *reinterpret_cast<const volatile quint8*>(at);
            char byte = char(sum);
            const bool told = write(ready[1], &byte, 1) == 1;
            _exit(told && read(done[0], &byte, 1) >= 0 ? 0 : 1);
        }
        close(ready[1]);
        close(done[0]);
        char byte;
        QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
        returnUnsharedCodeToSystem();
        close(done[1]);
        close(ready[0]);
        QCOMPARE(waitpid(sharer, nullptr, 0), sharer);

        const qint64 left = residentKilobytes(reinterpret_cast<const void*>(codeStart));
        QVERIFY2(left >= 0 && left < resident / 2, qPrintable(QStringLiteral("%1 of %2 kB").arg(left).arg(resident)));
        QCOMPARE(fingerprint(spans.relocated), before);
        QCOMPARE(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    }

    // Code touched by occasional work (a segment's start) stays while a
    // window needs the program's code and goes back once none does.
    void occasionalWorkHandsCodeBackOnlyWithoutWindow()
    {
        LoadedSpans spans;
        spans.code = reinterpret_cast<const void*>(&qVersion);
        dl_iterate_phdr(collectSpans, &spans);
        QVERIFY(spans.codeOf.end > spans.codeOf.begin);
        const long page = sysconf(_SC_PAGESIZE);
        const auto* codeStart = reinterpret_cast<const void*>(spans.codeOf.begin & ~uintptr_t(page - 1));
        const qint64 whole = qint64(spans.codeOf.end - spans.codeOf.begin) / 1024;
        for (const bool needed : {true, false}) {
            QVERIFY(fingerprint({spans.codeOf}) != 0);
            QVERIFY2(residentKilobytes(codeStart) >= whole * 9 / 10, qPrintable(QString::number(residentKilobytes(codeStart))));
            setCodeNeededByWindow(needed);
            returnCodeOfOccasionalWork();
            const qint64 left = residentKilobytes(codeStart);
            if (needed)
                QVERIFY2(left >= whole * 9 / 10, qPrintable(QStringLiteral("%1 of %2 kB").arg(left).arg(whole)));
            else
                QVERIFY2(left >= 0 && left < whole / 2, qPrintable(QStringLiteral("%1 of %2 kB").arg(left).arg(whole)));
        }
        setCodeNeededByWindow(true);
        QCOMPARE(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    }
};

QTEST_GUILESS_MAIN(FreedMemoryTest)
#include "tst_freed_memory.moc"
