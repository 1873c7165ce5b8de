#pragma once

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

// Removes the private parts that error texts and model output carry before
// they leave the machine (usage analytics, the support debug log): the cards
// and raw output that error messages append, e-mail addresses, key and token
// assignments, bearer credentials, token-like words, URLs, file paths under the
// user's and the system's folders (and the user's home folder wherever it is),
// and quoted text. Pure functions, callable from any thread.
namespace TelemetryErrorSanitizer {

// Redacted texts are cut to this many grapheme clusters, after redaction.
constexpr qsizetype maxLength = 500;

// The redacted text cut to its first 500 grapheme clusters; none for none,
// blank text, or when nothing is left.
std::optional<QString> sanitize(const std::optional<QString>& text);

// The same redaction without the cut. `homeFolder` (the user's home when
// empty) is redacted like the other path roots.
std::optional<QString> redact(const std::optional<QString>& text, const QString& homeFolder = QString());

// The known validation messages without the card titles and times they carry.
QString normalizeKnownValidationMessage(const QString& message);

// None only for none.
std::optional<TelemetrySanitizedStdout> sanitizeFailureStdout(const std::optional<QString>& output);

// The properties describing a failed run's output, keys prefixed with
// `prefix` + "_": "was_present", "length", "json_removed", "non_json_length",
// and "non_json_detail" with "non_json_sanitized" when prose is left. Empty
// for none.
QVariantMap failureOutputProperties(const std::optional<QString>& output, const QString& prefix);

} // namespace TelemetryErrorSanitizer
