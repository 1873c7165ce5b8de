#include "Utilities/TelemetryErrorSanitizer.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Each begins with a line break, so a text trimmed first never starts with one.
const QStringList& privateSectionMarkers()
{
    static const QStringList markers{
        QStringLiteral("\n\n📥 INPUT CARDS:"), QStringLiteral("\n📥 INPUT CARDS:"),
        QStringLiteral("\n\n📤 OUTPUT CARDS:"), QStringLiteral("\n📤 OUTPUT CARDS:"),
        QStringLiteral("\n\n📄 RAW OUTPUT:"), QStringLiteral("\n📄 RAW OUTPUT:"),
        QStringLiteral("\n\nRAW OUTPUT:"), QStringLiteral("\nRAW OUTPUT:"),
    };
    return markers;
}

struct Replacement {
    QRegularExpression pattern;
    QString replacement;
};

// Linux keeps user data and temporary files under these roots.
const QString pathRoots = QStringLiteral("Users|private|var|tmp|Volumes|home|root|run/user|media|mnt");

const QList<Replacement>& replacements()
{
    static const QList<Replacement> list{
        {QRegularExpression(QStringLiteral("\\x1B\\[[0-?]*[ -/]*[@-~]")), QString()},
        {QRegularExpression(QStringLiteral("(?i)\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}\\b")),
         QStringLiteral("<redacted-email>")},
        {QRegularExpression(QStringLiteral("(?i)\\b(api[_-]?key|access[_-]?token|token|authorization)\\s*[:=]\\s*[^\\s,;]+")),
         QStringLiteral("\\1=<redacted>")},
        {QRegularExpression(QStringLiteral("(?i)\\bbearer\\s+[A-Za-z0-9._~+/=-]+")), QStringLiteral("Bearer <redacted>")},
        // Provider secret keys, analytics project keys and GitHub tokens.
        {QRegularExpression(QStringLiteral("\\b(?:sk|phc|ghp)[A-Za-z0-9_:.-]{8,}\\b")), QStringLiteral("<redacted-token>")},
        {QRegularExpression(QStringLiteral("https?://[^\\s]+")), QStringLiteral("<redacted-url>")},
        {QRegularExpression(QStringLiteral("/(?:%1)/[^\\s,;]+").arg(pathRoots)), QStringLiteral("<redacted-path>")},
        {QRegularExpression(QStringLiteral("'[^\\n]{1,512}'")), QStringLiteral("'<redacted>'")},
        {QRegularExpression(QStringLiteral("\"[^\"\\n]{1,512}\"")), QStringLiteral("\"<redacted>\"")},
    };
    return list;
}

} // namespace

QString TelemetryErrorSanitizer::normalizeKnownValidationMessage(const QString& message)
{
    static const QList<QPair<QString, QString>> prefixes{
        {QStringLiteral("Segment end time must be after start time:"),
         QStringLiteral("Segment end time must be after start time.")},
        {QStringLiteral("Segment start time must be >= 00:00:00"), QStringLiteral("Segment starts before 00:00:00.")},
        {QStringLiteral("Segment out of bounds:"), QStringLiteral("Segment is outside the recording duration.")},
    };
    for (const auto& [prefix, replacement] : prefixes) {
        if (message.startsWith(prefix))
            return replacement;
    }
    static const QRegularExpression shortCard(
        QStringLiteral("(?s)^Card ([0-9]+) .* is only ([0-9]+(?:\\.[0-9]+)? minutes long)$"));
    QString result = message;
    return result.replace(shortCard, QStringLiteral("Card \\1 is only \\2"));
}

std::optional<QString> TelemetryErrorSanitizer::redact(const std::optional<QString>& text, const QString& homeFolder)
{
    if (!text)
        return std::nullopt;
    QString result = text->trimmed();
    if (result.isEmpty())
        return std::nullopt;
    for (const QString& marker : privateSectionMarkers()) {
        if (const qsizetype at = result.indexOf(marker); at >= 0)
            result.truncate(at);
    }
    result = normalizeKnownValidationMessage(result);
    const QString home = homeFolder.isEmpty() ? QDir::homePath() : homeFolder;
    for (const Replacement& rule : replacements()) {
        result.replace(rule.pattern, rule.replacement);
        // The home folder may sit outside the usual roots.
        if (rule.replacement == QLatin1String("<redacted-path>") && home.size() > 1) {
            const QRegularExpression homePath(QRegularExpression::escape(QDir::cleanPath(home))
                                              + QStringLiteral("(?=[/\\s,;]|$)[^\\s,;]*"));
            result.replace(homePath, QStringLiteral("<redacted-path>"));
        }
    }
    result = result.trimmed();
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> TelemetryErrorSanitizer::sanitize(const std::optional<QString>& text)
{
    std::optional<QString> result = redact(text);
    if (result && result->size() > maxLength)
        result->truncate(maxLength);
    return result;
}
