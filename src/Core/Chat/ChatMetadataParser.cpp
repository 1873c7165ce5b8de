#include "Core/Chat/ChatMetadataParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace ChatMetadataParser {

namespace {

const QString strictSuggestionsPattern = QStringLiteral(
    "(?ims)(?:^|\\n)\\s*(?:#{1,6}\\s*Suggestions\\s*\\n+|Suggestions:\\s*)?```suggestions\\s*\\n([\\s\\S]*?)\\n?```");
const QString looseSuggestionsPattern = QStringLiteral(
    "(?ims)(?:^|\\n)\\s*(?:#{1,6}\\s*Suggestions\\s*\\n+|Suggestions:\\s*\\n?)(\\[[\\s\\S]*?\\])"
    "(?=\\n\\s*(?:#{1,6}\\s*Memory\\b|Memory:)|\\z)");
const QString strictMemoryPattern = QStringLiteral(
    "(?ims)(?:^|\\n)\\s*(?:#{1,6}\\s*Memory\\s*\\n+|Memory:\\s*)?```memory\\s*\\n([\\s\\S]*?)\\n?```");
const QString looseMemoryPattern = QStringLiteral(
    "(?ims)(?:^|\\n)\\s*(?:#{1,6}\\s*Memory\\s*\\n+|Memory:\\s*\\n?)(Profile:[\\s\\S]*?Style:[^\\n]*(?:\\n[^#\\n].*)*)(?=\\z)");

std::optional<std::pair<QString, QString>> extract(const QString& text, const QString& pattern, const QString& replacement)
{
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch() || match.capturedStart(1) < 0)
        return std::nullopt;
    QString remaining = text;
    remaining.replace(expression, replacement);
    return std::make_pair(match.captured(1), remaining);
}

// The strings of a JSON array of strings; none for anything else.
std::optional<QStringList> stringArray(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.trimmed().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        result.append(value.toString());
    }
    return result;
}

void note(const LogSink& log, bool isError, const QString& line)
{
    if (log)
        log(isError, line);
}

// Horizontal white space only.
QString trimmedHorizontally(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto horizontal = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && horizontal(text.at(start)))
        ++start;
    while (end > start && horizontal(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString visibleStreamingText(const QString& text)
{
    static const QRegularExpression opener(QStringLiteral("(?im)^[ \\t]*```(?:suggestions|memory)\\b"));
    const QRegularExpressionMatch match = opener.match(text);
    if (match.hasMatch())
        return text.left(match.capturedStart()).trimmed();
    const qsizetype lastFeed = text.lastIndexOf(QLatin1Char('\n'));
    const QString lastLine = trimmedHorizontally(lastFeed < 0 ? text : text.mid(lastFeed + 1)).toLower();
    if (lastLine.isEmpty())
        return text;
    if (QStringLiteral("```suggestions").startsWith(lastLine) || QStringLiteral("```memory").startsWith(lastLine))
        return (lastFeed < 0 ? QString() : text.left(lastFeed)).trimmed();
    return text;
}

std::optional<std::pair<QString, QString>> extractTaggedBlock(const QString& text, const QString& pattern)
{
    return extract(text, pattern, QString());
}

std::optional<std::pair<QString, QString>> extractLooseSuggestions(const QString& text)
{
    return extract(text, looseSuggestionsPattern, QStringLiteral("\n"));
}

std::optional<std::pair<QString, QString>> extractLooseMemory(const QString& text)
{
    return extract(text, looseMemoryPattern, QStringLiteral("\n"));
}

QString stripResidualMetadataHeadings(const QString& text)
{
    QString result = text;
    for (const QString& pattern :
         {QStringLiteral("(?im)^\\s*#{1,6}\\s*Suggestions\\s*$"), QStringLiteral("(?im)^\\s*#{1,6}\\s*Memory\\s*$"),
          QStringLiteral("(?im)^\\s*Suggestions:\\s*$"), QStringLiteral("(?im)^\\s*Memory:\\s*$")}) {
        const QRegularExpression expression(pattern);
        if (expression.isValid())
            result.replace(expression, QString());
    }
    return result;
}

std::optional<QString> normalizeAutoMemoryBlob(const QString& text)
{
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString profile;
    QString style;
    for (const QString& piece : unified.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = piece.trimmed();
        if (line.isEmpty())
            continue;
        const QString lower = line.toLower();
        if (lower.startsWith(QLatin1String("profile:"))) {
            const QString value = line.mid(8).trimmed();
            if (!value.isEmpty())
                profile = value;
        } else if (lower.startsWith(QLatin1String("style:"))) {
            const QString value = line.mid(6).trimmed();
            if (!value.isEmpty())
                style = value;
        }
    }
    QStringList lines;
    if (!profile.isEmpty())
        lines.append(QStringLiteral("Profile: ") + profile);
    if (!style.isEmpty())
        lines.append(QStringLiteral("Style: ") + style);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

AssistantMetadata parse(const QString& answer, const LogSink& log)
{
    AssistantMetadata result;
    QString working = answer;

    if (const auto strict = extractTaggedBlock(working, strictSuggestionsPattern)) {
        working = strict->second;
        if (const auto list = stringArray(strict->first)) {
            result.suggestions = *list;
            note(log, false, QStringLiteral("\U0001F4A1 Parsed %1 suggestions").arg(list->size()));
        } else {
            note(log, true, QStringLiteral("Failed to parse suggestions JSON"));
        }
    }
    if (result.suggestions.isEmpty()) {
        if (const auto loose = extractLooseSuggestions(working)) {
            working = loose->second;
            if (const auto list = stringArray(loose->first)) {
                result.suggestions = *list;
                note(log, false, QStringLiteral("\U0001F4A1 Parsed %1 suggestions").arg(list->size()));
            } else {
                note(log, true, QStringLiteral("Failed to parse loose suggestions JSON"));
            }
        }
    }

    bool tryLooseMemory = true;
    if (const auto strict = extractTaggedBlock(working, strictMemoryPattern)) {
        working = strict->second;
        if (const auto blob = normalizeAutoMemoryBlob(strict->first)) {
            result.memory = blob;
            tryLooseMemory = false;
        } else {
            note(log, false, QStringLiteral("\U0001F9E0 Ignored memory block that did not match Profile/Style format"));
        }
    }
    if (tryLooseMemory) {
        if (const auto loose = extractLooseMemory(working)) {
            working = loose->second;
            if (const auto blob = normalizeAutoMemoryBlob(loose->first))
                result.memory = blob;
            else
                note(log, false,
                     QStringLiteral("\U0001F9E0 Ignored loose memory block that did not match Profile/Style format"));
        }
    }

    result.text = stripResidualMetadataHeadings(working).trimmed();
    return result;
}

void appendRecentSuggestions(QStringList& history, const QStringList& suggestions)
{
    for (const QString& suggestion : suggestions) {
        const QString trimmed = suggestion.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString key = trimmed.toLower();
        for (qsizetype i = 0; i < history.size(); ++i) {
            if (history.at(i).trimmed().toLower() == key) {
                history.removeAt(i);
                break;
            }
        }
        history.append(trimmed);
    }
    while (history.size() > 12)
        history.removeFirst();
}

} // namespace ChatMetadataParser
