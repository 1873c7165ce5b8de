#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// What is left of a failed run's output once its machine-readable parts are
// gone: sizes, and the prose around them, redacted.
struct TelemetrySanitizedStdout {
    qsizetype totalLength = 0;   // grapheme clusters of the whole output
    qsizetype nonJSONLength = 0; // of the output without JSON and code fences
    bool removedJSON = false;
    std::optional<QString> sanitizedDetail;
};

// Turns error texts and the output of failed model runs into short, redacted
// texts and counts fit for usage analytics: the cards and raw output that
// error messages append, e-mail addresses, keys, tokens, URLs, file paths and
// quoted text are removed. Pure functions, callable from any thread.
namespace TelemetryErrorSanitizer {

// Redacted texts are cut to this many grapheme clusters, after redaction.
constexpr qsizetype maximumLength = 500;

// The redacted, shortened text; none for none, blank input, or when nothing is
// left. Paths under the person's home folder ($HOME) are redacted too.
std::optional<QString> sanitize(const std::optional<QString>& text);

// None only for none.
std::optional<TelemetrySanitizedStdout> sanitizeFailureStdout(const std::optional<QString>& output);

// The properties describing a failed run's output, keys prefixed with
// `prefix` + "_": "was_present", "length", "json_removed", "non_json_length",
// and "non_json_detail" with "non_json_sanitized" when prose is left. Empty
// for none.
QVariantMap failureOutputProperties(const std::optional<QString>& output, const QString& prefix);

// The index of the byte that closes the JSON object or array opened at
// `start`, skipping strings; none when it is not closed or mismatched.
std::optional<qsizetype> balancedJSONEnd(const QByteArray& bytes, qsizetype start);

} // namespace TelemetryErrorSanitizer
