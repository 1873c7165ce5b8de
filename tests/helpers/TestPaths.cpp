#include "helpers/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLevelsUp = 4;

QJsonObject readPaths()
{
    // The running program lies somewhere below the build folder
    // (tests/, tests/programs/, tools/, benchmarks/).
    QDir folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir();
    for (int level = 0; level <= kLevelsUp; ++level) {
        QFile file(folder.filePath(QStringLiteral("test-paths.json")));
        if (file.open(QIODevice::ReadOnly))
            return QJsonDocument::fromJson(file.readAll()).object();
        if (!folder.cdUp())
            break;
    }
    std::fprintf(stderr, "test-paths.json was not found above the running program\n");
    std::abort();
}

QString path(const char* key)
{
    static const QJsonObject paths = readPaths();
    return paths.value(QLatin1String(key)).toString();
}

} // namespace

QString TestPaths::binary() { return path("binary"); }
QString TestPaths::programs(const char* rest) { return path("programs") + QString::fromUtf8(rest); }
QString TestPaths::source(const char* rest) { return path("source") + QString::fromUtf8(rest); }
QString TestPaths::screenshots(const char* rest) { return path("screenshots") + QString::fromUtf8(rest); }
