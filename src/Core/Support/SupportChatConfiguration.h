#pragma once

#include <QColor>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The colours given to the support page, as CSS values by palette key.
struct SupportChatPalette {
    QVariantMap values;

    static const SupportChatPalette& light();
    // "rgba(R,G,B,A)" with the components of an sRGB colour, A with three decimals.
    static QString css(const QColor& color);
    bool operator==(const SupportChatPalette& other) const { return values == other.values; }
};

// Where the support page lives and what it is told at start. The page's
// address is a build value: https, or http on a loopback host; anything else
// (and the empty default) means there is no support chat in this build.
namespace SupportChatConfiguration {

std::optional<QUrl> pageUrl(const QString& configured);

struct PageValues {
    QString appVersion;
    QString language;
    // Only while the person is opted in to analytics.
    std::optional<QString> distinctId;
};

// "window.__ombrixSupportConfig = {…};": the version, palette, language,
// the page's texts and, when given, the analytics distinct id. No project
// key goes to the page.
QString configScript(const PageValues& values, const SupportChatPalette& palette = SupportChatPalette::light());
QVariantMap pageStrings();
// Run after the channel's shim: the page posts with
// window.ombrixSupport.postMessage(body) (or window.webkit.messageHandlers.support).
QString handlerScript();

// A call of one of the page object's functions with one JSON value; it does
// nothing while the page object does not exist. Empty when `value` cannot be
// written as JSON.
QString pageCall(const QString& function, const QVariant& value);

// Addresses the page may hand to the desktop: http and https (and mailto for
// clicked links).
bool isOpenableFromPage(const QUrl& url, bool allowMail);

} // namespace SupportChatConfiguration
