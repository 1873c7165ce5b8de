#include "Models/Chat/ChatMarkdownDocument.h"

#include "Models/Markdown/SafeMarkdown.h"

#include <QRegularExpression>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

namespace ChatMarkdownDocument {

namespace {

// Inline styles Qt's rich text understands, in place of a style sheet.
QString styled(QString html, const ChatMarkdownColors& colors)
{
    const QString code = QStringLiteral("<code style=\"font-family:monospace;font-size:12px;background-color:%1\">").arg(colors.chatCodeFill);
    html.replace(QStringLiteral("<code>"), code);
    html.replace(QStringLiteral("<a href="), QStringLiteral("<a style=\"color:%1;text-decoration:none\" href=").arg(colors.accentText));
    struct Heading {
        const char* tag;
        int size;
        int weight;
        int top;
    };
    for (const Heading& h : {Heading{"h1", 17, 700, 10}, Heading{"h2", 15, 700, 10}, Heading{"h3", 14, 600, 8},
                             Heading{"h4", 13, 600, 8}}) {
        html.replace(QStringLiteral("<%1>").arg(QLatin1String(h.tag)),
                     QStringLiteral("<%1 style=\"font-size:%2px;font-weight:%3;margin-top:%4px;margin-bottom:4px\">")
                         .arg(QLatin1String(h.tag))
                         .arg(h.size)
                         .arg(h.weight)
                         .arg(h.top));
    }
    html.replace(QStringLiteral("<p>"), QStringLiteral("<p style=\"margin-top:0px;margin-bottom:8px\">"));
    html.replace(QStringLiteral("<li>"), QStringLiteral("<li style=\"margin-top:3px\">"));
    html.replace(QStringLiteral("<strong>"), QStringLiteral("<strong style=\"font-weight:700\">"));
    return html.trimmed();
}

QString renderNode(cmark_node* node, cmark_llist* extensions, const ChatMarkdownColors& colors)
{
    char* rendered = cmark_render_html(node, CMARK_OPT_DEFAULT, extensions);
    const QString html = QString::fromUtf8(rendered);
    free(rendered);
    return styled(html, colors);
}

// The children of a node rendered one after the other (a cell's inlines, a
// quote's blocks).
QString renderChildren(cmark_node* node, cmark_llist* extensions, const ChatMarkdownColors& colors)
{
    QString html;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        html += renderNode(child, extensions, colors);
    return html;
}

} // namespace

QList<ChatMarkdownBlock> blocks(const QString& markdown, const ChatMarkdownColors& colors)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    const QByteArray source = markdown.toUtf8();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    cmark_parser_feed(parser, source.constData(), size_t(source.size()));
    cmark_node* document = cmark_parser_finish(parser);
    cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser);
    QList<ChatMarkdownBlock> result;
    if (document) {
        SafeMarkdown::defuse(document, SafeMarkdown::Images::altTextLinked, SafeMarkdown::Links::schemeOptional);
        QString prose;
        auto closeProse = [&] {
            if (!prose.isEmpty())
                result.append({ChatMarkdownBlock::Kind::prose, prose, {}, {}, {}});
            prose.clear();
        };
        for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node)) {
            const cmark_node_type type = cmark_node_get_type(node);
            const char* typeName = cmark_node_get_type_string(node);
            if (type == CMARK_NODE_CODE_BLOCK) {
                closeProse();
                ChatMarkdownBlock block;
                block.kind = ChatMarkdownBlock::Kind::code;
                const char* info = cmark_node_get_fence_info(node);
                block.language = QString::fromUtf8(info ? info : "").trimmed().section(QLatin1Char(' '), 0, 0);
                block.code = QString::fromUtf8(cmark_node_get_literal(node));
                if (block.code.endsWith(QLatin1Char('\n')))
                    block.code.chop(1);
                result.append(block);
            } else if (type == CMARK_NODE_BLOCK_QUOTE) {
                closeProse();
                result.append({ChatMarkdownBlock::Kind::quote, renderChildren(node, extensions, colors), {}, {}, {}});
            } else if (type == CMARK_NODE_THEMATIC_BREAK) {
                closeProse();
                result.append({ChatMarkdownBlock::Kind::rule, {}, {}, {}, {}});
            } else if (typeName && qstrcmp(typeName, "table") == 0) {
                closeProse();
                ChatMarkdownBlock block;
                block.kind = ChatMarkdownBlock::Kind::table;
                for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
                    QStringList cells;
                    for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                        cells.append(renderChildren(cell, extensions, colors));
                    block.rows.append(cells);
                }
                result.append(block);
            } else {
                prose += renderNode(node, extensions, colors);
            }
        }
        closeProse();
        cmark_node_free(document);
    }
    cmark_parser_free(parser);
    return result;
}

} // namespace ChatMarkdownDocument
