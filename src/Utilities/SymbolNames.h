#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one table from the system symbol names the views use ("sparkles",
// "checkmark.circle.fill") to the icon files that ship with the application.
namespace SymbolNames {
// The icon file ("fill/star-fill.svg"), none for a name not in the table.
std::optional<QString> iconFile(const QString& symbolName);
QStringList allNames();
// Where an icon file lives among the application's resources.
QString resourcePath(const QString& iconFile);
} // namespace SymbolNames
