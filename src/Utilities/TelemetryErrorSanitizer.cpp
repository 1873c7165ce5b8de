#include "Utilities/TelemetryErrorSanitizer.h"

#include "Utilities/BalancedJSON.h"
#include "Utilities/TextCounting.h"

#include <QDir>
#include <QRegularExpression>

namespace TelemetryErrorSanitizer {

namespace {

// Error messages append the user's cards or the model's raw output after one
// of these headings; everything from the first heading on is dropped. Each
// begins with a line break, so a text trimmed first never starts with one.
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

const QString redactedPath = QStringLiteral("<redacted-path>");

// Paths under the roots where a person's files and a program's scratch files
// live, on this system and on the one the messages may come from.
const QString pathRoots = QStringLiteral("Users|private|var|tmp|Volumes|home|root|run/user|media|mnt");

const QList<Replacement>& replacements()
{
    using RE = QRegularExpression;
    static const QList<Replacement> list{
        {RE(QStringLiteral("\\x{1B}\\[[0-?]*[ -/]*[@-~]")), QString()},
        {RE(QStringLiteral("(?i)\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}\\b")), QStringLiteral("<redacted-email>")},
        // "key=…", "key: …", URL-encoded "key%3D…"; a header's value goes
        // whole, its scheme word ("Bearer", "Basic") and credential alike.
        {RE(QStringLiteral("(?i)\\b(api[_-]?key|access[_-]?token|token|authorization)\\s*(?:[:=]|%3A|%3D)\\s*"
                           "(?:(?:bearer|basic|token)\\s+)?[^\\s,;]+")),
         QStringLiteral("\\1=<redacted>")},
        {RE(QStringLiteral("(?i)\\bbearer\\s+[A-Za-z0-9._~+/=-]+")), QStringLiteral("Bearer <redacted>")},
        // Model providers' secret keys, analytics project keys, GitHub tokens,
        // also URL-encoded.
        {RE(QStringLiteral("\\b(?:sk|phc|ghp)[A-Za-z0-9_:.%-]{8,}\\b")), QStringLiteral("<redacted-token>")},
        // Any scheme, in any case: the address may carry a user and password.
        {RE(QStringLiteral("(?i)\\b[a-z][a-z0-9+.-]*://[^\\s]+")), QStringLiteral("<redacted-url>")},
        {RE(QStringLiteral("/(?:%1)/[^\\s,;]+").arg(pathRoots)), redactedPath},
        {RE(QStringLiteral("'[^\\n]{1,512}'")), QStringLiteral("'<redacted>'")},
        {RE(QStringLiteral("\"[^\"\\n]{1,512}\"")), QStringLiteral("\"<redacted>\"")},
    };
    return list;
}

// The home folder may sit outside the usual roots (/srv/people/jane); a
// folder that only begins like it (/srv/people/janet) is not it.
void redactHomeFolder(QString& text, const QString& homeFolder)
{
    const QString home = QDir::cleanPath(homeFolder.isEmpty() ? QDir::homePath() : homeFolder);
    if (home.size() <= 1)
        return;
    const QRegularExpression underHome(QRegularExpression::escape(home) + QStringLiteral("(?=[/\\s,;]|$)[^\\s,;]*"));
    text.replace(underHome, redactedPath);
}

} // namespace

QString normalizeKnownValidationMessage(const QString& message)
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

std::optional<QString> redact(const std::optional<QString>& text, const QString& homeFolder)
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
    for (const Replacement& rule : replacements()) {
        result.replace(rule.pattern, rule.replacement);
        if (rule.replacement == redactedPath)
            redactHomeFolder(result, homeFolder);
    }
    result = result.trimmed();
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> sanitize(const std::optional<QString>& text)
{
    const std::optional<QString> redacted = redact(text);
    if (!redacted)
        return std::nullopt;
    return graphemePrefix(*redacted, maxLength);
}

std::optional<TelemetrySanitizedStdout> sanitizeFailureStdout(const std::optional<QString>& output)
{
    if (!output)
        return std::nullopt;
    TelemetrySanitizedStdout result;
    result.totalLength = graphemeCount(*output);

    static const QRegularExpression jsonFence(QStringLiteral("```[ \\t]*json[^\\n]*\\n.*?```"),
                                              QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::DotMatchesEverythingOption);
    QString text = *output;
    text.replace(jsonFence, QString());
    result.removedJSON = text != *output;

    const QByteArray bytes = text.toUtf8();
    QByteArray kept;
    kept.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const char c = bytes.at(i);
        if (c != '{' && c != '[') {
            kept.append(c);
            ++i;
            continue;
        }
        result.removedJSON = true;
        if (const auto end = balancedJSONEnd(bytes, i)) {
            i = *end + 1;
            continue;
        }
        const qsizetype newline = bytes.indexOf('\n', i);
        if (newline < 0)
            break;
        i = newline;
    }
    QString remaining = QString::fromUtf8(kept); // invalid sequences become U+FFFD

    static const QRegularExpression emptyFence(QStringLiteral("```[^\\n]*\\n\\s*```"));
    static const QRegularExpression blankRuns(QStringLiteral("[ \\t]{2,}"), QRegularExpression::MultilineOption);
    remaining.replace(emptyFence, QString());
    remaining.replace(blankRuns, QStringLiteral(" "));
    remaining = remaining.trimmed();

    result.nonJSONLength = graphemeCount(remaining);
    result.sanitizedDetail = sanitize(remaining);
    return result;
}

QVariantMap failureOutputProperties(const std::optional<QString>& output, const QString& prefix)
{
    const auto described = sanitizeFailureStdout(output);
    if (!described)
        return {};
    QVariantMap properties{
        {prefix + QStringLiteral("_was_present"), described->totalLength > 0},
        {prefix + QStringLiteral("_length"), qint64(described->totalLength)},
        {prefix + QStringLiteral("_json_removed"), described->removedJSON},
        {prefix + QStringLiteral("_non_json_length"), qint64(described->nonJSONLength)},
    };
    if (described->sanitizedDetail) {
        properties.insert(prefix + QStringLiteral("_non_json_detail"), *described->sanitizedDetail);
        properties.insert(prefix + QStringLiteral("_non_json_sanitized"), true);
    }
    return properties;
}

} // namespace TelemetryErrorSanitizer
