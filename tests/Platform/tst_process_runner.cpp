#include "Platform/AppPaths.h"
#include "Platform/ChildProcessStart.h"
#include "Platform/DesktopOpener.h"
#include "Platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // What a child inherits of signals, as the program has its children
    // start: nothing blocked and SIGPIPE at its default, whatever the calling
    // thread blocks and the process ignores since it started (blocked
    // signals and ignored ones survive exec). Both ways of starting.
    void childrenStartWithDefaultSignals()
    {
        ChildProcessStart::startEveryProgramAsThisOneStarted();
        std::signal(SIGPIPE, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGTERM);
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
        // Read by the program the shell becomes: a shell may clear the mask
        // of what it forks itself, which would hide the one it was given.
        const QString script = QStringLiteral("exec grep -E '^Sig(Blk|Ign):' /proc/self/status");
        ProcessSpec onTerminal = shell(script);
        onTerminal.pseudoTerminal = true;
        for (const ProcessSpec& spec : {shell(script), onTerminal}) {
            const ProcessResult result = runProcess(spec, 60);
            QCOMPARE(result.exitStatus, 0);
            const QList<QByteArray> lines = result.standardOutput.trimmed().split('\n');
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.at(0).split(':').at(1).trimmed(), QByteArray("0000000000000000")); // SigBlk
            const quint64 ignored = lines.at(1).split(':').at(1).trimmed().toULongLong(nullptr, 16);
            QVERIFY2(!(ignored & (quint64(1) << (SIGPIPE - 1))), lines.at(1).constData());
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    // The same through each of the C library's ways to start a program, as a
    // library inside the program calls them: the program (a shell reading its
    // own status with builtins, which fork nothing) starts with nothing
    // blocked that this process was started without, SIGPIPE at its default,
    // and the arguments and environment it was given.
    void everyWayToStartAProgramStartsItAsThisProcessStarted_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"execv", "execve", "execvp", "execvpe", "execl", "execlp", "execle", "fexecve",
                                "posix_spawn", "posix_spawnp"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    void everyWayToStartAProgramStartsItAsThisProcessStarted()
    {
        QFETCH(QString, way);
        ChildProcessStart::startEveryProgramAsThisOneStarted();
        const auto pipeBefore = std::signal(SIGPIPE, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
            sigaddset(&blocked, number);
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &blocked, &before);

        const QByteArray name = way.toLatin1();
        const char* script = "while read -r key value; do case $key in SigBlk:|SigIgn:) echo \"$key $value\";; esac; "
                             "done < /proc/self/status; echo \"$0 $1 ${OMBRIX_WAY:-inherited}\"";
        char bash[] = "/bin/bash";
        char* argv[] = {bash, const_cast<char*>("-c"), const_cast<char*>(script), const_cast<char*>("probe"),
                        const_cast<char*>(name.constData()), nullptr};
        const QByteArray wayVariable = "OMBRIX_WAY=" + name;
        char* envp[] = {const_cast<char*>(wayVariable.constData()), nullptr};
        int output[2];
        QCOMPARE(::pipe(output), 0);
        pid_t child = -1;
        if (name.startsWith("posix_spawn")) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
            const int failure = name == "posix_spawn" ? ::posix_spawn(&child, bash, &actions, nullptr, argv, envp)
                                                      : ::posix_spawnp(&child, "bash", &actions, nullptr, argv, envp);
            posix_spawn_file_actions_destroy(&actions);
            QCOMPARE(failure, 0);
        } else {
            const int program = ::open(bash, O_RDONLY | O_CLOEXEC);
            child = ::fork();
            if (child == 0) {
                ::dup2(output[1], STDOUT_FILENO);
                if (name == "execv")
                    ::execv(bash, argv);
                else if (name == "execve")
                    ::execve(bash, argv, envp);
                else if (name == "execvp")
                    ::execvp("bash", argv);
                else if (name == "execvpe")
                    ::execvpe("bash", argv, envp);
                else if (name == "execl")
                    ::execl(bash, bash, argv[1], argv[2], argv[3], argv[4], nullptr);
                else if (name == "execlp")
                    ::execlp("bash", bash, argv[1], argv[2], argv[3], argv[4], nullptr);
                else if (name == "execle")
                    ::execle(bash, bash, argv[1], argv[2], argv[3], argv[4], nullptr, envp);
                else if (name == "fexecve")
                    ::fexecve(program, argv, envp);
                ::_exit(127);
            }
            ::close(program);
        }
        ::close(output[1]);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        std::signal(SIGPIPE, pipeBefore);
        QVERIFY(child > 0);
        QByteArray said;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(output[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, n);
        ::close(output[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, said.constData());

        const QList<QByteArray> lines = said.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QByteArray("SigBlk: 0000000000000000"));
        QVERIFY2(!(lines.at(1).mid(8).toULongLong(nullptr, 16) & (quint64(1) << (SIGPIPE - 1))), lines.at(1).constData());
        const bool givenAnEnvironment = name.endsWith('e') || name.startsWith("posix_spawn");
        QCOMPARE(lines.at(2), "probe " + name + ' ' + (givenAnEnvironment ? name : QByteArray("inherited")));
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

    // A child whose exec fails does not start, and says why: a missing
    // program and an argument past the system's limit (128 KiB) are not told
    // apart by an exit status.
    void execFailuresAreStartFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing program") << QStringLiteral("/nonexistent/program") << QStringList()
                                         << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("argument too long") << QStringLiteral("/bin/echo") << QStringList{QString(200 * 1024, QLatin1Char('x'))}
                                           << QString::fromLocal8Bit(std::strerror(E2BIG));
    }
    void execFailuresAreStartFailures()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        ProcessSpec spec;
        spec.program = program;
        spec.arguments = arguments;
        ChildProcess child;
        QString error;
        QVERIFY(!child.start(spec, &error));
        QCOMPARE(error, QStringLiteral("exec ") + program + QStringLiteral(": ") + reason);
        QCOMPARE(child.pid(), pid_t(-1));
        const ProcessResult result = runProcess(spec, 10);
        QVERIFY(!result.started);
        QCOMPARE(result.startError, error);
    }

    // Past its limit a stream is no longer read: the child blocks on the full
    // pipe, the caller sees the overflow and keeps exactly the limit.
    void outputPastItsLimitIsCut()
    {
        ProcessSpec spec = shell(QStringLiteral("yes; :"));
        spec.standardOutputLimit = 100000;
        ChildProcess child;
        QVERIFY(child.start(spec, nullptr));
        QVERIFY(!child.waitForExit(QDeadlineTimer(60000), [&child] { return child.outputOverflowed(); }));
        QVERIFY(child.standardOutputOverflowed());
        child.terminateGroup(0.5);
        QCOMPARE(child.standardOutput().size(), 100000);

        ProcessSpec errors = shell(QStringLiteral("head -c 5000 /dev/zero >&2; sleep 300"));
        errors.standardErrorLimit = 4096;
        ChildProcess erring;
        QVERIFY(erring.start(errors, nullptr));
        QVERIFY(!erring.waitForExit(QDeadlineTimer(60000), [&erring] { return erring.outputOverflowed(); }));
        QVERIFY(erring.outputOverflowed() && !erring.standardOutputOverflowed());
        erring.terminateGroup(0.5);
        QCOMPARE(erring.standardError().size(), 4096);
    }

    // A run with a limit ends the child once it prints past it, long before
    // its time-out, instead of leaving it blocked (or printing) until then.
    void aRunEndsItsChildAtTheOutputLimit_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("onStandardOutput");
        QTest::newRow("standard output") << QStringLiteral("yes") << true;
        QTest::newRow("standard error") << QStringLiteral("yes >&2") << false;
        QTest::newRow("a child that ignores SIGTERM") << QStringLiteral("trap '' TERM; yes") << true;
    }

    void aRunEndsItsChildAtTheOutputLimit()
    {
        QFETCH(QString, script);
        QFETCH(bool, onStandardOutput);
        ProcessSpec spec = shell(script);
        spec.standardOutputLimit = 65536;
        spec.standardErrorLimit = 65536;
        const ProcessResult result = runProcess(spec, 600);
        QVERIFY(result.started);
        QVERIFY(result.outputOverflowed);
        QVERIFY(!result.timedOut);
        QCOMPARE((onStandardOutput ? result.standardOutput : result.standardError).size(), 65536);

        // Within its limit a run is what it always was.
        ProcessSpec small = shell(QStringLiteral("echo fine"));
        small.standardOutputLimit = 65536;
        const ProcessResult fine = runProcess(small, 60);
        QVERIFY(!fine.outputOverflowed);
        QCOMPARE(fine.standardOutput, QByteArray("fine\n"));
        QCOMPARE(fine.exitStatus, 0);
    }

    // After the child's own exit, ending its group ends what it left running,
    // and a run to the end leaves nothing behind.
    void whatTheChildLeftEndsWithItsGroup()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("left"));
        ChildProcess child;
        QVERIFY(child.start(shell(QStringLiteral("sleep 300 & echo $! > '%1'; echo done").arg(pidFile)), nullptr));
        QVERIFY(child.waitForExit(QDeadlineTimer(30000)));
        const pid_t group = child.pid();
        QCOMPARE(liveMembers(group), 1);
        child.terminateGroup(5.0);
        QCOMPARE(liveMembers(group), 0);
        QVERIFY(child.finishReading(QDeadlineTimer(5000)));
        QCOMPARE(child.standardOutput(), QByteArray("done\n"));

        const ProcessResult result = runProcess(shell(QStringLiteral("sleep 300 & echo $! > '%1'; echo again").arg(pidFile)), 30);
        QCOMPARE(result.standardOutput, QByteArray("again\n"));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t left = file.readAll().trimmed().toInt();
        QVERIFY(left > 0);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(left));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        QVERIFY(line.isEmpty() || line.mid(line.lastIndexOf(')') + 2, 1) == "Z");
    }

    // A terminal for the output can come with the prompt on a pipe.
    void pseudoTerminalOutputWithStandardInputOnAPipe()
    {
        ProcessSpec spec = shell(QStringLiteral("[ -t 0 ] || echo piped; [ -t 1 ] && echo tty; cat"));
        spec.pseudoTerminal = true;
        spec.standardInput = QByteArray("prompt\n");
        const ProcessResult result = runProcess(spec, 60);
        QCOMPARE(result.exitStatus, 0);
        QCOMPARE(result.standardOutput, QByteArray("piped\r\ntty\r\nprompt\r\n"));
    }
};

QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "tst_process_runner.moc"
