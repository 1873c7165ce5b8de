#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// One release offered by the update feed (an RSS item with an enclosure).
struct UpdateItem {
    QString displayVersion; // "1.4.0"
    QString version;        // the build number
    QString channel;        // "default" when the item names none
    QUrl url;
    qint64 length = 0;
    QByteArray signature; // Ed25519 over the file, decoded from base64
};

namespace UpdateFeed {

// The items of an appcast: RSS items whose enclosure names a URL, a version
// ("version" or "shortVersionString" attributes in any namespace) and an
// "edSignature". Items missing any of them are skipped.
QList<UpdateItem> parseAppcast(const QByteArray& xml);

// Negative, zero or positive as `a` is older than, the same as or newer than
// `b`; dotted numbers compare part by part ("1.10" > "1.9", "1.2" == "1.2.0"),
// any other text part by text.
int compareVersions(const QString& a, const QString& b);

// The newest item (by display version, then build), none for none.
std::optional<UpdateItem> newest(const QList<UpdateItem>& items);

// True when `signature` is a valid Ed25519 signature of `data` under the raw
// 32-byte public key `publicKey`.
bool verifyEd25519(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

// The analytics properties of an item: "version", "build", "channel".
QVariantMap itemProperties(const UpdateItem& item);

} // namespace UpdateFeed
