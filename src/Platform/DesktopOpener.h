#pragma once

#include <QUrl>

// Hands a web address or a folder to the person's desktop (browser, file
// manager) through xdg-open, started directly (never through a shell) with the
// person's own umask rather than the application's private one.
namespace DesktopOpener {

// Returns false when the address is not absolute or xdg-open could not start.
bool open(const QUrl& url);

} // namespace DesktopOpener
