#include "Models/Inspector/ActivityCardRules.h"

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

// Moves a node's children in front of it and drops it: an image leaves its
// alt text, a link its words.
void replaceByChildren(cmark_node* node)
{
    while (cmark_node* child = cmark_node_first_child(node)) {
        cmark_node_unlink(child);
        cmark_node_insert_before(node, child);
    }
    cmark_node_unlink(node);
    cmark_node_free(node);
}

cmark_node* textNode(const QByteArray& literal)
{
    cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(text, literal.constData());
    return text;
}

// Raw HTML becomes the text it was written as; a block of it becomes a
// paragraph of its lines.
void replaceByText(cmark_node* node)
{
    const QByteArray literal = QByteArray(cmark_node_get_literal(node));
    if (cmark_node_get_type(node) == CMARK_NODE_HTML_INLINE) {
        cmark_node_insert_before(node, textNode(literal));
    } else {
        cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
        const QList<QByteArray> lines = literal.trimmed().split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cmark_node_append_child(paragraph, cmark_node_new(CMARK_NODE_LINEBREAK));
            cmark_node_append_child(paragraph, textNode(lines[i]));
        }
        cmark_node_insert_before(node, paragraph);
    }
    cmark_node_unlink(node);
    cmark_node_free(node);
}

// Model text may carry images, raw HTML and links of any kind. What is shown
// loads nothing and runs nothing: images leave their alt text, raw HTML is
// shown as written, and only web and mail links stay links.
void defuse(cmark_node* document)
{
    QList<cmark_node*> images, links, html;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_IMAGE:
            images.append(node);
            break;
        case CMARK_NODE_LINK:
            if (!openableLink(QString::fromUtf8(cmark_node_get_url(node))))
                links.append(node);
            break;
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            html.append(node);
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    // Raw HTML has no children, so the lists never hold a freed node.
    for (cmark_node* node : html)
        replaceByText(node);
    // Inner nodes first: an image inside a link goes before the link.
    for (auto it = images.rbegin(); it != images.rend(); ++it)
        replaceByChildren(*it);
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        replaceByChildren(*it);
}

} // namespace

std::optional<QUrl> openableLink(const QString& link)
{
    const QUrl url(link.trimmed());
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!url.isValid() || !(web || scheme == QLatin1String("mailto")) || (web && url.host().isEmpty()))
        return std::nullopt;
    return url;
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
        defuse(document);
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
