#include "Views/Components/KeyboardFocus.h"

#include "Views/Components/KeyboardNavigation.h"

KeyboardFocus* KeyboardFocus::create(QQmlEngine*, QJSEngine*)
{
    static KeyboardFocus instance;
    return sharedQmlSingleton(instance);
}

void KeyboardFocus::handOver(QQuickItem* item) const { KeyboardNavigation::handOver(item); }
