#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One colour stop of a gradient; locations may lie outside 0...1.
struct ThemeGradientStop {
    QColor color;
    double location = 0;
};

// A fill: a solid colour, a linear gradient between two unit points of the
// filled shape, or a radial gradient around a unit point with radii in points.
struct ThemeFill {
    enum class Kind { solid, linear, radial };

    Kind kind = Kind::solid;
    QColor color;                    // solid
    QList<ThemeGradientStop> stops;  // linear, radial
    QPointF start, end;              // linear
    QPointF centre;                  // radial
    double startRadius = 0, endRadius = 0;

    // {"kind", "color" | "stops": [{"color", "position"}], "start", "end" |
    //  "centre", "startRadius", "endRadius"} for the views.
    QVariantMap toVariantMap() const;
    bool operator==(const ThemeFill& other) const;
};

// The application's colours, gradients and opacity factors. There are two,
// light and dark, each built once and never changed; a view reads its fields
// by name. The fields keep the order of `fieldNames()`.
class OmbrixTheme {
public:
    static const OmbrixTheme& light();
    static const OmbrixTheme& dark();
    static const OmbrixTheme& forDark(bool dark) { return dark ? OmbrixTheme::dark() : light(); }

    bool isDark() const { return m_isDark; }
    QColor color(const QString& field) const;
    ThemeFill fill(const QString& field) const;
    double factor(const QString& field) const;
    bool has(const QString& field) const { return m_values.contains(field); }

    const QStringList& fieldNames() const { return m_order; }
    // Every field as QML reads it: colours as colours, fills and gradients as
    // maps (see ThemeFill::toVariantMap), factors as numbers, isDark a Boolean.
    QVariantMap toVariantMap() const;

private:
    explicit OmbrixTheme(bool dark);
    template <typename T> void add(const QString& name, const T& light, const T& dark);

    bool m_isDark = false;
    QStringList m_order;
    QHash<QString, QVariant> m_values;
    QHash<QString, ThemeFill> m_fills;
};

// The light window's radial gradient ends at 0.92 of the larger side.
double lightWindowGradientEndRadius(double width, double height);
QList<ThemeGradientStop> lightWindowGradientStops();

// Fixed colours of the stand-up cards in the light theme.
namespace StandupStyle {
QColor strokeColor();
QColor headingColor();
QColor shadowColor();
} // namespace StandupStyle
