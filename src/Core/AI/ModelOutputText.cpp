#include "Core/AI/ModelOutputText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace ModelOutputText {

namespace {

bool isDropped(char32_t c)
{
    if (c == U'\n' || c == U'\t')
        return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) // C0, DEL, C1
        return true;
    return (c >= 0x202A && c <= 0x202E)        // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069);       // isolates
}

QString stripped(const QString& text)
{
    // Whole escape sequences go, so that no "[31m" is left behind: CSI
    // (ESC [ … final byte) and OSC (ESC ] … BEL or ESC \), and two-byte ESC x.
    static const QRegularExpression escapes(QStringLiteral(
        "\\x{1B}\\[[\\x{30}-\\x{3F}]*[\\x{20}-\\x{2F}]*[\\x{40}-\\x{7E}]"
        "|\\x{1B}\\][^\\x{07}\\x{1B}]*(?:\\x{07}|\\x{1B}\\\\)?"
        "|\\x{9B}[\\x{30}-\\x{3F}]*[\\x{20}-\\x{2F}]*[\\x{40}-\\x{7E}]"
        "|\\x{1B}[\\x{20}-\\x{7E}]"));
    QString withoutEscapes = text;
    if (text.contains(QChar(0x1B)) || text.contains(QChar(0x9B)))
        withoutEscapes.replace(escapes, QString());
    QString result;
    result.reserve(withoutEscapes.size());
    for (qsizetype i = 0; i < withoutEscapes.size(); ++i) {
        const QChar c = withoutEscapes.at(i);
        if (!isDropped(c.unicode()))
            result.append(c);
    }
    return result;
}

QString cut(const QString& text, qsizetype limit)
{
    if (limit <= 0 || text.size() <= limit) // never more clusters than UTF-16 units
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype keepEnd = 0; // end of the first `limit - 1` clusters
    qsizetype position;
    while ((position = finder.toNextBoundary()) != -1) {
        ++count;
        if (count == limit - 1)
            keepEnd = position;
        if (count > limit)
            return text.left(keepEnd) + QStringLiteral("…");
    }
    return text;
}

std::optional<QString> cleanOptional(const std::optional<QString>& text, qsizetype limit)
{
    return text ? std::optional(clean(*text, limit)) : std::nullopt;
}

} // namespace

QString clean(const QString& text, qsizetype limit)
{
    return cut(stripped(text), limit);
}

ActivityCardData cleanCard(const ActivityCardData& card)
{
    ActivityCardData cleaned = card;
    cleaned.startTime = clean(card.startTime, clockTextLimit);
    cleaned.endTime = clean(card.endTime, clockTextLimit);
    cleaned.category = clean(card.category, categoryLimit);
    cleaned.subcategory = clean(card.subcategory, categoryLimit);
    cleaned.title = clean(card.title, titleLimit);
    cleaned.summary = clean(card.summary, summaryLimit);
    cleaned.detailedSummary = clean(card.detailedSummary, detailedSummaryLimit);
    if (cleaned.distractions) {
        for (Distraction& distraction : *cleaned.distractions) {
            distraction.startTime = clean(distraction.startTime, clockTextLimit);
            distraction.endTime = clean(distraction.endTime, clockTextLimit);
            distraction.title = clean(distraction.title, titleLimit);
            distraction.summary = clean(distraction.summary, summaryLimit);
        }
    }
    if (cleaned.appSites) {
        cleaned.appSites->primary = cleanOptional(cleaned.appSites->primary, appSiteLimit);
        cleaned.appSites->secondary = cleanOptional(cleaned.appSites->secondary, appSiteLimit);
    }
    return cleaned;
}

Observation cleanObservation(const Observation& observation)
{
    Observation cleaned = observation;
    cleaned.observation = clean(observation.observation, observationLimit);
    return cleaned;
}

} // namespace ModelOutputText
