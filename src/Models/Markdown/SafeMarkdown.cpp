#include "Models/Markdown/SafeMarkdown.h"

#include <QList>

namespace SafeMarkdown {

std::optional<QUrl> openableLink(const QString& link)
{
    const QUrl url(link.trimmed());
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!url.isValid() || !(web || scheme == QLatin1String("mailto")) || (web && url.host().isEmpty()))
        return std::nullopt;
    return url;
}

std::optional<QUrl> normalizedExternalUrl(const QString& link)
{
    const QUrl url(link);
    if (!url.scheme().isEmpty()) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
            return url;
        return std::nullopt;
    }
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl completed(trimmed.startsWith(QLatin1String("//")) ? QStringLiteral("https:") + trimmed
                                                                 : QStringLiteral("https://") + trimmed,
                         QUrl::StrictMode);
    const QString scheme = completed.scheme().toLower();
    if (!completed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || completed.host().isEmpty())
        return std::nullopt;
    return completed;
}

namespace {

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

} // namespace

void defuse(cmark_node* document, Images images, Links linkPolicy)
{
    const auto keptLink = [linkPolicy](const QString& link) {
        return linkPolicy == Links::schemeOptional ? normalizedExternalUrl(link) : openableLink(link);
    };
    QList<cmark_node*> imageNodes, links, html;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_IMAGE:
            imageNodes.append(node);
            break;
        case CMARK_NODE_LINK:
            if (!keptLink(QString::fromUtf8(cmark_node_get_url(node))))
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
    for (auto it = imageNodes.rbegin(); it != imageNodes.rend(); ++it) {
        const QByteArray address(cmark_node_get_url(*it));
        if (images == Images::altTextLinked && keptLink(QString::fromUtf8(address))) {
            // Never fetched: the alt text becomes a link to the picture's address.
            cmark_node* link = cmark_node_new(CMARK_NODE_LINK);
            cmark_node_set_url(link, address.constData());
            cmark_node_insert_before(*it, link);
            while (cmark_node* child = cmark_node_first_child(*it)) {
                cmark_node_unlink(child);
                cmark_node_append_child(link, child);
            }
            cmark_node_unlink(*it);
            cmark_node_free(*it);
        } else {
            replaceByChildren(*it);
        }
    }
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        replaceByChildren(*it);
}


} // namespace SafeMarkdown
