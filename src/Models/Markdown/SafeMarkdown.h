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

enum class Links {
    withScheme,    // only links written with http, https or mailto stay links
    schemeOptional, // links without a scheme stay too when they complete to a web address
};

// Raw HTML becomes the text it was written as, images follow `images`, and
// only web and mail links stay links (`links` says which).
void defuse(cmark_node* document, Images images = Images::altText, Links links = Links::withScheme);

// The address a clicked link may open: http, https and mailto only.
std::optional<QUrl> openableLink(const QString& link);

// A link as a chat answer may open it: http, https and mailto (any letter
// case) unchanged; any other scheme refused; a link without a scheme trimmed
// and completed with "https:" before "//host…" or "https://" before
// "host/…", and kept only when that gives a web address with a host.
std::optional<QUrl> normalizedExternalUrl(const QString& link);

} // namespace SafeMarkdown
