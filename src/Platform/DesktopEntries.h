#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The installed applications as the XDG desktop entries describe them
// ($XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/applications).
struct DesktopEntry {
    QString id;       // file name without ".desktop" ("org.gnome.Calculator")
    QString name;     // Name=
    QString path;     // the .desktop file
    QString wmClass;  // StartupWMClass=, may be empty
};

class DesktopEntries {
public:
    // Scans the standard folders; earlier folders win for equal ids.
    static DesktopEntries scan();
    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications.
    static QStringList standardFolders();
    static DesktopEntries fromFolders(const QStringList& folders);

    const QList<DesktopEntry>& entries() const { return m_entries; }
    // The entry whose StartupWMClass or id matches a window class (any case).
    const DesktopEntry* matchWindowClass(const QString& windowClass) const;

private:
    QList<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byWmClass;
    QHash<QString, qsizetype> m_byLowerId;
};
