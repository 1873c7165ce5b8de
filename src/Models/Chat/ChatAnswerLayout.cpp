#include "Models/Chat/ChatAnswerLayout.h"

#include "Models/Chat/ChatChartModel.h"
#include "Utilities/TextCounting.h"

#include <QCoreApplication>

#include <algorithm>

namespace ChatAnswerLayout {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ChatView", text); }

ChatAnswerPart notePart(const QString& text)
{
    ChatAnswerPart part;
    part.kind = ChatAnswerPart::Kind::note;
    part.note = text;
    return part;
}

// The Markdown blocks of `text`, tables within what is left of `rows`.
void appendMarkdown(QList<ChatAnswerPart>& parts, const QString& text, const ChatMarkdownColors& colors, qsizetype& rows)
{
    for (ChatMarkdownBlock& block : ChatMarkdownDocument::blocks(text, colors)) {
        qsizetype dropped = 0;
        if (block.kind == ChatMarkdownBlock::Kind::table) {
            const qsizetype body = std::max<qsizetype>(block.rows.size() - 1, 0);
            const qsizetype shown = std::min(body, rows);
            rows -= shown;
            dropped = body - shown;
            block.rows = block.rows.mid(0, 1 + shown);
        }
        if (!(dropped > 0 && block.rows.size() == 1)) {
            ChatAnswerPart part;
            part.markdown = std::move(block);
            parts.append(std::move(part));
        }
        if (dropped > 0)
            parts.append(notePart(tableRowsNote(dropped)));
    }
}

} // namespace

ChatAnswerSource handedOver(const QString& answer, const ChatAnswerLimits& limits)
{
    qsizetype kept = std::min(answer.size(), std::max<qsizetype>(limits.parsedUnits, 0));
    if (kept == answer.size())
        return {answer, 0};
    if (kept > 0 && answer.at(kept - 1).isHighSurrogate())
        --kept;
    // Counted in UTF-16 units: as many characters as code points in almost
    // every text, and no pass over megabytes at every refresh of a streaming answer.
    return {answer.left(kept), answer.size() - kept};
}

QList<ChatAnswerPart> parts(const QString& answer, const ChatMarkdownColors& colors, const ChatAnswerLimits& limits)
{
    return parts(handedOver(answer, limits), colors, limits);
}

QList<ChatAnswerPart> parts(const ChatAnswerSource& source, const ChatMarkdownColors& colors, const ChatAnswerLimits& limits)
{
    const ChatAnswerSource parsed = handedOver(source.text, limits);
    const qsizetype unparsed = parsed.omittedCharacters + source.omittedCharacters;
    const QList<ChatContentBlock> blocks = ChatContentParser::blocks(parsed.text);

    QList<ChatAnswerPart> result;
    qsizetype characters = limits.characters;
    qsizetype rows = limits.tableRows;
    qsizetype points = limits.chartPoints;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const ChatContentBlock& block = blocks.at(i);
        if (block.chart) {
            const qsizetype count = ChatChartModel::pointCount(*block.chart);
            const qsizetype shown = std::min(count, std::max<qsizetype>(points, 0));
            points -= shown;
            if (shown > 0) {
                ChatAnswerPart part;
                part.kind = ChatAnswerPart::Kind::chart;
                part.chart = shown < count ? ChatChartModel::firstPoints(*block.chart, shown) : *block.chart;
                result.append(std::move(part));
            }
            if (shown < count)
                result.append(notePart(chartPointsNote(count - shown)));
            continue;
        }
        const QString& text = *block.text;
        const GraphemeSpan span = graphemeSpan(text, characters);
        characters -= span.clusters;
        if (span.length == text.size()) {
            appendMarkdown(result, text, colors, rows);
            continue;
        }
        // Out of characters: this text ends the answer as shown.
        appendMarkdown(result, text.left(span.length), colors, rows);
        qsizetype rest = codePointCount(QStringView(text).mid(span.length)) + unparsed;
        for (qsizetype j = i + 1; j < blocks.size(); ++j) {
            if (blocks.at(j).text)
                rest += codePointCount(*blocks.at(j).text);
        }
        result.append(notePart(charactersNote(rest)));
        return result;
    }
    if (unparsed > 0)
        result.append(notePart(charactersNote(unparsed)));
    return result;
}

QString charactersNote(qsizetype count)
{
    return (count == 1 ? tr("Answer shortened: about %L1 more character not shown.")
                       : tr("Answer shortened: about %L1 more characters not shown."))
        .arg(count);
}

QString tableRowsNote(qsizetype count)
{
    return (count == 1 ? tr("Answer shortened: %L1 more table row not shown.")
                       : tr("Answer shortened: %L1 more table rows not shown."))
        .arg(count);
}

QString chartPointsNote(qsizetype count)
{
    return (count == 1 ? tr("Answer shortened: %L1 more chart point not shown.")
                       : tr("Answer shortened: %L1 more chart points not shown."))
        .arg(count);
}

} // namespace ChatAnswerLayout
