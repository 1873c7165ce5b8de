#pragma once

#include "Core/Storage/StorageModels.h"
#include "Utilities/TimelineWeekRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Timeline cards as text: one day or one week as plain text for the
// clipboard, and one day as Markdown for the export file. The layouts are a
// format that the copy and export features rely on; every separator and
// indentation counts. Stateless; safe on any thread.
namespace TimelineClipboardFormatter {

// The day that `date` shows (any moment of it); cards in the order given.
QString makeClipboardText(const QDateTime& date, const QList<TimelineCard>& cards, const QDateTime& now);
// Cards grouped by logical day in week order; within a day ordered by the
// moment they start (a card of 00:00-03:59 after the evening of its day).
QString makeClipboardText(const TimelineWeekRange& range, const QList<TimelineCard>& cards, const QDateTime& now);
QString makeMarkdown(const QDateTime& date, const QList<TimelineCard>& cards, const QDateTime& now);

} // namespace TimelineClipboardFormatter
