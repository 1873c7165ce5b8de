#pragma once

#include <QString>

#include <optional>

// Removes the private parts that error texts and model output carry before
// they leave the machine (analytics, a support log): the cards and raw output
// that error messages append, e-mail addresses, key and token assignments,
// bearer credentials, token-like words, URLs, file paths under the user's and
// the system's folders, and quoted text.
class TelemetryErrorSanitizer {
public:
    // The redacted text cut to its first 500 characters; none for none, blank
    // text, or when nothing is left.
    static std::optional<QString> sanitize(const std::optional<QString>& text);

    // The same redaction without the cut. `homeFolder` (the user's home when
    // empty) is redacted like the other path roots.
    static std::optional<QString> redact(const std::optional<QString>& text, const QString& homeFolder = QString());

    // The known validation messages without the card titles and times they carry.
    static QString normalizeKnownValidationMessage(const QString& message);

    static constexpr int maxLength = 500;
};
