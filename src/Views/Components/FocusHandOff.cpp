#include "Views/Components/FocusHandOff.h"

#include "Views/Components/KeyboardNavigation.h"

#include <QQuickWindow>
#include <QTimer>

namespace {

// Whether `item` is a control a person can reach with Tab, not a scope (the
// window's root, a loader) that the focus falls back to when its control goes
// away.
bool isControl(const QQuickItem* item)
{
    return item && item->window() && item->activeFocusOnTab();
}

// How long a target without a control to take the focus is watched for one
// to show: a page's entrance, or its first load.
constexpr int kShowingCheckMs = 50;
constexpr int kShowingChecks = 30;

} // namespace

FocusHandOff::FocusHandOff(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

FocusHandOff::~FocusHandOff()
{
    if (m_registeredScope)
        KeyboardNavigation::removeModalScope(m_registeredScope);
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
    QQuickItem* item = window() ? window()->activeFocusItem() : nullptr;
    // The control that had the focus in the open sheet went (hidden, or made
    // anew with what it showed): the focus fell back to a scope that takes
    // no key of the sheet's.
    if (m_active && m_scope && item && !isControl(item) && item != m_initial)
        scheduleEntering();
    if (!isControl(item))
        return;
    m_recentFromKeyboard = hasKeyboardFocus(item);
    if (m_active)
        return;
    m_last = item;
    m_lastFromKeyboard = m_recentFromKeyboard;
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
    updateModalScope();
    emit activeChanged();
    if (active && m_scope)
        scheduleEntering();
    if (!active && (m_saved || m_fallback)) {
        // Once the page behind is enabled and shown again; not when the person
        // has put the focus on another control meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
                if (m_active || (isControl(now) && now != m_saved))
                    return;
                // The fallback's ring follows how the person left what was open.
                if (!giveBack() && m_fallback)
                    fallBackOnceShown(kShowingChecks);
            },
            Qt::QueuedConnection);
    }
}

void FocusHandOff::fallBackOnceShown(int checksLeft)
{
    if (m_active || !m_fallback || focusInto(m_fallback, m_recentFromKeyboard) || checksLeft <= 1)
        return;
    // The page behind still fading in: once it shows, unless the person has
    // put the focus on a control meanwhile.
    QTimer::singleShot(kShowingCheckMs, this, [this, checksLeft] {
        if (!isControl(window() ? window()->activeFocusItem() : nullptr))
            fallBackOnceShown(checksLeft - 1);
    });
}

void FocusHandOff::setFallback(QQuickItem* fallback)
{
    if (m_fallback == fallback)
        return;
    m_fallback = fallback;
    emit fallbackChanged();
}

void FocusHandOff::setScope(QQuickItem* scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    updateModalScope();
    emit scopeChanged();
    if (m_active && m_scope)
        scheduleEntering();
}

void FocusHandOff::setInitial(QQuickItem* initial)
{
    if (m_initial == initial)
        return;
    m_initial = initial;
    emit initialChanged();
    // The sheet went on to another screen: the control that had the focus on
    // the last one may be hidden and still hold it.
    if (m_active && m_scope)
        scheduleEntering();
}

void FocusHandOff::setModal(bool modal)
{
    if (m_modal == modal)
        return;
    m_modal = modal;
    updateModalScope();
    emit modalChanged();
}

void FocusHandOff::setCoversWindow(bool covers)
{
    if (m_coversWindow == covers)
        return;
    m_coversWindow = covers;
    if (m_registeredScope)
        KeyboardNavigation::addModalScope(m_registeredScope, m_coversWindow);
    emit coversWindowChanged();
}

void FocusHandOff::updateModalScope()
{
    QQuickItem* wanted = m_active && m_modal ? m_scope.data() : nullptr;
    if (m_registeredScope == wanted)
        return;
    if (m_registeredScope)
        KeyboardNavigation::removeModalScope(m_registeredScope);
    m_registeredScope = wanted;
    if (wanted)
        KeyboardNavigation::addModalScope(wanted, m_coversWindow);
}

bool FocusHandOff::focusIsInScope() const
{
    QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
    if (!now || !m_scope)
        return false;
    if (now == m_initial)
        return true;
    return isControl(now) && m_scope->isAncestorOf(now) && KeyboardNavigation::isSeen(now);
}

void FocusHandOff::scheduleEntering()
{
    if (m_entering)
        return;
    m_entering = true;
    QMetaObject::invokeMethod(this, [this] { enterScope(kShowingChecks); }, Qt::QueuedConnection);
}

void FocusHandOff::enterScope(int checksLeft)
{
    QQuickItem* scope = m_scope;
    // While the sheet was watched for a control to show, the person put the
    // keyboard on one of its controls (a click into a field): it stays there.
    QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
    const bool placedMeanwhile = checksLeft < kShowingChecks && scope && isControl(now) && now->isVisible()
        && scope->isAncestorOf(now);
    if (!m_active || !scope || !scope->window() || focusIsInScope() || placedMeanwhile) {
        m_entering = false;
        return;
    }
    // The ring follows how the person opened it: from the keyboard, or by
    // itself after a control reached from the keyboard.
    const bool fromKeyboard = m_saved ? m_savedFromKeyboard : m_recentFromKeyboard;
    QQuickItem* target = nullptr;
    if (m_initial && m_initial->window() && m_initial->isVisible() && m_initial->isEnabled()
        && (m_initial->width() <= 0 || KeyboardNavigation::isSeen(m_initial)))
        target = m_initial;
    else
        target = firstControlIn(scope);
    if (target) {
        m_entering = false;
        focus(target, fromKeyboard);
        return;
    }
    // Nothing to take the focus yet (the sheet still fading in, or its
    // content still loading): the sheet holds the keys meanwhile, so that
    // none acts on the page behind it.
    if (scope->isVisible() && !scope->hasActiveFocus())
        scope->forceActiveFocus(fromKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    if (checksLeft <= 1) {
        m_entering = false;
        return;
    }
    QTimer::singleShot(kShowingCheckMs, this, [this, checksLeft] { enterScope(checksLeft - 1); });
}

bool FocusHandOff::focusCameByKeyboard()
{
    QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
    if (isControl(now))
        return hasKeyboardFocus(now);
    // The control went and took the focus with it: the one noted last.
    return m_recentFromKeyboard;
}

void FocusHandOff::passFocus(QQuickItem* target, QQuickItem* otherwise, QQuickItem* holder)
{
    if (!target)
        return;
    const bool fromKeyboard = focusCameByKeyboard();
    QQuickItem* before = window() ? window()->activeFocusItem() : nullptr;
    QMetaObject::invokeMethod(
        this,
        [this, fromKeyboard, before = QPointer<QQuickItem>(before), target = QPointer<QQuickItem>(target),
         otherwise = QPointer<QQuickItem>(otherwise), holder = QPointer<QQuickItem>(holder)] {
            QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
            // The person, or what came, has put the focus on a control of its
            // own meanwhile (a page that opens on its text box).
            if (isControl(now) && now != before && KeyboardNavigation::isSeen(now))
                return;
            if (!focusInto(target, fromKeyboard, holder))
                focusInto(otherwise, fromKeyboard, holder);
        },
        Qt::QueuedConnection);
}

void FocusHandOff::passFocusOnceShown(QQuickItem* target)
{
    if (!target)
        return;
    QQuickItem* before = window() ? window()->activeFocusItem() : nullptr;
    passOnceShown(target, before, focusCameByKeyboard(), kShowingChecks);
}

void FocusHandOff::passOnceShown(QPointer<QQuickItem> target, QPointer<QQuickItem> before, bool fromKeyboard, int checksLeft)
{
    // The first try after the current event, as passFocus(); the others
    // while the target is still on its way.
    QTimer::singleShot(checksLeft == kShowingChecks ? 0 : kShowingCheckMs, this, [=, this] {
        QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
        if (!target || (isControl(now) && now != before && KeyboardNavigation::isSeen(now)))
            return;
        // Of a part of the window, its first control in the Tab order, not
        // the first that shows: one still fading in is waited for, and one
        // that never shows gives way to the first that does in the end.
        QQuickItem* first = isControl(target) ? target.data() : firstControlInOrder(target);
        bool placed = first && KeyboardNavigation::isSeen(first) && first->isEnabled() && focusInto(first, fromKeyboard);
        if (!placed && (!first || checksLeft <= 1) && !isControl(target))
            placed = focusInto(target, fromKeyboard);
        if (!placed && checksLeft > 1)
            passOnceShown(target, before, fromKeyboard, checksLeft - 1);
    });
}

bool FocusHandOff::focusInto(QQuickItem* target, bool fromKeyboard, QQuickItem* holder)
{
    if (!target || !target->window() || !KeyboardNavigation::isSeen(target) || !target->isEnabled())
        return false;
    if (isControl(target)) {
        focus(target, fromKeyboard);
        return true;
    }
    if (QQuickItem* first = firstControlIn(target)) {
        focus(first, fromKeyboard);
        return true;
    }
    // Nothing to press yet (a page still fading in, or still loading what it
    // shows, or with nothing to press at all): the holder keeps the focus, or
    // else the target holds it, so that Tab goes on from there, and the
    // target's first control takes it once it shows, unless the person has
    // moved.
    QQuickItem* keeper = target;
    if (isControl(holder) && KeyboardNavigation::isSeen(holder) && holder->isEnabled()) {
        keeper = holder;
        focus(holder, fromKeyboard);
    } else {
        target->forceActiveFocus(fromKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    enterOnceShown(target, keeper, fromKeyboard, kShowingChecks);
    return true;
}

void FocusHandOff::enterOnceShown(QQuickItem* target, QQuickItem* keeper, bool fromKeyboard, int checksLeft)
{
    QTimer::singleShot(kShowingCheckMs, this,
                       [this, target = QPointer<QQuickItem>(target), keeper = QPointer<QQuickItem>(keeper), fromKeyboard,
                        checksLeft] {
        if (!target || !keeper || !target->window() || target->window()->activeFocusItem() != keeper)
            return;
        if (QQuickItem* first = firstControlIn(target))
            focus(first, fromKeyboard);
        else if (checksLeft > 1)
            enterOnceShown(target, keeper, fromKeyboard, checksLeft - 1);
    });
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

QQuickItem* FocusHandOff::firstControlInOrder(QQuickItem* container)
{
    if (!container || !container->window())
        return nullptr;
    QQuickItem* item = container->nextItemInFocusChain(true);
    return item && item != container && container->isAncestorOf(item) ? item : nullptr;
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
