#include "Platform/DesktopOpener.h"

#include "Platform/AppPaths.h"
#include "Platform/GraphicsBackend.h"

#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace DesktopOpener {

bool open(const QUrl& url)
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
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
    return true;
}

} // namespace DesktopOpener
