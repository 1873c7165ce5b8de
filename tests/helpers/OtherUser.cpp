#include "helpers/OtherUser.h"
#include "helpers/TestPaths.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace OtherUser {

bool isAvailable()
{
    return ::getuid() == 0;
}

void startSocketPeer(QProcess& process, const QTemporaryDir& dir, const QStringList& arguments)
{
    const QString copy = dir.filePath(QStringLiteral("socket_peer"));
    if (!QFile::exists(copy)) {
        QFile::copy(TestPaths::programs("/socket_peer"), copy);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
    }
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=%1").arg(kUid), QStringLiteral("--regid=%1").arg(kUid),
                              QStringLiteral("--clear-groups"), copy}
                      + arguments);
}

void openForTraversal(const QStringList& folders)
{
    for (const QString& folder : folders)
        ::chmod(QFile::encodeName(folder).constData(), 0711);
}

} // namespace OtherUser
