#include "helpers/SecondLaunch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <map>

namespace {

QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// What a process's main thread is doing now: its state, the kernel function
// it waits in and its system call ("sleeping in unix_stream_read_generic
// (recvfrom)"); empty when it is gone.
QByteArray whatItIsDoing(qint64 pid)
{
    if (pid <= 0)
        return {};
    // "pid (name) S …": the state follows the name's closing parenthesis.
    const QByteArray stat = procFile(pid, "stat");
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= stat.size())
        return {};
    static const std::map<char, const char*> states = {
        {'R', "running"}, {'S', "sleeping"}, {'D', "in an uninterruptible wait"}, {'T', "stopped"}, {'Z', "a zombie"}};
    const auto state = states.find(stat.at(nameEnd + 2));
    QByteArray doing = state != states.end() ? QByteArray(state->second) : stat.mid(nameEnd + 2, 1);
    if (const QByteArray waitsIn = procFile(pid, "wchan"); !waitsIn.isEmpty() && waitsIn != "0")
        doing += " in " + waitsIn;
    static const std::map<int, const char*> calls = {
        {0, "read"},       {1, "write"},     {7, "poll"},      {20, "writev"},     {35, "nanosleep"},
        {42, "connect"},   {45, "recvfrom"}, {59, "execve"},   {61, "wait4"},      {74, "fsync"},
        {75, "fdatasync"}, {202, "futex"},   {230, "clock_nanosleep"}, {232, "epoll_wait"}, {271, "ppoll"}};
    const QByteArray call = procFile(pid, "syscall").split(' ').constFirst();
    bool isNumber = false;
    const int number = call.toInt(&isNumber);
    if (isNumber) {
        const auto named = calls.find(number);
        doing += " (" + (named != calls.end() ? QByteArray(named->second) : "system call " + call) + ")";
    }
    return doing;
}

} // namespace

SecondLaunch SecondLaunch::run(const QString& program, const QStringList& arguments,
                               const QProcessEnvironment& environment, int timeoutMs, qint64 runningInstance)
{
    SecondLaunch launch;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        launch.timedOut = process.state() != QProcess::NotRunning;
        if (launch.timedOut) {
            launch.launchWasDoing = whatItIsDoing(process.processId());
            launch.instanceWasDoing = whatItIsDoing(runningInstance);
        }
        process.kill();
        process.waitForFinished();
    }
    launch.elapsedMs = elapsed.elapsed();
    launch.output = process.readAll();
    if (!launch.timedOut && process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart)
        launch.status = process.exitCode();
    return launch;
}

QByteArray SecondLaunch::report() const
{
    QByteArray how = timedOut ? QByteArrayLiteral("still running, killed") : QByteArray("status ") + QByteArray::number(status);
    how += " after " + QByteArray::number(elapsedMs) + " ms";
    if (!launchWasDoing.isEmpty())
        how += "; it was " + launchWasDoing;
    if (!instanceWasDoing.isEmpty())
        how += "; the running instance's window thread was " + instanceWasDoing;
    if (output.isEmpty())
        return how + "; it printed nothing";
    constexpr qsizetype kLast = 600;
    return how + "; it printed:\n" + (output.size() > kLast ? "…" + output.right(kLast) : output);
}
