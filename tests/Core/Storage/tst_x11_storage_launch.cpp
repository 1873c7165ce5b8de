// The built program at launch, driven from outside: its first purge leaves a
// person's files alone when the recordings folder is a link out of the
// application folder, and keeps the recordings that a recovered database no
// longer lists.

#include "helpers/AppSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file last changed two hours ago, well past the sweep's age limit.
void writeOldFile(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const time_t when = time(nullptr) - 7200;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
}

} // namespace

class StorageLaunchTest : public QObject {
    Q_OBJECT

private slots:
    void linkedRecordingsFolderKeepsThePersonsFiles()
    {
        AppSandbox sandbox;
        // The recordings folder leads to a folder of the person's own.
        const QString own = QDir(sandbox.homeFolder()).filePath(QStringLiteral("Documents"));
        const QStringList files{QDir(own).filePath(QStringLiteral("letter.odt")), QDir(own).filePath(QStringLiteral("taxes/2023.pdf")),
                                QDir(own).filePath(QStringLiteral("20240101_080000000.mp4"))};
        for (const QString& file : files)
            writeOldFile(file, "the person's own");
        QVERIFY(QDir().mkpath(sandbox.applicationFolder()));
        QVERIFY(QFile::link(own, QDir(sandbox.applicationFolder()).filePath(QStringLiteral("recordings"))));

        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput("Not purging the recordings folder", 30000), sandbox.output().constData());
        QVERIFY(sandbox.waitForOutput("AppDelegate: LLM analysis job started", 30000)); // up and running
        QCOMPARE(sandbox.terminate(), 0);
        for (const QString& file : files)
            QVERIFY2(QFile::exists(file), qPrintable(file));
    }

    void recoveredDatabaseKeepsTheRecordings()
    {
        AppSandbox sandbox;
        const QString recordings = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("recordings"));
        const QStringList segments{QDir(recordings).filePath(QStringLiteral("20240101_080000000.mp4")),
                                   QDir(recordings).filePath(QStringLiteral("20240101_081000000.mp4"))};
        for (const QString& segment : segments)
            writeOldFile(segment, QByteArray(4096, 's'));
        // A damaged database and no backup: the program starts afresh.
        writeOldFile(sandbox.databaseFile(), "not a database");

        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput("Keeping 2 recordings", 30000), sandbox.output().constData());
        QVERIFY(sandbox.waitForOutput("AppDelegate: LLM analysis job started", 30000)); // up and running
        QCOMPARE(sandbox.terminate(), 0);
        for (const QString& segment : segments)
            QVERIFY2(QFile::exists(segment), qPrintable(segment));
        // The damaged database is kept aside.
        QCOMPARE(QDir(sandbox.applicationFolder()).entryList({QStringLiteral("chunks.sqlite.corrupt-*")}, QDir::Files).size(), 1);
    }
};

QTEST_GUILESS_MAIN(StorageLaunchTest)
#include "tst_x11_storage_launch.moc"
