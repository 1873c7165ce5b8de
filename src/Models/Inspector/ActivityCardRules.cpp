#include "Models/Inspector/ActivityCardRules.h"

#include "Models/Markdown/SafeMarkdown.h"
#include "Models/Timeline/TimelinePositioning.h"
#include "Utilities/ColorHex.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

namespace ActivityCardRules {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ActivityCard", text); }

QString normalized(const QString& name) { return name.trimmed().toLower(); }

// A backslash before a line's leading block marker (an HTML tag too) keeps it literal;
// indentation that would make code is dropped.
QString escapeBlockSyntax(const QString& text)
{
    static const QRegularExpression marker(
        QStringLiteral("^(#|>|<|[-+*](?=\\s|$)|```|~~~|=+\\s*$|-+\\s*$|\\|)"));
    static const QRegularExpression ordered(QStringLiteral("^\\d+(?=[.)](\\s|$))"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == QLatin1Char(' ') || line[indent] == QLatin1Char('\t')))
            ++indent;
        QString rest = line.mid(indent);
        if (marker.match(rest).hasMatch())
            rest.prepend(QLatin1Char('\\'));
        else if (const QRegularExpressionMatch number = ordered.match(rest); number.hasMatch())
            rest.insert(number.capturedEnd(), QLatin1Char('\\'));
        line = (indent >= 4 || line.left(indent).contains(QLatin1Char('\t')) ? QString() : line.left(indent)) + rest;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

std::optional<QUrl> openableLink(const QString& link)
{
    return SafeMarkdown::openableLink(link);
}

EmptyState emptyState(bool hasAnyActivities, bool isRecording)
{
    if (hasAnyActivities)
        return {QString(), tr("Select an activity to view details")};
    if (isRecording)
        return {tr("No cards yet"),
                tr("Cards are generated about every 15 minutes. If Ombrix is on and no cards show up within 30 "
                   "minutes, please report a bug.")};
    return {tr("Recording is off"),
            tr("Ombrix recording is currently turned off, so cards aren\u2019t being produced.")};
}

std::optional<QString> committedTitle(const QString& draft, const QString& currentTitle)
{
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || trimmed == currentTitle)
        return std::nullopt;
    return trimmed;
}

bool changesCategory(const QString& currentCategory, const QString& picked)
{
    return normalized(currentCategory) != normalized(picked);
}

std::optional<Badge> categoryBadge(const QString& category, const QList<TimelineCategory>& userCategories,
                                   const QList<TimelineCategory>& defaultCategories)
{
    const QString key = normalized(category);
    if (key.isEmpty())
        return std::nullopt;
    const auto find = [&key](const QList<TimelineCategory>& list) -> const TimelineCategory* {
        for (const TimelineCategory& candidate : list)
            if (normalized(candidate.name) == key)
                return &candidate;
        return nullptr;
    };
    const TimelineCategory* found = find(userCategories);
    if (!found)
        found = find(defaultCategories);
    if (!found)
        return std::nullopt;
    const std::optional<RgbaColor> colour = colorFromHex(found->colorHex);
    return Badge{found->name, colour ? toQColor(*colour) : hexColor(QStringLiteral("#4F80EB"))};
}

// In the same clock style as the timeline's labels and cards.
QString timeRange(const QDateTime& start, const QDateTime& end) { return DayCanvasGeometry::formatRange(start, end); }

QString renderMarkdown(const QString& markdown)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    const QByteArray source = escapeBlockSyntax(markdown).toUtf8();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"strikethrough", "autolink"})
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    cmark_parser_feed(parser, source.constData(), size_t(source.size()));
    cmark_node* document = cmark_parser_finish(parser);
    QString html;
    if (document) {
        SafeMarkdown::defuse(document);
        char* rendered = cmark_render_html(document, CMARK_OPT_HARDBREAKS, cmark_parser_get_syntax_extensions(parser));
        html = QString::fromUtf8(rendered).trimmed();
        free(rendered);
        cmark_node_free(document);
    }
    cmark_parser_free(parser);
    if (html.isEmpty())
        return markdown.toHtmlEscaped();
    // Paragraphs become blank lines between them, so the text keeps its breaks.
    html.replace(QRegularExpression(QStringLiteral("</p>\\s*<p>")), QStringLiteral("<br><br>"));
    html.remove(QStringLiteral("<p>"));
    html.remove(QStringLiteral("</p>"));
    return html.trimmed();
}

QString formattedDetailedSummary(const QString& text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return text;
    static const QRegularExpression range(
        QStringLiteral("\\b\\d{1,2}:\\d{2}\\s?(?:AM|PM)\\s*-\\s*\\d{1,2}:\\d{2}\\s?(?:AM|PM)\\b"));
    if (!range.isValid())
        return text;
    QList<qsizetype> starts;
    for (auto matches = range.globalMatch(text); matches.hasNext();)
        starts.append(matches.next().capturedStart());
    if (starts.size() < 2)
        return text;
    QString result = text;
    for (qsizetype i = starts.size() - 1; i >= 1; --i)
        result.insert(starts[i], QLatin1Char('\n'));
    return result;
}

bool showsDetailedSummary(const QString& summary, const QString& detailedSummary)
{
    return !detailedSummary.isEmpty() && detailedSummary != summary;
}

} // namespace ActivityCardRules
