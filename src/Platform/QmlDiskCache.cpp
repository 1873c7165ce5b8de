#include "Platform/QmlDiskCache.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstring>
#include <elf.h>
#include <link.h>

namespace {

constexpr char kDisableVariable[] = "QML_DISABLE_DISK_CACHE";
constexpr char kPathVariable[] = "QML_DISK_CACHE_PATH";

QString cacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/qmlcache");
}

size_t alignedToFour(size_t size)
{
    return (size + 3) & ~size_t(3);
}

// The GNU build id note among the program's own note segments (the first
// object the dynamic loader lists is the program).
int findBuildId(dl_phdr_info* info, size_t, void* data)
{
    auto* result = static_cast<QString*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* cursor = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        const unsigned char* end = cursor + header.p_memsz;
        while (cursor + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, cursor, sizeof note);
            const unsigned char* name = cursor + sizeof note;
            const unsigned char* description = name + alignedToFour(note.n_namesz);
            const unsigned char* next = description + alignedToFour(note.n_descsz);
            if (next > end)
                break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0
                && note.n_descsz > 0) {
                *result = QString::fromLatin1(
                    QByteArray(reinterpret_cast<const char*>(description), int(note.n_descsz)).toHex());
                return 1;
            }
            cursor = next;
        }
    }
    return 1; // only the program itself is looked at
}

} // namespace

namespace QmlDiskCache {

QString buildId()
{
    static const QString id = [] {
        QString found;
        dl_iterate_phdr(findBuildId, &found);
        return found;
    }();
    return id;
}

QString folderOfThisBuild()
{
    const QString id = buildId();
    return id.isEmpty() ? QString() : cacheRoot() + QLatin1Char('/') + id + QLatin1Char('/');
}

void useFolderOfThisBuild()
{
    if (!qEnvironmentVariableIsEmpty(kDisableVariable))
        return;
    const QString folder = folderOfThisBuild();
    if (folder.isEmpty()) {
        qputenv(kDisableVariable, "1");
        return;
    }
    // Set over any inherited value: a program started by another one (a
    // test, a second instance) must not use that one's folder. Once set, the
    // environment is left alone (other threads may be reading it by then).
    const QByteArray path = QFile::encodeName(folder);
    if (qgetenv(kPathVariable) != path)
        qputenv(kPathVariable, path);
}

int removeOtherBuilds()
{
    const QString id = buildId();
    QDir root(cacheRoot());
    if (!root.exists())
        return 0;
    static const QRegularExpression buildFolderName(QStringLiteral("^[0-9a-f]{8,128}$"));
    int removed = 0;
    const QFileInfoList entries = root.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            if (entry.fileName() == id || !buildFolderName.match(entry.fileName()).hasMatch())
                continue;
            if (QDir(entry.absoluteFilePath()).removeRecursively())
                ++removed;
        } else if (entry.suffix() == QLatin1String("qmlc") || entry.suffix() == QLatin1String("jsc")
                   || entry.suffix() == QLatin1String("mjsc")) {
            if (QFile::remove(entry.absoluteFilePath()))
                ++removed;
        }
    }
    return removed;
}

} // namespace QmlDiskCache
