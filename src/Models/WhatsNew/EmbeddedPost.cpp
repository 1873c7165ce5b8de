#include "Models/WhatsNew/EmbeddedPost.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QVariantMap>

namespace EmbeddedPost {

namespace {
const QString kShortDomain = QStringLiteral("x.com");
const QString kFormerDomain = QStringLiteral("twitter.com");
const QString kWidgetScript = QStringLiteral("https://platform.twitter.com/widgets.js");
} // namespace

QString rewrittenPostURL(const QString& postURL)
{
    QString url = postURL;
    return url.replace(QStringLiteral("://") + kShortDomain + QLatin1Char('/'),
                       QStringLiteral("://") + kFormerDomain + QLatin1Char('/'), Qt::CaseSensitive);
}

QUrl baseURL()
{
    return QUrl(QStringLiteral("https://") + kFormerDomain + QLatin1Char('/'));
}

QString widgetScriptURL()
{
    return kWidgetScript;
}

QString embedHTML(const QString& postURL, const QString& widgetScript)
{
    const QString href = rewrittenPostURL(postURL).toHtmlEscaped();
    return QStringLiteral(R"html(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
html, body { margin: 0; padding: 0; background: #FFFFFF; overflow: hidden; }
.twitter-tweet { margin: 0 !important; }
</style>
</head>
<body>
<blockquote class="twitter-tweet" data-dnt="true" data-theme="light"><a href="%1"></a></blockquote>
<script>
var ombrixPending = [];
var ombrixEmbed = null;
function post(message) {
  if (ombrixEmbed) ombrixEmbed.post(message); else ombrixPending.push(message);
}
if (typeof QWebChannel !== "undefined" && typeof qt !== "undefined") {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    ombrixEmbed = channel.objects.embed;
    ombrixPending.forEach(function (m) { ombrixEmbed.post(m); });
    ombrixPending = [];
  });
}
function reportFailure() { post({ event: "failed" }); }
function onWidgetsLoaded() {
  if (!window.twttr || !twttr.ready) { reportFailure(); return; }
  twttr.ready(function (t) {
    t.events.bind("rendered", function () { post({ event: "rendered", height: document.body.scrollHeight }); });
  });
}
new ResizeObserver(function () { post({ event: "height", height: document.body.scrollHeight }); }).observe(document.body);
</script>
<script async src="%2" charset="utf-8" onload="onWidgetsLoaded()" onerror="reportFailure()"></script>
</body>
</html>
)html")
        .arg(href, widgetScript.toHtmlEscaped());
}

std::optional<Event> parseMessage(const QVariant& body)
{
    // From the page the map may come as JSON, or as a script value that
    // converts to a map.
    QVariantMap map;
    if (body.typeId() == QMetaType::QJsonObject)
        map = body.toJsonObject().toVariantMap();
    else if (body.typeId() == QMetaType::QJsonValue && body.toJsonValue().isObject())
        map = body.toJsonValue().toObject().toVariantMap();
    else if (body.typeId() == QMetaType::QVariantMap || QString::fromLatin1(body.typeName()) == QLatin1String("QJSValue"))
        map = body.toMap();
    else
        return std::nullopt;
    const QVariant eventValue = map.value(QStringLiteral("event"));
    if (map.isEmpty() || eventValue.typeId() != QMetaType::QString)
        return std::nullopt;
    const QVariant heightValue = map.value(QStringLiteral("height"));
    double height = 0;
    switch (heightValue.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        height = heightValue.toDouble();
        break;
    default:
        break;
    }
    const QString event = eventValue.toString();
    if (event == QLatin1String("rendered"))
        return Event{Event::Kind::rendered, height};
    if (event == QLatin1String("height"))
        return Event{Event::Kind::heightChanged, height};
    if (event == QLatin1String("failed"))
        return Event{Event::Kind::failed, 0};
    return std::nullopt;
}

bool mayOpenOutside(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace EmbeddedPost
