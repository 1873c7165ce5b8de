#pragma once

#include "Utilities/ColorPalette.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The palette control's state: where its handle stands (angle and distance
// from the centre) and the handles and colours derived from it. A press or a
// drag moves the handle to the pointer, within the usable disc; every move is
// reported with the derived colours, the distance as a fraction of the
// usable radius and the angle. Main thread only.
class ColorPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY geometryChanged)
    Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY geometryChanged)
    Q_PROPERTY(double bulletRadius READ bulletRadius WRITE setBulletRadius NOTIFY geometryChanged)
    Q_PROPERTY(double minLight READ minLight WRITE setMinLight NOTIFY geometryChanged)
    Q_PROPERTY(double maxLight READ maxLight WRITE setMaxLight NOTIFY geometryChanged)
    Q_PROPERTY(int numPoints READ numPoints WRITE setNumPoints NOTIFY handleChanged)
    Q_PROPERTY(double angle READ angle NOTIFY handleChanged)
    Q_PROPERTY(double radius READ radius NOTIFY handleChanged)
    Q_PROPERTY(double normalizedRadius READ normalizedRadius NOTIFY handleChanged)
    // In drawing order: {color, diameter, x, y (centre), opacity, ringOpacity,
    // ringWidth, shadowRadius, z, isMain}.
    Q_PROPERTY(QVariantList handles READ handles NOTIFY handleChanged)
    Q_PROPERTY(QStringList colors READ colors NOTIFY handleChanged)

public:
    explicit ColorPickerModel(QObject* parent = nullptr);

    const ColorPaletteGeometry& geometry() const { return m_geometry; }
    double size() const { return m_geometry.size; }
    void setSize(double size);
    double padding() const { return m_geometry.padding; }
    void setPadding(double padding);
    double bulletRadius() const { return m_geometry.bulletRadius; }
    void setBulletRadius(double radius);
    double minLight() const { return m_geometry.minLight; }
    void setMinLight(double light);
    double maxLight() const { return m_geometry.maxLight; }
    void setMaxLight(double light);
    int numPoints() const { return m_numPoints; }
    void setNumPoints(int count);

    double angle() const { return m_angle; }
    double radius() const { return m_radius; }
    double normalizedRadius() const;
    QVariantList handles() const;
    QStringList colors() const;

    // The control came into view: the handle stands at 0.7 of the usable
    // radius (its angle kept), and the first report goes out.
    Q_INVOKABLE void appeared();
    // A press or drag at a point of the control (origin at its top-left
    // corner). A point outside the control's inscribed circle is ignored
    // unless the handle itself is being dragged.
    Q_INVOKABLE void pressAt(double x, double y);
    Q_INVOKABLE void dragTo(double x, double y);
    Q_INVOKABLE bool isInsideControl(double x, double y) const;

signals:
    void geometryChanged();
    void handleChanged();
    // Colours (by decreasing hue offset), distance as a fraction, angle.
    void reported(const QStringList& colors, double normalizedRadius, double angle);

private:
    void moveTo(double x, double y);
    void report();

    ColorPaletteGeometry m_geometry;
    int m_numPoints = 3;
    double m_angle;
    double m_radius = 0;
};
