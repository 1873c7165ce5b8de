#pragma once

#include "Views/Components/SharedSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// The QML singleton `KeyboardFocus`: where a view hands the keyboard on by
// itself (keys that move between chips, days or segments, a dialog that opens
// on its default button), `KeyboardFocus.handOver(item)` gives it the focus by
// the one rule of KeyboardNavigation::handOver(): with its focus ring after a
// key, without after a click.
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static KeyboardFocus* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void handOver(QQuickItem* item) const;

private:
    KeyboardFocus() = default;
};
