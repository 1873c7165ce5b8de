#include "Platform/DesktopOpener.h"

#include "Platform/AppPaths.h"
#include "Platform/GraphicsBackend.h"

#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace DesktopOpener {

bool open(const QUrl& url) { return open(url, {}); }

bool open(const QUrl& url, std::function<void(const QString& reason)> failed)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    auto* process = new QProcess;
    process->setProgram(opener);
    // An absolute URL always starts with its scheme, so it cannot read as an option.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessEnvironment(GraphicsBackend::environmentForDesktopPrograms());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const mode_t mask = AppPaths::userFileCreationMask();
    process->setChildProcessModifier([mask] { ::umask(mask); });
    QObject::connect(process, &QProcess::finished, process, [process, failed](int exitCode, QProcess::ExitStatus status) {
        if (failed && (status != QProcess::NormalExit || exitCode != 0))
            failed(status == QProcess::NormalExit ? QStringLiteral("xdg-open exited with status %1").arg(exitCode)
                                                  : QStringLiteral("xdg-open crashed"));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (failed)
            failed(process->errorString());
        process->deleteLater();
    });
    process->start();
    return true;
}

} // namespace DesktopOpener
