#include "System/UpdateFeed.h"

#include <QXmlStreamReader>

#include <openssl/evp.h>

#include <memory>

namespace UpdateFeed {

namespace {

QString attribute(const QXmlStreamAttributes& attributes, QLatin1String name)
{
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == name)
            return a.value().toString().trimmed();
    }
    return {};
}

} // namespace

QList<UpdateItem> parseAppcast(const QByteArray& xml)
{
    QList<UpdateItem> items;
    QXmlStreamReader reader(xml);
    std::optional<UpdateItem> current;
    QString shortVersionElement;
    QString versionElement;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("item")) {
                current = UpdateItem{};
                current->channel = QStringLiteral("default");
                shortVersionElement.clear();
                versionElement.clear();
            } else if (current && name == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                current->url = QUrl(attribute(attributes, QLatin1String("url")), QUrl::StrictMode);
                current->length = attribute(attributes, QLatin1String("length")).toLongLong();
                current->version = attribute(attributes, QLatin1String("version"));
                current->displayVersion = attribute(attributes, QLatin1String("shortVersionString"));
                current->signature = QByteArray::fromBase64(attribute(attributes, QLatin1String("edSignature")).toLatin1());
            } else if (current && name == QLatin1String("channel")) {
                const QString channel = reader.readElementText().trimmed();
                if (!channel.isEmpty())
                    current->channel = channel;
            } else if (current && name == QLatin1String("shortVersionString")) {
                shortVersionElement = reader.readElementText().trimmed();
            } else if (current && name == QLatin1String("version")) {
                versionElement = reader.readElementText().trimmed();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && current) {
            if (current->version.isEmpty())
                current->version = versionElement;
            if (current->displayVersion.isEmpty())
                current->displayVersion = shortVersionElement.isEmpty() ? current->version : shortVersionElement;
            if (current->url.isValid() && !current->url.isRelative() && !current->displayVersion.isEmpty()
                && !current->signature.isEmpty())
                items.append(*current);
            current.reset();
        }
    }
    return items;
}

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = left.value(i, QStringLiteral("0"));
        const QString r = right.value(i, QStringLiteral("0"));
        bool lNumber = false;
        bool rNumber = false;
        const qulonglong ln = l.toULongLong(&lNumber);
        const qulonglong rn = r.toULongLong(&rNumber);
        if (lNumber && rNumber) {
            if (ln != rn)
                return ln < rn ? -1 : 1;
            continue;
        }
        if (const int c = l.compare(r); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateItem> newest(const QList<UpdateItem>& items)
{
    std::optional<UpdateItem> best;
    for (const UpdateItem& item : items) {
        if (!best) {
            best = item;
            continue;
        }
        int c = compareVersions(item.displayVersion, best->displayVersion);
        if (c == 0)
            c = compareVersions(item.version, best->version);
        if (c > 0)
            best = item;
    }
    return best;
}

bool verifyEd25519(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()), size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size()))
        == 1;
}

QVariantMap itemProperties(const UpdateItem& item)
{
    return {{QStringLiteral("version"), item.displayVersion},
            {QStringLiteral("build"), item.version},
            {QStringLiteral("channel"), item.channel.isEmpty() ? QStringLiteral("default") : item.channel}};
}

} // namespace UpdateFeed
