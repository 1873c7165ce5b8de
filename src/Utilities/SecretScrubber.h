#pragma once

#include <QString>

// The process's list of secret values (API keys, tokens) that must never be
// printed, logged or stored. A provider registers its secret before its first
// request; from then on scrub() masks that exact value wherever it shows up
// again, whatever its shape: echoed back in a reply body, inside an error
// message, in a console line. Values stay registered for the life of the
// process. Thread-safe.
namespace SecretScrubber {

// Shorter values are too likely to be ordinary words to be masked everywhere;
// no real key is that short.
constexpr qsizetype minimumSecretLength = 8;

// Registers `value` (trimmed) and its percent-encoded form; blank or too
// short values are ignored.
void registerSecret(const QString& value);

// `text` with every registered value replaced by `replacement`.
QString scrub(QString text, const QString& replacement = QStringLiteral("<redacted>"));

} // namespace SecretScrubber
