#include "Utilities/BalancedJSON.h"

std::optional<qsizetype> balancedJSONEnd(const QByteArray& bytes, qsizetype start)
{
    if (start < 0 || start >= bytes.size())
        return std::nullopt;
    QByteArray closers;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{': closers.append('}'); break;
        case '[': closers.append(']'); break;
        case '}':
        case ']':
            if (closers.isEmpty() || closers.back() != c)
                return std::nullopt;
            closers.chop(1);
            if (closers.isEmpty())
                return i;
            break;
        default: break;
        }
    }
    return std::nullopt;
}
