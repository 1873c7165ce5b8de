#pragma once

#include <QString>

// The desktop's own dialogs for the pages, which do not use Qt Widgets
// themselves.
namespace DesktopDialogs {

// The desktop's own save dialog (through the file chooser portal where the
// session has one), proposing `proposedPath`; the path chosen, empty when
// cancelled.
QString saveFile(const QString& title, const QString& proposedPath, const QString& filter);

void beep();

} // namespace DesktopDialogs
