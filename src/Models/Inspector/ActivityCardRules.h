#pragma once

#include "Core/Storage/TimelineCategory.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The rules of the card inspector: what its empty state says, when an edit
// goes through, which badge a category gets and how summaries are shown.
namespace ActivityCardRules {

struct EmptyState {
    QString headline; // empty for the one-line message
    QString body;
};
EmptyState emptyState(bool hasAnyActivities, bool isRecording);

// The title to hand on after an edit: trimmed, not empty, not the current one.
std::optional<QString> committedTitle(const QString& draft, const QString& currentTitle);
// Whether picking `picked` changes the card's category (names compared
// trimmed and lower-cased).
bool changesCategory(const QString& currentCategory, const QString& picked);

struct Badge {
    QString name;
    QColor indicator;
};
// The badge of a category name among the user's categories, else the
// default ones; none for a blank or unknown name.
std::optional<Badge> categoryBadge(const QString& category, const QList<TimelineCategory>& userCategories,
                                   const QList<TimelineCategory>& defaultCategories);

// "9:05 AM - 9:20 AM" in the user's locale.
QString timeRange(const QDateTime& start, const QDateTime& end);

// Inline Markdown (emphasis, code, links, strikethrough; line breaks kept)
// as the rich text a Text item shows. Block syntax and raw HTML stay
// literal text, an image shows its alt text, and only web and mail links
// stay links: the result refers to nothing that would be loaded.
QString renderMarkdown(const QString& markdown);
// The address a clicked link of a rendered summary opens: http, https and
// mailto only.
std::optional<QUrl> openableLink(const QString& link);
// A one-line detailed summary listing two or more clock ranges gets a line
// break before every range after the first.
QString formattedDetailedSummary(const QString& text);
// Whether the detailed summary is shown beside the summary.
bool showsDetailedSummary(const QString& summary, const QString& detailedSummary);

} // namespace ActivityCardRules
