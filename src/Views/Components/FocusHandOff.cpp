#include "Views/Components/FocusHandOff.h"

#include "Views/Components/KeyboardNavigation.h"

#include <QQuickWindow>

namespace {

// Whether `item` is a control a person can reach with Tab, not a scope (the
// window's root, a loader) that the focus falls back to when its control goes
// away.
bool isControl(const QQuickItem* item)
{
    return item && item->window() && item->activeFocusOnTab();
}

} // namespace

FocusHandOff::FocusHandOff(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void FocusHandOff::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemSceneChange)
        watch(value.window);
    QQuickItem::itemChange(change, value);
}

void FocusHandOff::watch(QQuickWindow* window)
{
    disconnect(m_watch);
    m_last = nullptr;
    if (!window)
        return;
    m_watch = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusHandOff::noteFocus);
    noteFocus();
}

void FocusHandOff::noteFocus()
{
    if (m_active || !window())
        return;
    QQuickItem* item = window()->activeFocusItem();
    if (!isControl(item))
        return;
    m_last = item;
    m_lastFromKeyboard = hasKeyboardFocus(item);
}

void FocusHandOff::save(QQuickItem* item, bool fromKeyboard)
{
    m_saved = item;
    m_savedFromKeyboard = fromKeyboard;
}

void FocusHandOff::setActive(bool active)
{
    if (m_active == active)
        return;
    if (active) {
        // Whatever turned this on may already have taken the focus away
        // (to the window's root); the control that had it last is the one.
        noteFocus();
        if (m_last)
            save(m_last, m_lastFromKeyboard);
    }
    m_active = active;
    emit activeChanged();
    if (!active && m_saved) {
        // Once the page behind is enabled and shown again; not when the person
        // has put the focus on another control meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
                if (!m_active && (!isControl(now) || now == m_saved))
                    giveBack();
            },
            Qt::QueuedConnection);
    }
}

void FocusHandOff::remember()
{
    QQuickItem* item = window() ? window()->activeFocusItem() : nullptr;
    if (isControl(item))
        save(item, hasKeyboardFocus(item));
}

void FocusHandOff::enterFromKeyboard(QQuickItem* container)
{
    QQuickItem* item = window() ? window()->activeFocusItem() : nullptr;
    if (!isControl(item))
        return;
    save(item, hasKeyboardFocus(item));
    if (m_savedFromKeyboard)
        enter(container);
}

void FocusHandOff::enter(QQuickItem* container)
{
    if (!container)
        return;
    QMetaObject::invokeMethod(
        this,
        [target = QPointer<QQuickItem>(container), fromKeyboard = m_savedFromKeyboard] {
            if (QQuickItem* first = target ? firstControlIn(target) : nullptr)
                focus(first, fromKeyboard);
        },
        Qt::QueuedConnection);
}

bool FocusHandOff::giveBack()
{
    QQuickItem* item = m_saved;
    const bool fromKeyboard = m_savedFromKeyboard;
    save(nullptr, false);
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled())
        return false;
    focus(item, fromKeyboard);
    return true;
}

bool FocusHandOff::hasKeyboardFocus(const QQuickItem* item)
{
    if (!item || !item->hasActiveFocus())
        return false;
    const QVariant visual = item->property("visualFocus");
    return visual.isValid() ? visual.toBool() : true;
}

QQuickItem* FocusHandOff::firstControlIn(QQuickItem* container)
{
    if (!container || !container->window())
        return nullptr;
    QQuickItem* item = container;
    for (int steps = 0; steps < 10000; ++steps) {
        item = item->nextItemInFocusChain(true);
        if (!item || item == container || !container->isAncestorOf(item))
            return nullptr;
        if (KeyboardNavigation::isSeen(item))
            return item;
    }
    return nullptr;
}

void FocusHandOff::focus(QQuickItem* item, bool fromKeyboard)
{
    if (!item)
        return;
    const Qt::FocusReason reason = fromKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason;
    item->forceActiveFocus(reason);
    // A control that took its focus back by itself (shown or enabled again)
    // kept the reason of that; the ring follows how the person got there.
    if (fromKeyboard && item->hasActiveFocus() && item->property("focusReason").isValid())
        item->setProperty("focusReason", QVariant::fromValue(reason));
    if (fromKeyboard)
        KeyboardNavigation::scrollIntoView(item);
}
