#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands a web address or a folder to the person's desktop (browser, file
// manager) through xdg-open, started directly (never through a shell) with the
// person's own umask rather than the application's private one.
namespace DesktopOpener {

// Returns false when the address is not absolute or xdg-open could not start.
bool open(const QUrl& url);

// The same; `failed` is called later, on the calling thread's event loop, with
// the reason when xdg-open cannot start or reports that it could not open the
// address. Not called when it opened it, nor when this returns false.
bool open(const QUrl& url, std::function<void(const QString& reason)> failed);

} // namespace DesktopOpener
