// The built program at launch, driven from outside: its first purge leaves a
// person's files alone when the recordings folder is a link out of the
// application folder, and keeps the recordings that a recovered database no
// longer lists.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

namespace {

// XDG folders of one launch in a temporary folder.
class Sandbox {
public:
    Sandbox()
    {
        QDir root(m_dir.path());
        for (const char* name : {"data/Ombrix", "config", "runtime", "home"})
            root.mkpath(QLatin1String(name));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString applicationFolder() const { return path(QStringLiteral("data/Ombrix")); }

    // A file last changed two hours ago, well past the sweep's age limit.
    void writeOldFile(const QString& file, const QByteArray& bytes) const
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

    void start(QProcess& process) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.remove(QStringLiteral("OMBRIX_HOME"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(OMBRIX_BINARY));
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    }

private:
    QTemporaryDir m_dir;
};

void stop(QProcess& process)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY2(process.waitForFinished(20000), "ombrix did not end on SIGTERM");
}

} // namespace

class StorageLaunchTest : public QObject {
    Q_OBJECT

private slots:
    void linkedRecordingsFolderKeepsThePersonsFiles()
    {
        Sandbox sandbox;
        // The recordings folder leads to a folder of the person's own.
        const QString own = sandbox.path(QStringLiteral("home/Documents"));
        const QString letter = QDir(own).filePath(QStringLiteral("letter.odt"));
        const QString nested = QDir(own).filePath(QStringLiteral("taxes/2023.pdf"));
        const QString segmentNamed = QDir(own).filePath(QStringLiteral("20240101_080000000.mp4"));
        sandbox.writeOldFile(letter, "Dear reader");
        sandbox.writeOldFile(nested, "figures");
        sandbox.writeOldFile(segmentNamed, "a video of mine");
        QVERIFY(QFile::link(own, QDir(sandbox.applicationFolder()).filePath(QStringLiteral("recordings"))));

        QProcess ombrix;
        sandbox.start(ombrix);
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += ombrix.readAllStandardOutput()).contains("Not purging the recordings folder"), 30000);
        guard.dismiss();
        stop(ombrix);

        for (const QString& file : {letter, nested, segmentNamed})
            QVERIFY2(QFile::exists(file), qPrintable(file));
    }

    void recoveredDatabaseKeepsTheRecordings()
    {
        Sandbox sandbox;
        const QString recordings = QDir(sandbox.applicationFolder()).filePath(QStringLiteral("recordings"));
        const QStringList segments{QDir(recordings).filePath(QStringLiteral("20240101_080000000.mp4")),
                                   QDir(recordings).filePath(QStringLiteral("20240101_081000000.mp4"))};
        for (const QString& segment : segments)
            sandbox.writeOldFile(segment, QByteArray(4096, 's'));
        // A damaged database and no backup: the program starts afresh.
        sandbox.writeOldFile(QDir(sandbox.applicationFolder()).filePath(QStringLiteral("chunks.sqlite")), "not a database");

        QProcess ombrix;
        sandbox.start(ombrix);
        auto guard = qScopeGuard([&] { ombrix.kill(); ombrix.waitForFinished(); });
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += ombrix.readAllStandardOutput()).contains("Keeping 2 recordings"), 30000);
        guard.dismiss();
        stop(ombrix);

        for (const QString& segment : segments)
            QVERIFY2(QFile::exists(segment), qPrintable(segment));
        // The damaged database is kept aside.
        QCOMPARE(QDir(sandbox.applicationFolder()).entryList({QStringLiteral("chunks.sqlite.corrupt-*")}, QDir::Files).size(), 1);
    }
};

QTEST_GUILESS_MAIN(StorageLaunchTest)
#include "tst_x11_storage_launch.moc"
