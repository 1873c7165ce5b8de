#include "Utilities/TextTrimming.h"

#include "Utilities/TextCounting.h"

QString trimSpacesAndTabs(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString elidedForDisplay(QStringView text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    if (text.size() <= limit || graphemeSpan(text, limit).length == text.size()) // never more clusters than units
        return text.toString();
    qsizetype kept = graphemeSpan(text, limit - 1).length;
    if (kept == 0 && limit > 1) {
        // Not one whole cluster within reach: cut inside it, keeping
        // surrogate pairs whole.
        kept = limit - 1;
        if (text.at(kept - 1).isHighSurrogate())
            --kept;
    }
    return text.left(kept).toString() + QChar(0x2026);
}

QString elidedForDisplay(const QString& text, qsizetype limit)
{
    if (limit > 0 && text.size() <= limit)
        return text; // shared, not copied
    return elidedForDisplay(QStringView(text), limit);
}

QString withoutWhitespace(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}
