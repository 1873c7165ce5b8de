#include "Models/Weekly/WeeklyOverviewRules.h"

#include "Core/Weekly/WeeklyDashboardBuilder.h"
#include "Utilities/ColorHex.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("Weekly", text); }

// The gradient's base: the category colour, grey when the text is no colour.
std::optional<QColor> baseColour(const QString& hex)
{
    const std::optional<RgbaColor> parsed = colorFromHex(hex);
    return parsed ? std::optional<QColor>(toQColor(*parsed)) : std::nullopt;
}

QColor blendedOr(const QString& hex, double fraction, const QColor& other)
{
    const QColor grey(142, 142, 147);
    const std::optional<QColor> base = baseColour(hex);
    if (!base)
        return grey;
    return blendedColor(*base, fraction, other).value_or(*base);
}

} // namespace

double WeeklyOverviewRules::segmentX(double startMinute)
{
    const double x = (startMinute - kWindowStart) / kWindowMinutes * kBarWidth;
    return (std::isnan(x) || x < 0 ? 0 : x) + 1;
}

double WeeklyOverviewRules::segmentWidth(double startMinute, double endMinute)
{
    return std::max(2.0, (endMinute - startMinute) / kWindowMinutes * kBarWidth - 2);
}

QColor WeeklyOverviewRules::gradientLight(const QString& hex) { return blendedOr(hex, 0.22, Qt::white); }
QColor WeeklyOverviewRules::gradientDark(const QString& hex) { return blendedOr(hex, 0.08, Qt::black); }

QString WeeklyOverviewRules::compactDurationText(qint64 minutes)
{
    if (minutes < 60)
        return tr("%1m").arg(minutes % 60);
    if (minutes % 60 < 1)
        return tr("%1hr").arg(minutes / 60);
    return tr("%1hr %2m").arg(minutes / 60).arg(minutes % 60);
}

QString WeeklyOverviewRules::longestFocusText(const std::optional<WeeklyOverviewFocusSummary>& focus)
{
    if (!focus)
        return tr("No focus yet");
    return tr("%1, %2").arg(compactDurationText(focus->minutes), focus->weekdayName);
}

QString WeeklyOverviewRules::primaryFocusText(const std::optional<WeeklyOverviewCategorySummary>& focus)
{
    if (!focus)
        return tr("No focus yet");
    return tr("%1, %2").arg(focus->name, compactDurationText(focus->minutes));
}

QList<WeeklyOverviewRules::Group> WeeklyOverviewRules::footerGroups(const WeeklyOverviewSnapshot& s)
{
    return {{tr("Context switch"),
             {{tr("Total"), QString::number(s.contextSwitchTotal) + QStringLiteral(" times")},
              {tr("Average"), QString::number(s.contextSwitchAverage) + QStringLiteral(" times / day")}}},
            {tr("Focus"),
             {{tr("Total length"), compactDurationText(s.totalFocusMinutes)},
              {tr("Longest duration"), longestFocusText(s.longestFocus)},
              {tr("Primary focus"), primaryFocusText(s.primaryFocus)}}}};
}

QStringList WeeklyOverviewRules::axisLabels()
{
    static const QStringList labels = [] {
        QStringList list;
        for (int minute = 540; minute <= 1080; minute += 60)
            list.append(WeeklyDashboardBuilder::hourAxisLabel(minute));
        return list;
    }();
    return labels;
}

WeeklyOverviewSnapshot WeeklyOverviewRules::previewSample()
{
    struct Legend {
        const char* id;
        const char* name;
        const char* hex;
    };
    static const QList<Legend> legend{{"research", "Research", "93BCFF"},
                                      {"design", "Design", "DE9DFC"},
                                      {"alignment", "Alignment", "6CDACD"},
                                      {"testing", "Testing", "FFA189"},
                                      {"general", "General", "BFB6AE"}};
    auto hexOf = [](const QString& key) {
        for (const Legend& item : legend)
            if (key == QLatin1String(item.id))
                return QString::fromLatin1(item.hex);
        return QString();
    };
    struct Segment {
        const char* id;
        const char* key;
        double start, end;
    };
    struct Day {
        const char* id;
        const char* label;
        const char* weekday;
        QList<Segment> segments;
    };
    const QList<Day> days{
        {"mon", "Mon", "Monday",
         {{"mon-alignment-1", "alignment", 555, 573}, {"mon-testing", "testing", 574, 725},
          {"mon-general-1", "general", 727, 771}, {"mon-alignment-2", "alignment", 773, 873},
          {"mon-general-2", "general", 875, 919}, {"mon-research", "research", 921, 1065}}},
        {"tue", "Tue", "Tuesday",
         {{"tue-testing", "testing", 547, 731}, {"tue-design", "design", 732, 760},
          {"tue-alignment", "alignment", 761, 880}, {"tue-research", "research", 881, 1040}}},
        {"wed", "Wed", "Wednesday",
         {{"wed-alignment-1", "alignment", 555, 572}, {"wed-design-1", "design", 574, 754},
          {"wed-research-1", "research", 755, 773}, {"wed-design-2", "design", 774, 815},
          {"wed-research-2", "research", 816, 856}, {"wed-design-3", "design", 858, 899},
          {"wed-alignment-2", "alignment", 900, 1017}}},
        {"thu", "Thu", "Thursday",
         {{"thu-alignment-1", "alignment", 542, 603}, {"thu-design-1", "design", 604, 736},
          {"thu-testing", "testing", 737, 782}, {"thu-general", "general", 783, 826},
          {"thu-design-2", "design", 827, 871}, {"thu-alignment-2", "alignment", 872, 1010},
          {"thu-design-3", "design", 1011, 1038}, {"thu-alignment-3", "alignment", 1039, 1052}}},
        {"fri", "Fri", "Friday",
         {{"fri-alignment-1", "alignment", 547, 567}, {"fri-design", "design", 569, 766},
          {"fri-alignment-2", "alignment", 767, 863}, {"fri-testing", "testing", 864, 1007},
          {"fri-alignment-3", "alignment", 1008, 1019}}}};
    WeeklyOverviewSnapshot s;
    for (const Day& day : days) {
        WeeklyOverviewRow row{QLatin1String(day.id), tr(day.label), QLatin1String(day.weekday), {}};
        for (const Segment& seg : day.segments)
            row.segments.append({QLatin1String(seg.id), QLatin1String(seg.key), hexOf(QLatin1String(seg.key)),
                                 seg.start, seg.end});
        s.rows.append(row);
    }
    for (const Legend& item : legend)
        s.legendItems.append({QLatin1String(item.id), QLatin1String(item.name), QLatin1String(item.hex)});
    s.contextSwitchTotal = 52;
    s.contextSwitchAverage = 7;
    s.totalFocusMinutes = 1478;
    s.longestFocus = WeeklyOverviewFocusSummary{QStringLiteral("Wednesday"), 245};
    s.primaryFocus = WeeklyOverviewCategorySummary{QStringLiteral("Design"), 734, QStringLiteral("DE9DFC")};
    return s;
}
