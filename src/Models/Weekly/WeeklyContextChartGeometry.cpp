#include "Models/Weekly/WeeklyContextChartGeometry.h"

#include "Core/Weekly/WeeklyDateRange.h"

#include <algorithm>
#include <cmath>

namespace {

QString number(double value) { return QString::number(value, 'f', 3); }
QString pointText(const QPointF& p) { return number(p.x()) + QLatin1Char(' ') + number(p.y()); }

// The distance between two points raised to 0.5 (centripetal parametrisation).
double knot(const QPointF& a, const QPointF& b) { return std::sqrt(std::hypot(b.x() - a.x(), b.y() - a.y())); }

} // namespace

double WeeklyContextChartGeometry::yMax(const QList<qint64>& distracted, const QList<qint64>& shifts)
{
    qint64 m = 0;
    for (const qint64 v : distracted)
        m = std::max(m, v);
    for (const qint64 v : shifts)
        m = std::max(m, v);
    return double(std::max<qint64>(m + 2, 4));
}

int WeeklyContextChartGeometry::daysSoFar(const WeeklyDateRange& week, const QDateTime& now, int dayCount)
{
    if (!week.weekStart.isValid() || !now.isValid() || now >= week.weekEnd)
        return dayCount;
    if (now < week.weekStart)
        return 0;
    // The logical day of `now` starts at 04:00, as the week does.
    const qint64 begun = week.weekStart.date().daysTo(now.addSecs(-4 * 3600).date()) + 1;
    return int(std::clamp<qint64>(begun, 0, dayCount));
}

QList<QPointF> WeeklyContextChartGeometry::points(const QList<qint64>& values, double yMax, double width, double height,
                                                  int shownCount)
{
    QList<QPointF> result;
    const qsizetype n = values.size();
    const qsizetype shown = shownCount < 0 ? n : std::min<qsizetype>(shownCount, n);
    for (qsizetype i = 0; i < shown; ++i) {
        const double x = n > 1 ? double(i) / double(n - 1) * width : 0;
        const double y = yMax > 0 ? height - double(values.at(i)) / yMax * height : height;
        result.append(QPointF(x, y));
    }
    return result;
}

QString WeeklyContextChartGeometry::smoothPath(const QList<QPointF>& points, double floorY)
{
    const auto above = [floorY](QPointF p) { return QPointF(p.x(), std::min(p.y(), floorY)); };
    if (points.isEmpty())
        return QString();
    QString path = QStringLiteral("M ") + pointText(points.first());
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const QPointF p0 = points.at(std::max<qsizetype>(i - 1, 0));
        const QPointF p1 = points.at(i);
        const QPointF p2 = points.at(i + 1);
        const QPointF p3 = points.at(std::min<qsizetype>(i + 2, points.size() - 1));
        const double d1 = knot(p0, p1), d2 = knot(p1, p2), d3 = knot(p2, p3);
        QPointF b1 = p1, b2 = p2;
        if (d1 > 0 && d2 > 0)
            b1 = (d1 * d1 * p2 - d2 * d2 * p0 + (2 * d1 * d1 + 3 * d1 * d2 + d2 * d2) * p1) / (3 * d1 * (d1 + d2));
        else if (d2 > 0)
            b1 = p1 + (p2 - p1) / 3;
        if (d3 > 0 && d2 > 0)
            b2 = (d3 * d3 * p1 - d2 * d2 * p3 + (2 * d3 * d3 + 3 * d3 * d2 + d2 * d2) * p2) / (3 * d3 * (d3 + d2));
        else if (d2 > 0)
            b2 = p2 - (p2 - p1) / 3;
        path += QStringLiteral(" C ") + pointText(above(b1)) + QLatin1Char(' ') + pointText(above(b2)) + QLatin1Char(' ')
              + pointText(p2);
    }
    return path;
}
