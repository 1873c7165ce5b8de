#include "Views/Components/KeyboardFocus.h"

#include "Views/Components/KeyboardNavigation.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace {

// How long afterFocusSettles() waits for a control to take the focus.
constexpr int kFocusSettleBoundMs = 2000;

// Whether the keyboard is on a control a person reaches with Tab, not on a
// scope the focus falls back to as its control goes (the window's root, a
// loader).
bool focusIsOnAControl(const QQuickWindow* window)
{
    const QQuickItem* item = window ? window->activeFocusItem() : nullptr;
    return item && item->activeFocusOnTab() && item->isVisible();
}

} // namespace

KeyboardFocus* KeyboardFocus::create(QQmlEngine*, QJSEngine*)
{
    static KeyboardFocus instance;
    return sharedQmlSingleton(instance);
}

void KeyboardFocus::handOver(QQuickItem* item) const { KeyboardNavigation::handOver(item); }

void KeyboardFocus::afterFocusSettles(QQuickItem* context, const QJSValue& then) const
{
    if (!context)
        return;
    struct Wait {
        QJSValue then;
        QMetaObject::Connection watch;
        bool done = false;
    };
    const auto wait = std::make_shared<Wait>(Wait{then, {}, false});
    const auto finish = [wait] {
        if (wait->done)
            return;
        wait->done = true;
        QObject::disconnect(wait->watch);
        wait->then.call();
    };
    const QPointer<QQuickItem> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, wait, finish] {
            QQuickWindow* window = guard ? guard->window() : nullptr;
            if (!window || focusIsOnAControl(window)) {
                finish();
                return;
            }
            wait->watch = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, guard, [guard, window, finish] {
                if (focusIsOnAControl(window))
                    QMetaObject::invokeMethod(guard, finish, Qt::QueuedConnection);
            });
            QTimer::singleShot(kFocusSettleBoundMs, guard, finish);
        },
        Qt::QueuedConnection);
}
