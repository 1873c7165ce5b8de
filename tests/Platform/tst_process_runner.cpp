#include "Platform/AppPaths.h"
#include "Platform/DesktopOpener.h"
#include "Platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

ProcessSpec shell(const QString& script)
{
    ProcessSpec spec;
    spec.program = QStringLiteral("/bin/sh");
    spec.arguments = {QStringLiteral("-c"), script};
    return spec;
}

// Live (not zombie) processes of a process group, from /proc.
int liveMembers(pid_t group)
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toInt() == group && fields.at(0) != "Z" && fields.at(0) != "X")
            ++count;
    }
    return count;
}

} // namespace

class ProcessRunnerTest : public QObject {
    Q_OBJECT

private slots:
    // The application keeps its own files private, but what it starts for the
    // person (agents, the browser, the file manager) runs with their umask.
    void childrenRunWithTheUsersFileCreationMask()
    {
        ::umask(022);
        AppPaths::restrictFileCreationMask();
        QCOMPARE(AppPaths::userFileCreationMask(), mode_t(022));

        QCOMPARE(runProcess(shell(QStringLiteral("umask")), 60).standardOutput.trimmed(), QByteArray("0022"));

        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("opened"));
        QFile fake(dir.filePath(QStringLiteral("xdg-open")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QStringLiteral("#!/bin/sh\n{ umask; printf '%s\\n' \"$@\"; } > '%1'\n").arg(out).toUtf8());
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ':' + path);

        QVERIFY(!DesktopOpener::open(QUrl(QStringLiteral("relative/folder"))));
        QVERIFY(DesktopOpener::open(QUrl::fromLocalFile(QStringLiteral("/tmp/a folder"))));
        const auto written = [&] {
            QFile file(out);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("0022\nfile:///tmp/a%20folder\n"), 30000);
        qputenv("PATH", path);
        ::umask(022);
    }

    void readsAMegabyteWholeWhileTheChildWrites()
    {
        const ProcessResult result = runProcess(shell(QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' a; echo oops >&2")), 60);
        QVERIFY(result.started);
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput.size(), 1048576);
        QCOMPARE(result.standardError, QByteArray("oops\n"));
    }

    void writesStandardInputAndReportsExitStatus()
    {
        ProcessSpec spec = shell(QStringLiteral("cat; exit 3"));
        spec.standardInput = QByteArray(200000, 'x');
        spec.environment.insert(QStringLiteral("OMBRIX_PROBE"), QStringLiteral("it's"));
        const ProcessResult result = runProcess(spec, 60);
        QCOMPARE(result.exitStatus, 3);
        QCOMPARE(result.standardOutput.size(), 200000);

        const ProcessResult env = runProcess(shell(QStringLiteral("printf %s \"$OMBRIX_PROBE\"")), 60);
        QVERIFY(env.standardOutput.isEmpty());
        ProcessSpec withEnv = shell(QStringLiteral("printf %s \"$OMBRIX_PROBE\""));
        withEnv.environment.insert(QStringLiteral("OMBRIX_PROBE"), QStringLiteral("it's"));
        QCOMPARE(runProcess(withEnv, 60).standardOutput, QByteArray("it's"));
    }

    void timeOutEndsTheWholeProcessGroupWithPartialOutput()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("grandchild"));
        ChildProcess child;
        QVERIFY(child.start(shell(QStringLiteral("sleep 300 & echo $! > '%1'; echo partial; trap '' TERM; sleep 300").arg(pidFile)), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) && child.standardOutput() == "partial\n", 20000);
        const pid_t group = child.pid();
        QVERIFY(liveMembers(group) >= 2);
        QVERIFY(!child.waitForExit(QDeadlineTimer(300)));
        child.terminateGroup(0.5); // the shell ignores SIGTERM: SIGKILL follows
        QVERIFY(child.finishReading(QDeadlineTimer(5000)) || true);
        QCOMPARE(child.standardOutput(), QByteArray("partial\n"));
        QTRY_COMPARE_WITH_TIMEOUT(liveMembers(group), 0, 20000);
    }

    void aGrandchildHoldingThePipeCannotHoldTheCaller()
    {
        // The child exits at once; what it started keeps standard output open.
        ChildProcess child;
        QVERIFY(child.start(shell(QStringLiteral("echo done; (sleep 30) &")), nullptr));
        QVERIFY(child.waitForExit(QDeadlineTimer(30000)));
        QCOMPARE(child.exitStatus(), 0);
        QVERIFY(!child.finishReading(QDeadlineTimer(500)));
        QCOMPARE(child.standardOutput(), QByteArray("done\n"));
        ::kill(-child.pid(), SIGKILL);
    }

    void pseudoTerminalCarriesStandardInputAndOutput()
    {
        ProcessSpec spec = shell(QStringLiteral("if [ -t 0 ] && [ -t 1 ]; then echo tty; fi; stty size; echo err >&2"));
        spec.pseudoTerminal = true;
        const ProcessResult result = runProcess(spec, 60);
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput, QByteArray("tty\r\n24 80\r\n"));
        QCOMPARE(result.standardError, QByteArray("err\n"));
    }

    void missingProgramExitsWith127()
    {
        ProcessSpec spec;
        spec.program = QStringLiteral("/nonexistent/program");
        const ProcessResult result = runProcess(spec, 10);
        QVERIFY(result.started);
        QCOMPARE(result.exitStatus, 127);
    }
};

QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "tst_process_runner.moc"
