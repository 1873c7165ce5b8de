#include "Utilities/StableHash.h"

quint64 djb2Hash(const QString& text)
{
    quint64 hash = 5381;
    for (const char byte : text.toUtf8())
        hash = hash * 33 + quint64(static_cast<unsigned char>(byte));
    return hash;
}

int djb2PaletteIndex(const QString& text, int count)
{
    const quint64 hash = djb2Hash(text);
    // Two's complement: a value with the top bit set is negative, and its
    // magnitude is 0 - value in unsigned arithmetic (2^63 for the smallest).
    const quint64 magnitude = (hash >> 63) ? quint64(0) - hash : hash;
    return int(magnitude % quint64(count));
}
