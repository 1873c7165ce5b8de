#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The suggestions and memory blocks that end a chat answer: hidden while the
// answer streams, taken out of the finished answer.
namespace ChatMetadataParser {

struct AssistantMetadata {
    QString text;
    QStringList suggestions;
    std::optional<QString> memory;
};

// How the parser reports what it did: (is an error, line).
using LogSink = std::function<void(bool isError, const QString& line)>;

// The part of a partial answer that may be shown while it streams.
QString visibleStreamingText(const QString& text);

// (first capture of the first match, text with every match removed); none
// when the pattern does not match or does not compile.
std::optional<std::pair<QString, QString>> extractTaggedBlock(const QString& text, const QString& pattern);
std::optional<std::pair<QString, QString>> extractLooseSuggestions(const QString& text);
std::optional<std::pair<QString, QString>> extractLooseMemory(const QString& text);
QString stripResidualMetadataHeadings(const QString& text);
// "Profile: …" and/or "Style: …" lines; none when neither has a value.
std::optional<QString> normalizeAutoMemoryBlob(const QString& text);

AssistantMetadata parse(const QString& answer, const LogSink& log = {});

// Adds suggestions to the recent list: trimmed, case-insensitively unique,
// newest last, at most 12.
void appendRecentSuggestions(QStringList& history, const QStringList& suggestions);

} // namespace ChatMetadataParser
