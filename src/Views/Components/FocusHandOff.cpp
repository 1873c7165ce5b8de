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
    if (m_active && m_scope && isControl(item) && m_scope->isAncestorOf(item))
        m_heldInScope = item;
    if (!isControl(item) || m_active)
        return;
    m_last = item;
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
            m_saved = m_last;
    }
    m_active = active;
    updateModalScope();
    emit activeChanged();
    if (active && m_scope)
        scheduleEntering();
    if (!active) {
        // Once the page behind is enabled and shown again; not when the person
        // has put the focus on another control meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
                const bool movedMeanwhile = isControl(now) && now != m_saved;
                if (!m_active && !movedMeanwhile && !giveBack() && m_fallback)
                    fallBackOnceShown(kShowingChecks);
                forgetFocusInScope();
            },
            Qt::QueuedConnection);
    }
}

void FocusHandOff::forgetFocusInScope()
{
    QQuickItem* held = m_heldInScope;
    m_heldInScope = nullptr;
    if (m_active || !held || held->hasActiveFocus() || !held->hasFocus())
        return;
    // Not the one to come back to: a popup that opens again would give the
    // focus back to the control of its own that had it as it closed (its
    // confirming button, say), which a screen reader would read before the
    // control the sheet opens on.
    held->setFocus(false);
}

void FocusHandOff::fallBackOnceShown(int checksLeft)
{
    if (m_active || !m_fallback || focusInto(m_fallback) || checksLeft <= 1)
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
    QQuickItem* target = nullptr;
    if (m_initial && m_initial->window() && m_initial->isVisible() && m_initial->isEnabled()
        && (m_initial->width() <= 0 || KeyboardNavigation::isSeen(m_initial)))
        target = m_initial;
    else
        target = firstControlIn(scope);
    if (target) {
        m_entering = false;
        KeyboardNavigation::handOver(target);
        return;
    }
    // Nothing to take the focus yet (the sheet still fading in, or its
    // content still loading): the sheet holds the keys meanwhile, so that
    // none acts on the page behind it.
    if (scope->isVisible() && !scope->hasActiveFocus())
        scope->forceActiveFocus(KeyboardNavigation::handOverReason());
    if (checksLeft <= 1) {
        m_entering = false;
        return;
    }
    QTimer::singleShot(kShowingCheckMs, this, [this, checksLeft] { enterScope(checksLeft - 1); });
}

void FocusHandOff::passFocus(QQuickItem* target, QQuickItem* otherwise, QQuickItem* holder)
{
    if (!target && !otherwise)
        return;
    QQuickItem* before = window() ? window()->activeFocusItem() : nullptr;
    QMetaObject::invokeMethod(
        this,
        [this, before = QPointer<QQuickItem>(before), target = QPointer<QQuickItem>(target),
         otherwise = QPointer<QQuickItem>(otherwise), holder = QPointer<QQuickItem>(holder)] {
            QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
            // The person, or what came, has put the focus on a control of its
            // own meanwhile (a page that opens on its text box).
            if (isControl(now) && now != before && KeyboardNavigation::isSeen(now))
                return;
            if (!focusInto(target, holder))
                focusInto(otherwise, holder);
        },
        Qt::QueuedConnection);
}

void FocusHandOff::passFocusFrom(QQuickItem* source, QQuickItem* target, QQuickItem* otherwise)
{
    const QQuickItem* now = window() ? window()->activeFocusItem() : nullptr;
    if (source && now && (now == source || source->isAncestorOf(now)))
        passFocus(target, otherwise);
}

void FocusHandOff::passFocusOnceShown(QQuickItem* target)
{
    if (!target)
        return;
    QQuickItem* before = window() ? window()->activeFocusItem() : nullptr;
    passOnceShown(target, before, kShowingChecks);
}

void FocusHandOff::passOnceShown(QPointer<QQuickItem> target, QPointer<QQuickItem> before, int checksLeft)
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
        bool placed = first && KeyboardNavigation::isSeen(first) && first->isEnabled() && focusInto(first);
        if (!placed && (!first || checksLeft <= 1) && !isControl(target))
            placed = focusInto(target);
        if (!placed && checksLeft > 1)
            passOnceShown(target, before, checksLeft - 1);
    });
}

bool FocusHandOff::focusInto(QQuickItem* target, QQuickItem* holder)
{
    if (!target || !target->window() || !KeyboardNavigation::isSeen(target) || !target->isEnabled())
        return false;
    if (isControl(target)) {
        KeyboardNavigation::handOver(target);
        return true;
    }
    if (QQuickItem* first = firstControlIn(target)) {
        KeyboardNavigation::handOver(first);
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
        KeyboardNavigation::handOver(holder);
    } else {
        target->forceActiveFocus(KeyboardNavigation::handOverReason());
    }
    enterOnceShown(target, keeper, kShowingChecks);
    return true;
}

void FocusHandOff::enterOnceShown(QQuickItem* target, QQuickItem* keeper, int checksLeft)
{
    QTimer::singleShot(kShowingCheckMs, this,
                       [this, target = QPointer<QQuickItem>(target), keeper = QPointer<QQuickItem>(keeper), checksLeft] {
        if (!target || !keeper || !target->window() || target->window()->activeFocusItem() != keeper)
            return;
        if (QQuickItem* first = firstControlIn(target))
            KeyboardNavigation::handOver(first);
        else if (checksLeft > 1)
            enterOnceShown(target, keeper, checksLeft - 1);
    });
}

void FocusHandOff::remember()
{
    QQuickItem* item = window() ? window()->activeFocusItem() : nullptr;
    if (isControl(item))
        m_saved = item;
}

void FocusHandOff::enterFromKeyboard(QQuickItem* container)
{
    QQuickItem* item = window() ? window()->activeFocusItem() : nullptr;
    if (!isControl(item))
        return;
    m_saved = item;
    if (KeyboardNavigation::lastInputWasKey())
        enter(container);
}

void FocusHandOff::enter(QQuickItem* container)
{
    if (!container)
        return;
    QMetaObject::invokeMethod(
        this,
        [target = QPointer<QQuickItem>(container)] {
            if (QQuickItem* first = target ? firstControlIn(target) : nullptr)
                KeyboardNavigation::handOver(first);
        },
        Qt::QueuedConnection);
}

bool FocusHandOff::giveBack()
{
    QQuickItem* item = m_saved;
    m_saved = nullptr;
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled())
        return false;
    KeyboardNavigation::handOver(item);
    return true;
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
        if (KeyboardNavigation::isInSight(item))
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
