#pragma once

#include "Views/Components/SharedSingleton.h"

#include <QJSValue>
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
    // Calls `then` once the keyboard has come to rest on a control in
    // `context`'s window, after the current event: at once when a control
    // has the focus by then, else once one takes it, after its own focus
    // event. What a screen reader is told in `then` comes after what it reads
    // of that control as the focus comes to it (where a closing sheet gives
    // the keyboard back, a new step's first control), which would cut off
    // what it was told just before. At the latest two seconds on, when no
    // control takes the focus; never once `context` has gone.
    Q_INVOKABLE void afterFocusSettles(QQuickItem* context, const QJSValue& then) const;

private:
    KeyboardFocus() = default;
};
