#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The colours an answer's Markdown is drawn with, as "#RRGGBB" texts.
struct ChatMarkdownColors {
    QString textPrimary = QStringLiteral("#1F1F1F");
    QString textSecondary = QStringLiteral("#6B6B6B");
    QString accentText = QStringLiteral("#D35F00");
    QString chatCodeFill = QStringLiteral("#F3EFEA");
};

// One block of an answer's Markdown as the chat view lays it out: runs of
// prose (one selectable text each), block quotes, code cards, tables and
// rules. Prose and cells are Qt rich text with their styles inline.
struct ChatMarkdownBlock {
    enum class Kind { prose, quote, code, table, rule };
    Kind kind = Kind::prose;
    QString html;               // prose, quote
    QString language;           // code: as the fence names it, empty for none
    QString code;               // code: the text without its last line end
    QList<QStringList> rows;    // table: rich-text cells, row 0 the header

    // The card's label: the language in capitals.
    QString languageLabel() const { return language.toUpper(); }
    // What the copy button puts on the clipboard: trimmed at both ends.
    QString copyText() const { return code.trimmed(); }
};

namespace ChatMarkdownDocument {

// Parsed with cmark-gfm (tables, strikethrough, autolinks, tag filter, task
// lists) and made harmless: raw HTML shows as text, images are never
// fetched (their alt text links to the address), only http, https and mailto
// links stay links.
QList<ChatMarkdownBlock> blocks(const QString& markdown, const ChatMarkdownColors& colors = {});

} // namespace ChatMarkdownDocument
