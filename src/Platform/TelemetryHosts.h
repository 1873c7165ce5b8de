#pragma once

#include <QString>
#include <QUrl>

// The addresses that analytics, crash reports and the update feed may be sent
// to or fetched from: https anywhere, plain http only on this machine.
namespace TelemetryHosts {

bool isLoopbackHost(const QString& host);

// The URL when it may be used; empty otherwise (also for relative or
// malformed text).
QUrl acceptedUrl(const QString& text);

} // namespace TelemetryHosts
