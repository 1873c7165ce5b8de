#include "Core/Support/SupportChatConfiguration.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

const SupportChatPalette& SupportChatPalette::light()
{
    static const SupportChatPalette palette = [] {
        const auto hex = [](const char* text) { return css(QColor(QString::fromLatin1(text))); };
        const QString white90 = css(QColor::fromRgbF(1, 1, 1, 0.9));
        return SupportChatPalette{{
            {QStringLiteral("textPrimary"), hex("#333333")},
            {QStringLiteral("textSecondary"), hex("#707070")},
            {QStringLiteral("textMuted"), hex("#979797")},
            {QStringLiteral("accent"), hex("#F3854B")},
            {QStringLiteral("userBubbleFill"), hex("#FFD2B9")},
            {QStringLiteral("userBubbleBorder"), hex("#EAD5CD")},
            {QStringLiteral("userBubbleText"), hex("#606060")},
            {QStringLiteral("teamBubbleFill"), white90},
            {QStringLiteral("teamBubbleBorder"), hex("#D0D0D0")},
            {QStringLiteral("inputFill"), white90},
            {QStringLiteral("inputBorder"), hex("#E1E1E1")},
            {QStringLiteral("sendFill"), hex("#FF9F6F")},
            {QStringLiteral("sendBorder"), hex("#F4C8B1")},
            {QStringLiteral("sendText"), hex("#FFFFFF")},
            {QStringLiteral("chipFill"), white90},
            {QStringLiteral("chipBorder"), hex("#E1E1E1")},
            {QStringLiteral("chipText"), hex("#333333")},
            {QStringLiteral("divider"), hex("#E7E5E3")},
            {QStringLiteral("colorScheme"), QStringLiteral("light")},
        }};
    }();
    return palette;
}

QString SupportChatPalette::css(const QColor& color)
{
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return QStringLiteral("rgba(0,0,0,1)");
    const auto channel = [](float value) { return int(std::round(value * 255.0)); };
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(channel(rgb.redF()))
        .arg(channel(rgb.greenF()))
        .arg(channel(rgb.blueF()))
        .arg(QString::asprintf("%.3f", rgb.alphaF()));
}

namespace SupportChatConfiguration {

std::optional<QUrl> pageUrl(const QString& configured)
{
    const QString text = configured.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    const bool loopback = url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
                          || QHostAddress(url.host()).isLoopback();
    if (url.scheme() == QStringLiteral("https") || (url.scheme() == QStringLiteral("http") && loopback))
        return url;
    return std::nullopt;
}

QVariantMap pageStrings()
{
    return {
        {QStringLiteral("email"), QObject::tr("Your email")},
        {QStringLiteral("emailPlaceholder"), QObject::tr("so we can reply if you close the app")},
        {QStringLiteral("messagePlaceholder"), QObject::tr("What's going on? Bugs, ideas, confusion — all welcome.")},
        {QStringLiteral("debug"), QObject::tr("Attach debug logs")},
        {QStringLiteral("send"), QObject::tr("Send")},
        {QStringLiteral("you"), QObject::tr("You")},
        {QStringLiteral("greeting"),
         QObject::tr("Hey there! Found a bug, have an idea, or just confused about something? Drop it here and a real "
                     "person on the Ombrix team will get back to you in this chat.")},
        {QStringLiteral("emailRequired"), QObject::tr("Add your email so we can reply.")},
        {QStringLiteral("unavailable"), QObject::tr("Support is not available right now.")},
        {QStringLiteral("sent"), QObject::tr("Sent. Replies show up here and in your inbox.")},
        {QStringLiteral("sendFailed"), QObject::tr("Couldn't send. Try again.")},
        {QStringLiteral("rateLimited"), QObject::tr("Slow down a little — try again in a minute.")},
    };
}

QString configScript(const PageValues& values, const SupportChatPalette& palette)
{
    QJsonObject config{
        {QStringLiteral("appVersion"), values.appVersion},
        {QStringLiteral("palette"), QJsonObject::fromVariantMap(palette.values)},
        {QStringLiteral("language"), values.language.isEmpty() ? QStringLiteral("en") : values.language},
        {QStringLiteral("strings"), QJsonObject::fromVariantMap(pageStrings())},
    };
    if (values.distinctId && !values.distinctId->isEmpty())
        config.insert(QStringLiteral("distinctId"), *values.distinctId);
    return QStringLiteral("window.__ombrixSupportConfig = ")
           + QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)) + QLatin1Char(';');
}

QString handlerScript()
{
    // The web channel's handler (the shim the focus page uses too) under the
    // support page's names.
    return QStringLiteral("if (window.ombrixFlow && !window.ombrixSupport) {"
                          " window.ombrixSupport = window.ombrixFlow;"
                          " if (typeof window.webkit === \"undefined\")"
                          " window.webkit = { messageHandlers: { support: window.ombrixFlow } }; }");
}

QString pageCall(const QString& function, const QVariant& value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isUndefined() || (json.isNull() && !value.isNull()))
        return {};
    // A bare value: written inside an array, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    const QString argument = QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    return QStringLiteral("window.__ombrixSupport && window.__ombrixSupport.") + function + QLatin1Char('(') + argument
           + QLatin1Char(')');
}

bool isOpenableFromPage(const QUrl& url, bool allowMail)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"))
        return !url.host().isEmpty();
    return allowMail && scheme == QStringLiteral("mailto") && !url.path().isEmpty();
}

} // namespace SupportChatConfiguration
