#include "Platform/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <sys/stat.h>

namespace {

// Reads the keys of the [Desktop Entry] group that matter here. Entries that
// are hidden, not applications, or marked NoDisplay stay out of the list.
std::optional<DesktopEntry> readEntry(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    bool inMainGroup = false;
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    QString type;
    bool hidden = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.wmClass = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden")) && value == QLatin1String("true"))
            hidden = true;
    }
    if (type != QLatin1String("Application") || hidden || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace

QStringList DesktopEntries::standardFolders()
{
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("applications"),
                                     QStandardPaths::LocateDirectory);
}

std::optional<DesktopEntry> DesktopEntries::readFile(const QString& path)
{
    QString id = QFileInfo(path).fileName();
    if (!id.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    id.chop(8);
    return readEntry(path, id);
}

DesktopEntries DesktopEntries::scan()
{
    return fromFolders(standardFolders());
}

DesktopEntries DesktopEntries::fromFolders(const QStringList& folders)
{
    DesktopEntries result;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Desktop file ids of subfolders join the folder names with "-".
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (auto entry = readEntry(path, id)) {
                const qsizetype index = result.m_entries.size();
                result.m_entries.append(*entry);
                if (!entry->wmClass.isEmpty())
                    result.m_byWmClass.insert(entry->wmClass.toLower(), index);
                result.m_byLowerId.insert(entry->id.toLower(), index);
            }
        }
    }
    return result;
}

const DesktopEntry* DesktopEntries::matchWindowClass(const QString& windowClass) const
{
    const QString key = windowClass.toLower();
    if (key.isEmpty())
        return nullptr;
    if (auto it = m_byWmClass.constFind(key); it != m_byWmClass.constEnd())
        return &m_entries[*it];
    if (auto it = m_byLowerId.constFind(key); it != m_byLowerId.constEnd())
        return &m_entries[*it];
    // Reverse-domain ids often end in the class ("org.gnome.Calculator").
    for (const DesktopEntry& entry : m_entries)
        if (entry.id.toLower().endsWith(QLatin1Char('.') + key))
            return &entry;
    return nullptr;
}

const DesktopEntry* DesktopEntries::matchName(const QString& name) const
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return nullptr;
    for (const DesktopEntry& entry : m_entries)
        if (entry.name.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    return matchWindowClass(key);
}

QStringList DesktopEntries::standardDataFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

QString DesktopEntries::iconFile(const QString& icon, const QStringList& dataFolders)
{
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("xpm")};
    if (icon.isEmpty())
        return QString();
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo(icon).isFile() ? icon : QString();
    // A theme name is a plain file name; some entries add the extension.
    QString name = icon;
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return QString();
    for (const QString& extension : extensions)
        if (name.endsWith(QLatin1Char('.') + extension))
            name.chop(extension.size() + 1);
    static const QStringList sizes{QStringLiteral("64x64"),   QStringLiteral("48x48"),   QStringLiteral("128x128"),
                                   QStringLiteral("96x96"),   QStringLiteral("scalable"), QStringLiteral("256x256"),
                                   QStringLiteral("32x32"),   QStringLiteral("512x512"), QStringLiteral("24x24"),
                                   QStringLiteral("16x16")};
    QStringList candidates;
    for (const QString& folder : dataFolders)
        for (const QString& size : sizes)
            candidates.append(QStringLiteral("%1/icons/hicolor/%2/apps/%3").arg(folder, size, name));
    for (const QString& folder : dataFolders)
        candidates.append(QStringLiteral("%1/pixmaps/%2").arg(folder, name));
    for (const QString& candidate : candidates)
        for (const QString& extension : extensions)
            if (const QString path = candidate + QLatin1Char('.') + extension; QFileInfo(path).isFile())
                return path;
    return QString();
}

DesktopEntriesCache::DesktopEntriesCache() : DesktopEntriesCache(&DesktopEntries::standardFolders) {}

DesktopEntriesCache::DesktopEntriesCache(std::function<QStringList()> folders) : m_folders(std::move(folders)) {}

QByteArray DesktopEntriesCache::stamp(const QStringList& folders) const
{
    // Adding, removing or renaming an entry changes its folder's modification
    // time (to the nanosecond); folders inside are stamped too, since their
    // changes do not reach the parent.
    QByteArray result;
    auto add = [&result](const QString& folder) {
        struct stat st{};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            return;
        result += QFile::encodeName(folder) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
            + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + '\n';
    };
    for (const QString& folder : folders) {
        add(folder);
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            add(it.next());
    }
    return result;
}

bool DesktopEntriesCache::refresh()
{
    const QStringList folders = m_folders();
    QByteArray now = stamp(folders);
    if (m_entries && now == m_stamp)
        return false;
    m_entries = DesktopEntries::fromFolders(folders);
    m_stamp = std::move(now);
    return true;
}

const DesktopEntries& DesktopEntriesCache::entries()
{
    if (!m_entries)
        refresh();
    return *m_entries;
}
