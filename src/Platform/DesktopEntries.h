#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The installed applications as the XDG desktop entries describe them
// ($XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/applications).
struct DesktopEntry {
    QString id;       // file name without ".desktop" ("org.gnome.Calculator")
    QString name;     // Name=
    QString path;     // the .desktop file
    QString wmClass;  // StartupWMClass=, may be empty
    QString icon;     // Icon=: a theme icon name or an absolute path; may be empty
};

class DesktopEntries {
public:
    // Scans the standard folders; earlier folders win for equal ids.
    static DesktopEntries scan();
    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
    static QStringList standardFolders();
    static DesktopEntries fromFolders(const QStringList& folders);
    // One desktop file on its own, its id being its file name without
    // ".desktop"; none when it is not a shown application entry.
    static std::optional<DesktopEntry> readFile(const QString& path);

    const QList<DesktopEntry>& entries() const { return m_entries; }
    // The entry whose StartupWMClass or id matches a window class (any case).
    const DesktopEntry* matchWindowClass(const QString& windowClass) const;
    // The entry an application's name stands for: its Name (any case,
    // trimmed), else its window class or id.
    const DesktopEntry* matchName(const QString& name) const;

    // The image file of an entry's Icon: an absolute path as it is, else a
    // name looked up in the hicolor theme's application icons (the size
    // nearest 64 first) and then in the pixmaps folder of each data folder
    // ($XDG_DATA_HOME, then $XDG_DATA_DIRS). Empty when none exists.
    static QString iconFile(const QString& icon, const QStringList& dataFolders = standardDataFolders());
    static QStringList standardDataFolders();

private:
    QList<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byWmClass;
    QHash<QString, qsizetype> m_byLowerId;
};

// The desktop entries of a set of folders, read again whenever one of the
// folders, or a folder inside them, has changed since the last read: an
// application installed while the program runs is known from the next look.
// Not thread-safe: the owner serialises its use.
class DesktopEntriesCache {
public:
    // Over the standard folders, looked up afresh at each refresh (a folder
    // that appears later counts too).
    DesktopEntriesCache();
    explicit DesktopEntriesCache(std::function<QStringList()> folders);

    // Reads the entries when they were never read or a folder changed; true
    // when it read them.
    bool refresh();
    // The entries of the last read (read first when there was none).
    const DesktopEntries& entries();

private:
    QByteArray stamp(const QStringList& folders) const;

    std::function<QStringList()> m_folders;
    std::optional<DesktopEntries> m_entries;
    QByteArray m_stamp;
};
