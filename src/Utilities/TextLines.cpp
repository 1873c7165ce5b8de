#include "Utilities/TextLines.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

const QChar kEllipsis(0x2026);

// `line` with as many trailing grapheme clusters dropped as it takes for
// the line and "…" to fit in `width`.
QString endWithEllipsis(QString line, const QFontMetricsF& metrics, qreal width)
{
    while (line.endsWith(u'\n') || line.endsWith(u'\r') || line.endsWith(u' '))
        line.chop(1);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
    clusters.toEnd();
    while (!line.isEmpty() && metrics.horizontalAdvance(line + kEllipsis) > width) {
        const qsizetype previous = clusters.toPreviousBoundary();
        line.truncate(previous < 0 ? 0 : previous);
    }
    return line + kEllipsis;
}

} // namespace

QList<int> wrappedLineStarts(const QString& text, const QFont& font, qreal width)
{
    QString laidOut = text;
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

QString elidedToLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    if (maxLines < 1 || width <= 0 || text.isEmpty())
        return text;
    const QList<int> starts = wrappedLineStarts(text, font, width);
    // Only blank lines past the last one: nothing to cut.
    if (starts.size() <= maxLines || text.mid(starts.at(maxLines)).trimmed().isEmpty())
        return text;
    const int lastStart = starts.at(maxLines - 1);
    return text.left(lastStart)
        + endWithEllipsis(text.mid(lastStart, starts.at(maxLines) - lastStart), QFontMetricsF(font), width);
}
