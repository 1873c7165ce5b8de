#include "Utilities/OmbrixTheme.h"

#include "Utilities/ColorHex.h"

#include <QtGlobal>

#include <algorithm>

namespace {

QColor hex(const char* text, double opacity = 1) { return hexColor(QString::fromLatin1(text), opacity); }
QColor white(double opacity = 1) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
QColor black(double opacity = 1) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }
QColor clear() { return QColor::fromRgbF(0, 0, 0, 0); }
QColor rgb(double r, double g, double b, double opacity = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(opacity));
}

const QPointF top(0.5, 0), bottom(0.5, 1), leading(0, 0.5), trailing(1, 0.5);

ThemeFill solid(const QColor& colour)
{
    ThemeFill fill;
    fill.color = colour;
    return fill;
}

ThemeFill linear(const QList<ThemeGradientStop>& stops, QPointF start, QPointF end)
{
    ThemeFill fill;
    fill.kind = ThemeFill::Kind::linear;
    fill.stops = stops;
    fill.start = start;
    fill.end = end;
    return fill;
}

// Colours spaced evenly from 0 to 1.
ThemeFill evenly(const QList<QColor>& colours, QPointF start, QPointF end)
{
    QList<ThemeGradientStop> stops;
    for (qsizetype i = 0; i < colours.size(); ++i)
        stops.append({colours[i], colours.size() == 1 ? 0.0 : double(i) / double(colours.size() - 1)});
    return linear(stops, start, end);
}

ThemeFill radial(const QList<ThemeGradientStop>& stops, QPointF centre, double startRadius, double endRadius)
{
    ThemeFill fill;
    fill.kind = ThemeFill::Kind::radial;
    fill.stops = stops;
    fill.centre = centre;
    fill.startRadius = startRadius;
    fill.endRadius = endRadius;
    return fill;
}

QVariantMap pointMap(QPointF point) { return {{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}}; }

} // namespace

QVariantMap ThemeFill::toVariantMap() const
{
    QVariantMap map;
    switch (kind) {
    case Kind::solid:
        map.insert(QStringLiteral("kind"), QStringLiteral("solid"));
        map.insert(QStringLiteral("color"), color);
        return map;
    case Kind::linear:
        map.insert(QStringLiteral("kind"), QStringLiteral("linear"));
        map.insert(QStringLiteral("start"), pointMap(start));
        map.insert(QStringLiteral("end"), pointMap(end));
        break;
    case Kind::radial:
        map.insert(QStringLiteral("kind"), QStringLiteral("radial"));
        map.insert(QStringLiteral("centre"), pointMap(centre));
        map.insert(QStringLiteral("startRadius"), startRadius);
        map.insert(QStringLiteral("endRadius"), endRadius);
        break;
    }
    QVariantList list;
    for (const ThemeGradientStop& stop : stops)
        list.append(QVariantMap{{QStringLiteral("color"), stop.color}, {QStringLiteral("position"), stop.location}});
    map.insert(QStringLiteral("stops"), list);
    return map;
}

bool ThemeFill::operator==(const ThemeFill& other) const
{
    if (kind != other.kind || color != other.color || start != other.start || end != other.end
        || centre != other.centre || startRadius != other.startRadius || endRadius != other.endRadius
        || stops.size() != other.stops.size())
        return false;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        if (stops[i].color != other.stops[i].color || stops[i].location != other.stops[i].location)
            return false;
    }
    return true;
}

template <typename T> void OmbrixTheme::add(const QString& name, const T& light, const T& dark)
{
    m_order.append(name);
    const T& value = m_isDark ? dark : light;
    if constexpr (std::is_same_v<T, ThemeFill>) {
        m_fills.insert(name, value);
        m_values.insert(name, value.toVariantMap());
    } else {
        m_values.insert(name, QVariant::fromValue(value));
    }
}

// Both palettes come from one table, a row per field: light value, dark value.
OmbrixTheme::OmbrixTheme(bool dark) : m_isDark(dark)
{
    using S = ThemeGradientStop;
    const auto c = [this](const char* name, const QColor& light, const QColor& dark) {
        add<QColor>(QString::fromLatin1(name), light, dark);
    };
    const auto f = [this](const char* name, const ThemeFill& light, const ThemeFill& dark) {
        add<ThemeFill>(QString::fromLatin1(name), light, dark);
    };
    const auto d = [this](const char* name, double light, double dark) {
        add<double>(QString::fromLatin1(name), light, dark);
    };

    add<bool>(QStringLiteral("isDark"), false, true);
    f("windowBackground",
      radial({S{hex("FFE6CF"), 0.17}, S{hex("FFE6E0"), 0.33}, S{hex("D6E8FF"), 1}}, QPointF(0.64, 1), 0, 1250),
      linear({S{hex("303C5B"), 0.21}, S{hex("313348"), 0.53}, S{hex("3B294B"), 1.05}}, QPointF(0, 0.63),
             QPointF(1, 0.37)));
    c("windowBorder", hex("DBDBDB"), hex("DBDBDB"));
    f("panelFill", solid(hex("FBFBFB", 0.55)),
      linear({S{hex("27293A", 0.8), 0.09}, S{hex("202733", 0.8), 0.8}}, QPointF(0.1, 0), QPointF(0.9, 1)));
    c("panelBorder", hex("FAFAFA"), hex("414141"));
    c("panelShadow", black(0.08), black(0.12));
    c("panelInnerGlow", white(0.25), white(0.2));
    c("panelSolid", hex("FBF6F4"), hex("272A3C"));
    f("sidebarSelectedFill", evenly({white(0.7), white(0.35)}, top, bottom),
      evenly({hex("7472FF", 0.3), hex("A7A7A7", 0.05)}, top, bottom));
    c("sidebarSelectedBorder", white(0.2), hex("848484"));
    c("sidebarSelectedInnerGlow", white(0.8), white(0.2));
    c("sidebarSelectedShadow", hex("D5D3D9"), clear());
    c("sidebarLabel", hex("727272"), hex("A2A2A2"));
    c("sidebarLabelActive", hex("333333"), white());
    c("sidebarIcon", hex("727272"), hex("A2A2A2"));
    c("sidebarIconActive", hex("333333"), white());
    c("textPrimary", hex("333333"), white());
    c("textSecondary", hex("707070"), hex("DDDDDD"));
    c("textTertiary", hex("787878"), hex("B3B3B3"));
    c("textMuted", hex("979797"), hex("B4B4B4"));
    c("accent", hex("F3854B"), hex("F3854B"));
    c("accentText", hex("FFA376"), hex("F77952"));
    c("controlFill", hex("FFD2B9"), hex("E2A079", 0.4));
    c("controlBorder", hex("EAD5CD"), hex("875C46"));
    c("controlInnerGlow", hex("FFECE6"), hex("F3B698", 0.5));
    c("controlText", hex("606060"), white());
    c("segmentTrackFill", hex("E7E6E5"), black(0.35));
    c("segmentTrackBorder", hex("D5D5D5"), hex("3F3F3F"));
    c("segmentInactiveText", hex("727272"), hex("9D9D9D"));
    c("editButtonFill", hex("DBCFCB"), hex("957E70", 0.5));
    c("editButtonBorder", hex("D9CECA"), hex("777777"));
    c("editButtonInnerGlow", white(0.25), hex("A69A94", 0.5));
    c("chipFill", white(0.9), white(0.15));
    c("chipBorder", hex("E1E1E1"), hex("888888"));
    c("chipText", hex("333333"), white());
    c("hourLabel", hex("727272"), hex("DDDDDD"));
    c("hourLabelFuture", hex("594838"), hex("DDDDDD", 0.4));
    c("hourLine", black(0.12), white(0.18));
    c("cardFill", white(0.61), hex("3A3A4C"));
    c("cardBorder", hex("D0D0D0"), hex("999999"));
    c("cardInnerGlow", white(), white(0.08));
    c("cardTitle", hex("333333"), white());
    c("cardTime", hex("979797"), hex("B4B4B4"));
    c("cardFailedFill", hex("FFECE4"), hex("FF5950", 0.22));
    f("generatingGradient", evenly({hex("3287FF", 0.55), hex("FFA599", 0.36)}, leading, trailing),
      evenly({hex("3287FF", 0.55), hex("FFA599", 0.36)}, leading, trailing));
    f("pausedCardGradient", linear({S{hex("F7E6D5"), 0.13}, S{hex("DADEE4"), 1}}, leading, trailing),
      evenly({white(0.18), white(0.08)}, leading, trailing));
    c("pausedCardText", hex("888D95"), hex("DDDDDD"));
    d("weekCardFillOpacity", 0.2, 0.25);
    c("rightPanelFill", white(0.6), hex("666CA1", 0.18));
    c("rightPanelBorder", hex("ECECEC"), hex("4E4E4E"));
    c("rightPanelShadow", black(0.05), black(0.2));
    c("rightPanelDivider", hex("E7E5E3"), hex("585858"));
    c("targetsFill", white(0.2), hex("7F7A94", 0.12));
    c("targetsBorder", hex("EDE5E1"), hex("585858"));
    c("targetsTrackFill", hex("EEEEEE"), black(0.3));
    c("targetsTrackBorder", hex("DEDEDE"), hex("666666"));
    c("targetsBubbleFill", hex("E7E7E7"), hex("272634"));
    c("targetsBubbleBorder", hex("FDFBFB"), hex("666666"));
    c("targetsInactiveTrack", hex("E4E4E4"), black(0.3));
    c("targetsInactiveFill", hex("F6F6F6"), white(0.08));
    c("summaryCardFill", white(0.75), white(0.12));
    c("summaryCardBorder", hex("F2EEEC"), hex("717171"));
    c("summaryCardShadow", black(0.05), clear());
    c("summaryCardInnerGlow", clear(), white(0.12));
    c("summaryValue", hex("FFA376"), hex("F77952"));
    c("donutRingBackground", rgb(0.95, 0.94, 0.94), white(0.2));
    c("donutCenterFill", white(), hex("2B2D44"));
    c("donutShadow", rgb(0.39, 0.28, 0.22, 0.35), black(0.35));
    d("legendSwatchOpacity", 0.4, 0.6);
    c("secondaryButtonFill", hex("FCF9F7"), hex("686D8A", 0.4));
    c("secondaryButtonBorder", hex("D0D0D0"), hex("777777"));
    c("secondaryButtonText", hex("727272"), hex("DDDDDD"));
    c("primaryButtonFill", hex("FF9F6F"), hex("D1653E"));
    c("primaryButtonBorder", hex("F4C8B1"), hex("EA9265"));
    c("primaryButtonInnerGlow", hex("FFDCCB", 0.9), hex("FF874D", 0.9));
    c("primaryButtonText", white(), white());
    c("popoverFill", rgb(0.98, 0.96, 0.95, 0.86), hex("27293A", 0.92));
    c("popoverBorder", rgb(0.91, 0.88, 0.87), hex("585858"));
    c("sheetOverlay", hex("D6BCB4", 0.25), black(0.4));
    c("sheetCardFill", white(0.6), hex("7F7A94", 0.25));
    c("sheetCardBorder", hex("E1DADA"), hex("686868"));
    c("sheetFocusHeader", hex("628CFF"), hex("3362E3"));
    c("sheetDistractionHeader", hex("FA8282"), hex("E55A3E"));
    c("sheetFocusStatText", hex("628CFF"), hex("59A6FF"));
    c("sheetDistractionStatText", hex("FF706B"), hex("FF7053"));
    c("sheetPanelFill", white(0.4), hex("6A6A6A", 0.22));
    c("sheetPanelBorder", hex("E1DADA"), hex("585858"));
    c("sheetInnerBoxFill", white(0.3), black(0.15));
    c("sheetInnerBoxBorder", hex("E6DDD5"), hex("444444"));
    c("sheetFooterFill", white(0.6), hex("D6D6D6", 0.2));
    f("sheetWheelGradient",
      linear({S{hex("E9E4E2"), 0}, S{hex("FFFDFC"), 0.25}, S{hex("FFFDFC"), 0.75}, S{hex("E9E4E2"), 1}}, top, bottom),
      linear({S{hex("4F4F4F", 0.8), 0}, S{hex("787878", 0.8), 0.3}, S{hex("999999", 0.8), 0.5},
              S{hex("787878", 0.8), 0.7}, S{hex("4F4F4F", 0.8), 1}},
             top, bottom));
    c("sheetWheelBorder", hex("E6DDD9"), hex("5A5A5A"));
    c("sheetWheelDimText", hex("AAA6A3"), hex("B7B7B7"));
    c("dailyGridFill", white(0.46), hex("7F7A94", 0.1));
    c("dailyGridBorder", hex("EBE6E3"), hex("4E4E4E"));
    c("dailyTotalsFill", hex("FAF7F5"), hex("ABA8B9", 0.2));
    c("dailyEmptyCell", hex("989898", 0.1), white(0.08));
    c("dailyDistractionTrack", hex("F3F3F3"), black(0.2));
    c("dailyDistractionTrackBorder", clear(), hex("4D4D4D"));
    c("dailyStatValue", hex("A49D98"), hex("909ECD"));
    f("standupCardGradient", linear({S{white(0.2), 0}, S{white(0.7), 0.5}, S{white(0.2), 1}}, leading, trailing),
      linear({S{hex("807B93", 0.152), 0}, S{hex("DEDAEF", 0.152), 0.5}, S{hex("807B93", 0.152), 1}}, leading,
             trailing));
    c("standupCardBorder", hex("E5E5E5"), hex("4E4E4E"));
    c("standupBlockersFill", hex("E3DBD2", 0.25), hex("ABA8B9", 0.2));
    c("standupBlockersBorder", hex("E5E5E5"), hex("4E4E4E"));
    c("inputFill", white(0.9), white(0.1));
    c("inputBorder", hex("E1E1E1"), hex("666666"));
    f("chatBackground", solid(clear()), solid(clear()));
    c("chatSoftAccentFill", hex("FFF4E9"), hex("F3854B", 0.18));
    c("chatSoftAccentBorder", hex("F96E00", 0.25), hex("F77952", 0.4));
    c("chatSidePanelFill", white(), hex("272A3C"));
    c("chatSidePanelHeaderFill", hex("F5F5F5"), white(0.06));
    c("chatCodeFill", hex("FAF7F2"), black(0.25));
    // The keyboard focus ring: dark enough on the light panels, light enough on the dark ones.
    c("focusRing", hex("1D5FD6"), hex("8DB8FF"));
}

const OmbrixTheme& OmbrixTheme::light()
{
    static const OmbrixTheme theme(false);
    return theme;
}

const OmbrixTheme& OmbrixTheme::dark()
{
    static const OmbrixTheme theme(true);
    return theme;
}

QColor OmbrixTheme::color(const QString& field) const
{
    const QVariant value = m_values.value(field);
    return value.metaType() == QMetaType::fromType<QColor>() ? value.value<QColor>() : QColor();
}

ThemeFill OmbrixTheme::fill(const QString& field) const
{
    if (const auto it = m_fills.constFind(field); it != m_fills.constEnd())
        return *it;
    return solid(color(field));
}

double OmbrixTheme::factor(const QString& field) const { return m_values.value(field).toDouble(); }

QVariantMap OmbrixTheme::toVariantMap() const
{
    QVariantMap map;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

double lightWindowGradientEndRadius(double width, double height) { return 0.92 * std::max(width, height); }

QList<ThemeGradientStop> lightWindowGradientStops()
{
    static const QList<ThemeGradientStop> stops{{hex("FFE6CF"), 0.17}, {hex("FFE6E0"), 0.33}, {hex("D6E8FF"), 1.0}};
    return stops;
}

namespace StandupStyle {
QColor strokeColor() { return hex("DADADA"); }
QColor headingColor() { return hex("90837A"); }
QColor shadowColor() { return hex("000000", 0.1); }
} // namespace StandupStyle
