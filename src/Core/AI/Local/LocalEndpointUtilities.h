#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What every chat-completions provider does with the base address the user
// typed.
namespace LocalEndpointUtilities {

// The chat-completions endpoint of a base address: the path gets
// "/v1/chat/completions" unless it already ends with it (or gets
// "/chat/completions" when it ends with "/v1"); doubled slashes and a trailing
// slash are removed first. Scheme, user info, host, port, query and fragment
// are kept. None for a blank or unreadable address.
std::optional<QUrl> chatCompletionsURL(const QString& baseURL);

// Whether a plain-http request to `url` stays on this computer or the local
// network: a loopback, private (RFC 1918), link-local, shared (100.64/10) or
// unique-local address, "localhost" or a ".local" name. Any https URL passes.
bool isLocalOrSecure(const QUrl& url);

// The refusal, in words a person can act on, of sending a key or screen
// captures over plain http to a host elsewhere; none when `url` may carry them.
std::optional<QString> insecureTransportMessage(const QUrl& url);

// The URL as text without its user name and password, for console lines.
QString displayText(const QUrl& url);

} // namespace LocalEndpointUtilities
