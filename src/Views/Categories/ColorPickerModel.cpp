#include "Views/Categories/ColorPickerModel.h"

#include <QVariantMap>

#include <cmath>
#include <numbers>

ColorPickerModel::ColorPickerModel(QObject* parent) : QObject(parent), m_angle(-std::numbers::pi / 2) {}

void ColorPickerModel::setSize(double size)
{
    if (m_geometry.size == size)
        return;
    m_geometry.size = size;
    emit geometryChanged();
    emit handleChanged();
}

void ColorPickerModel::setPadding(double padding)
{
    if (m_geometry.padding == padding)
        return;
    m_geometry.padding = padding;
    emit geometryChanged();
    emit handleChanged();
}

void ColorPickerModel::setBulletRadius(double radius)
{
    if (m_geometry.bulletRadius == radius)
        return;
    m_geometry.bulletRadius = radius;
    emit geometryChanged();
    emit handleChanged();
}

void ColorPickerModel::setMinLight(double light)
{
    if (m_geometry.minLight == light)
        return;
    m_geometry.minLight = light;
    emit geometryChanged();
}

void ColorPickerModel::setMaxLight(double light)
{
    if (m_geometry.maxLight == light)
        return;
    m_geometry.maxLight = light;
    emit geometryChanged();
    emit handleChanged();
}

void ColorPickerModel::setNumPoints(int count)
{
    if (m_numPoints == count)
        return;
    m_numPoints = count;
    emit handleChanged();
    report();
}

double ColorPickerModel::normalizedRadius() const
{
    const double usable = m_geometry.usableRadius();
    return usable != 0 ? m_radius / usable : 0;
}

QVariantList ColorPickerModel::handles() const
{
    QVariantList list;
    for (const ColorPalette::Handle& handle : ColorPalette::handles(m_geometry, m_angle, m_radius, m_numPoints))
        list.append(QVariantMap{{QStringLiteral("color"), handle.color},
                                {QStringLiteral("diameter"), handle.diameter},
                                {QStringLiteral("x"), handle.centre.x()},
                                {QStringLiteral("y"), handle.centre.y()},
                                {QStringLiteral("opacity"), handle.opacity},
                                {QStringLiteral("ringOpacity"), handle.ringOpacity},
                                {QStringLiteral("ringWidth"), handle.ringWidth},
                                {QStringLiteral("shadowRadius"), handle.shadowRadius},
                                {QStringLiteral("z"), handle.z},
                                {QStringLiteral("isMain"), handle.isMain}});
    return list;
}

QStringList ColorPickerModel::colors() const
{
    return ColorPalette::derivedColors(m_geometry, m_angle, m_radius, m_numPoints);
}

void ColorPickerModel::appeared()
{
    m_radius = m_geometry.usableRadius() * 0.7;
    emit handleChanged();
    report();
}

bool ColorPickerModel::isInsideControl(double x, double y) const
{
    const double c = m_geometry.size * 0.5;
    return std::hypot(x - c, y - c) <= c;
}

void ColorPickerModel::pressAt(double x, double y)
{
    if (isInsideControl(x, y))
        moveTo(x, y);
}

void ColorPickerModel::dragTo(double x, double y) { moveTo(x, y); }

void ColorPickerModel::moveTo(double x, double y)
{
    const ColorPalette::HandlePosition position = ColorPalette::positionFrom(m_geometry, QPointF(x, y));
    m_angle = position.angle;
    m_radius = position.radius;
    emit handleChanged();
    report();
}

void ColorPickerModel::report() { emit reported(colors(), normalizedRadius(), m_angle); }
