#include "Models/Timeline/TimelineActivity.h"

QString TimelineActivity::stableHash(const QString& text)
{
    quint64 hash = 5381;
    for (const char byte : text.toUtf8())
        hash = hash * 33 + quint64(static_cast<unsigned char>(byte));
    return QString::number(hash, 36);
}
