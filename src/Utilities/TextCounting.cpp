#include "Utilities/TextCounting.h"

#include <QTextBoundaryFinder>

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit) // never more clusters than UTF-16 units
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position;
    while ((position = finder.toNextBoundary()) != -1) {
        if (++count == limit)
            return text.left(position);
    }
    return text;
}

bool exceedsCharacterLimit(const QString& text, qsizetype limit)
{
    return text.size() > limit && (text.size() > 8 * limit || graphemeCount(text) > limit);
}
