#pragma once

#include "Core/Chat/ChatContentParser.h"
#include "Models/Chat/ChatMarkdownDocument.h"

#include <QList>
#include <QString>

#include <optional>

// How much of one answer the transcript lays out. An agent that prints
// without end fills its 16 MiB output before it is stopped, and a model may
// answer with a chart of twenty thousand points or a table of thousands of
// rows: laid out whole, any of them holds the window for seconds to minutes.
// The budgets hold for the whole answer, whatever number of blocks it has;
// at each of them the answer's view is laid out in about a tenth of a
// second or less (benchmarks/bench_chat_answer_views), and they stay well
// above what an answer to a person needs (a month by day, a week by hour).
struct ChatAnswerLimits {
    // Grapheme clusters of Markdown text (chart blocks do not count).
    qsizetype characters = 20000;
    // Body rows of all its tables together.
    qsizetype tableRows = 100;
    // Values of all its charts together (see ChatChartModel::pointCount).
    qsizetype chartPoints = 200;
    // UTF-16 units of the answer that reach the view at all: room for a
    // chart block of twenty thousand points, and an end to the work (and to
    // the strings the QML engine holds) for an answer of megabytes.
    qsizetype parsedUnits = 300000;
};

// The start of an answer that the view gets (its first `parsedUnits`
// units), and the number of characters left out after it (in UTF-16 units,
// which notes call "about" so many characters).
struct ChatAnswerSource {
    QString text;
    qsizetype omittedCharacters = 0;
};

// One piece of an answer as laid out: a Markdown block, a chart, or a plain
// line saying what was left out.
struct ChatAnswerPart {
    enum class Kind { markdown, chart, note };
    Kind kind = Kind::markdown;
    ChatMarkdownBlock markdown;
    std::optional<ChatChartSpec> chart;
    QString note;
};

namespace ChatAnswerLayout {

// The answer cut into parts in order, within `limits`. What goes beyond a
// budget is left out and a note stands where it was cut: "Answer shortened:
// about 1,234 more characters not shown." after the text (nothing after it is
// shown), and after a table or chart that lost rows or points (a table or
// chart with no budget left is left out, its note in its place).
QList<ChatAnswerPart> parts(const QString& answer, const ChatMarkdownColors& colors = {},
                            const ChatAnswerLimits& limits = {});
// The same for the start of an answer of which `omittedCharacters` more
// characters were left out before (see handedOver).
QList<ChatAnswerPart> parts(const ChatAnswerSource& source, const ChatMarkdownColors& colors = {},
                            const ChatAnswerLimits& limits = {});

ChatAnswerSource handedOver(const QString& answer, const ChatAnswerLimits& limits = {});

QString charactersNote(qsizetype count);
QString tableRowsNote(qsizetype count);
QString chartPointsNote(qsizetype count);

} // namespace ChatAnswerLayout
