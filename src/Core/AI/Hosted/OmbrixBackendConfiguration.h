#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <optional>

class SettingsStore;

// Diagnostics of the hosted provider and the account.
Q_DECLARE_LOGGING_CATEGORY(lcHostedService)

// Where the hosted service lives: one base URL (scheme, host, optional path
// prefix, no trailing slash) under which every request takes a fixed "/v1/…"
// path. The build may carry one (the CMake cache variable OMBRIX_BACKEND_URL,
// empty by default); without it the saved override ("ombrixProviderEndpointV2")
// is used, but only when it is https, or http to a loopback host (a local
// stand-in). Resolution never fails: none means there is nowhere to go.
namespace OmbrixBackendConfiguration {

// The value this build was configured with (may be empty).
QString buildValue();

// The build value when usable, else the saved override when usable; both are
// trimmed of blanks and of every leading and trailing "/", and a value still
// holding "$(" (an unexpanded build setting) counts as absent.
std::optional<QString> endpoint(const std::optional<QString>& savedEndpoint, const QString& buildValue);
// The same over this build's value.
std::optional<QString> endpoint(const std::optional<QString>& savedEndpoint);
// The same with the override loaded from the settings store.
std::optional<QString> endpoint(const SettingsStore& settings);

// The text trimmed of blanks, then of every "/" at both ends.
QString trimmedBase(const QString& text);
// base + path when that is an http(s) URL with a host; none otherwise.
std::optional<QUrl> requestURL(const QString& base, const QString& path);

// The normalisation above, without the scheme check.
std::optional<QString> normalized(const std::optional<QString>& text);

// Whether an override may receive tokens: https with a host, or http to
// 127.0.0.0/8, ::1 or "localhost".
bool isAcceptableOverride(const QString& normalizedEndpoint);

} // namespace OmbrixBackendConfiguration
