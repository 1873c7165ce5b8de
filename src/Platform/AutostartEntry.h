#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's login item: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<id>.desktop) that the session starts at login.
namespace AutostartEntry {

// Whether the session starts an entry: absent (no file), disabled (the file
// says Hidden=true, or the GNOME switch is off), unreadable (no such desktop
// entry could be read) or enabled.
enum class State { absent, disabled, unreadable, enabled };

// $XDG_CONFIG_HOME/autostart/<desktopFileId>.desktop.
QString standardPath(const QString& desktopFileId);

State read(const QString& path);

// The text of an entry that starts `program` with `arguments`.
QByteArray contents(const QString& name, const QString& program, const QStringList& arguments = {},
                    const QString& icon = {});
// Writes it atomically, making the folder; false with `error` set on failure.
bool write(const QString& path, const QByteArray& contents, QString* error);
// Removes the file; a missing file is no failure.
bool remove(const QString& path, QString* error);

// An Exec value for the program and arguments: each argument quoted when it
// holds a reserved character, "%" doubled, then escaped as a string value.
QString execValue(const QString& program, const QStringList& arguments = {});

} // namespace AutostartEntry
