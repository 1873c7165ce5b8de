#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// The release-notes sheet's embedded post: the small page built around a
// post's address, and what the page's messages mean.
namespace EmbeddedPost {

// A post address on the network's short domain is loaded through its former
// domain ("://x.com/" becomes "://twitter.com/"; exact and case-sensitive).
QString rewrittenPostURL(const QString& postURL);
// The page's base address (the former domain, https).
QUrl baseURL();
// The network's published widget script.
QString widgetScriptURL();
// The page: one light, do-not-track embed of the post, a script that posts
// "rendered", "height" and "failed" to the "embed" handler, and the widget
// script last.
QString embedHTML(const QString& postURL, const QString& widgetScript = widgetScriptURL());

struct Event {
    enum class Kind { rendered, heightChanged, failed };
    Kind kind = Kind::failed;
    double height = 0;
    bool operator==(const Event&) const = default;
};

// A message of the page: a map holding a text "event" ("rendered", "height"
// or "failed") and, for the first two, a number "height" (0 otherwise).
// Anything else is none.
std::optional<Event> parseMessage(const QVariant& body);

// Whether a link the post asked to open may go to the browser (http, https).
bool mayOpenOutside(const QUrl& url);

} // namespace EmbeddedPost
