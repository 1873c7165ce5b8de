#include "Core/Storage/CategoryListEncoder.h"

#include <QJsonDocument>

namespace CategoryPersistence {

QByteArray ListEncoder::encode(const QList<TimelineCategory>& categories)
{
    // A compact array is its elements' compact texts between brackets,
    // separated by commas.
    QHash<QUuid, Encoded> encoded;
    encoded.reserve(categories.size());
    QByteArray bytes(1, '[');
    for (const TimelineCategory& category : categories) {
        auto kept = encoded.constFind(category.id);
        if (kept == encoded.constEnd() || kept->category != category) {
            kept = m_encoded.constFind(category.id);
            if (kept == m_encoded.constEnd() || kept->category != category)
                kept = encoded.insert(category.id, {category, QJsonDocument(category.toJson()).toJson(QJsonDocument::Compact)});
            else
                kept = encoded.insert(category.id, *kept);
        }
        if (bytes.size() > 1)
            bytes.append(',');
        bytes.append(kept->json);
    }
    bytes.append(']');
    m_encoded = std::move(encoded);
    return bytes;
}

} // namespace CategoryPersistence
