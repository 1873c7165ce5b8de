#include "helpers/SecondLaunch.h"

#include <QElapsedTimer>
#include <QProcess>

SecondLaunch SecondLaunch::run(const QString& program, const QStringList& arguments,
                               const QProcessEnvironment& environment, int timeoutMs)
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
    how += " after " + QByteArray::number(elapsedMs) + " ms; ";
    if (output.isEmpty())
        return how + "it printed nothing";
    constexpr qsizetype kLast = 700;
    return how + "it printed:\n" + (output.size() > kLast ? "…" + output.right(kLast) : output);
}
