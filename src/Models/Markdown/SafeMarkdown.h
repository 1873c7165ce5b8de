#pragma once

#include <QString>
#include <QUrl>

#include <cmark-gfm.h>

#include <optional>

// Markdown written by a model, made harmless before it is shown: what is
// rendered loads nothing and runs nothing.
namespace SafeMarkdown {

enum class Images {
    altText,       // an image leaves its alt text
    altTextLinked, // its alt text becomes a link to its address (never fetched)
};

// Raw HTML becomes the text it was written as, images follow `images`, and
// only web and mail links stay links.
void defuse(cmark_node* document, Images images = Images::altText);

// The address a clicked link may open: http, https and mailto only.
std::optional<QUrl> openableLink(const QString& link);

} // namespace SafeMarkdown
