#include "Views/Components/ThemeSingleton.h"

#include "Utilities/Motion.h"
#include "Utilities/OmbrixTheme.h"

#include <QMetaProperty>

namespace {

// Connects `source`'s notify signal of `property` to `slot` of `receiver`.
QMetaObject::Connection connectProperty(QObject* source, const char* property, QObject* receiver, const char* slot)
{
    const QMetaObject* meta = source->metaObject();
    const int index = meta->indexOfProperty(property);
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return {};
    const QMetaMethod signal = meta->property(index).notifySignal();
    const QMetaMethod target = receiver->metaObject()->method(receiver->metaObject()->indexOfSlot(slot));
    return QObject::connect(source, signal, receiver, target);
}

} // namespace

ThemeSingleton& ThemeSingleton::instance()
{
    static ThemeSingleton* theme = new ThemeSingleton; // lives as long as the process
    return *theme;
}

ThemeSingleton::ThemeSingleton(QObject* parent) : QQmlPropertyMap(this, parent)
{
    insert(QStringLiteral("stylePreviewAfter"), true);
    insert(QStringLiteral("standupStrokeColor"), StandupStyle::strokeColor());
    insert(QStringLiteral("standupHeadingColor"), StandupStyle::headingColor());
    insert(QStringLiteral("standupShadowColor"), StandupStyle::shadowColor());
    apply();
}

void ThemeSingleton::apply()
{
    const QVariantMap values = OmbrixTheme::forDark(m_dark).toVariantMap();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        insert(it.key(), it.value());
    emit paletteChanged();
}

void ThemeSingleton::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    apply();
}

void ThemeSingleton::follow(QObject* source)
{
    QObject::disconnect(m_sourceConnection);
    m_source = source;
    if (!source)
        return;
    m_sourceConnection = connectProperty(source, "isDark", this, "sourceChanged()");
    sourceChanged();
}

void ThemeSingleton::sourceChanged()
{
    if (m_source)
        setDark(m_source->property("isDark").toBool());
}

QVariantMap ThemeSingleton::palette(bool dark) const { return OmbrixTheme::forDark(dark).toVariantMap(); }

QVariantMap ThemeSingleton::lightWindowGradient(qreal width, qreal height) const
{
    ThemeFill fill;
    fill.kind = ThemeFill::Kind::radial;
    fill.stops = lightWindowGradientStops();
    fill.centre = QPointF(0.64, 1.0);
    fill.endRadius = lightWindowGradientEndRadius(width, height);
    return fill.toVariantMap();
}

QColor ThemeSingleton::adaptive(const QColor& light, const QColor& dark, bool drawnDark) const
{
    return drawnDark ? dark : light;
}

MotionSingleton& MotionSingleton::instance()
{
    static MotionSingleton* motion = new MotionSingleton;
    return *motion;
}

void MotionSingleton::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

void MotionSingleton::follow(QObject* source)
{
    QObject::disconnect(m_sourceConnection);
    m_source = source;
    if (!source)
        return;
    m_sourceConnection = connectProperty(source, "reduceMotion", this, "sourceChanged()");
    sourceChanged();
}

void MotionSingleton::sourceChanged()
{
    if (m_source)
        setReduceMotion(m_source->property("reduceMotion").toBool());
}

qreal MotionSingleton::springStiffness(qreal response, qreal dampingFraction) const
{
    return springFromResponse(response, dampingFraction).spring;
}

qreal MotionSingleton::springDamping(qreal response, qreal dampingFraction) const
{
    return springFromResponse(response, dampingFraction).damping;
}
