#pragma once

#include "Views/Components/SharedSingleton.h"

#include <QColor>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The theme that the views read as the singleton `Theme`: every field of the
// light or dark palette by name (Theme.textPrimary, Theme.panelFill …), with
// `isDark`, the style flag `stylePreviewAfter` (always true) and the
// stand-up card colours. Which palette it holds follows an appearance source.
class ThemeSingleton : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static ThemeSingleton& instance();
    static ThemeSingleton* create(QQmlEngine*, QJSEngine*) { return sharedQmlSingleton(instance()); }

    void setDark(bool dark);
    bool isDark() const { return m_dark; }
    // Follows an object with a Boolean property "isDark" and its notify signal
    // (the window scene); the last one given wins.
    void follow(QObject* source);

    // A palette by name, for a subtree pinned to one of them.
    Q_INVOKABLE QVariantMap palette(bool dark) const;
    // The light window's gradient for an area of that size.
    Q_INVOKABLE QVariantMap lightWindowGradient(qreal width, qreal height) const;
    // The colour for a drawing in the given appearance.
    Q_INVOKABLE QColor adaptive(const QColor& light, const QColor& dark, bool drawnDark) const;

signals:
    void paletteChanged();

private slots:
    void sourceChanged();

private:
    explicit ThemeSingleton(QObject* parent = nullptr);
    void apply();

    bool m_dark = false;
    QPointer<QObject> m_source;
    QMetaObject::Connection m_sourceConnection;
};

// Motion preferences and spring parameters, the singleton `Motion`.
class MotionSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
public:
    static MotionSingleton& instance();
    static MotionSingleton* create(QQmlEngine*, QJSEngine*) { return sharedQmlSingleton(instance()); }

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    // Follows an object with a Boolean property "reduceMotion" (the desktop appearance).
    void follow(QObject* source);

    // A spring of that response (s) and damping fraction for SpringAnimation.
    Q_INVOKABLE qreal springStiffness(qreal response, qreal dampingFraction) const;
    Q_INVOKABLE qreal springDamping(qreal response, qreal dampingFraction) const;

signals:
    void reduceMotionChanged();

private slots:
    void sourceChanged();

private:
    MotionSingleton() = default;
    bool m_reduceMotion = false;
    QPointer<QObject> m_source;
    QMetaObject::Connection m_sourceConnection;
};
