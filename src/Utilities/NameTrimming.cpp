#include "Utilities/NameTrimming.h"

namespace {

bool showsAsNothing(char32_t c)
{
    switch (c) {
    case 0x180E:
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
        return true;
    default:
        return QChar::isSpace(c);
    }
}

} // namespace

QString trimmedName(const QString& text)
{
    // By code point: a surrogate pair is never cut in two.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        const bool pair = start + 1 < end && text.at(start).isHighSurrogate() && text.at(start + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1)) : text.at(start).unicode();
        if (!showsAsNothing(c))
            break;
        start += pair ? 2 : 1;
    }
    while (end > start) {
        const bool pair = end - 2 >= start && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1)) : text.at(end - 1).unicode();
        if (!showsAsNothing(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(start, end - start);
}
