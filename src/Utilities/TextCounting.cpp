#include "Utilities/TextCounting.h"

#include <QTextBoundaryFinder>

#include <algorithm>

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

GraphemeSpan graphemeSpan(QStringView text, qsizetype limit)
{
    if (limit <= 0 || text.isEmpty())
        return {};
    // Clusters of real text are a few units long (a flag or a family emoji
    // about a dozen); the window leaves room for that and no more.
    constexpr qsizetype unitsPerCluster = 16;
    const qsizetype window = std::min(text.size(), limit * unitsPerCluster);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), window);
    GraphemeSpan span;
    for (qsizetype position; (position = finder.toNextBoundary()) != -1;) {
        // The window's end need not be a boundary of the whole text.
        if (position == window && window < text.size())
            break;
        span = {position, span.clusters + 1};
        if (span.clusters == limit)
            break;
    }
    return span;
}

qsizetype codePointCount(QStringView text)
{
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}
