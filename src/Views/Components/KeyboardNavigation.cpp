#include "Views/Components/KeyboardNavigation.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <optional>

namespace {

// Room left around a control scrolled into view, so that its focus ring shows.
constexpr qreal kScrollMargin = 8;

bool isFlickable(const QQuickItem* item) { return item->inherits("QQuickFlickable"); }

// The item's `Accessible` attached object, when QML gave it one.
QObject* accessibleAttached(const QQuickItem* item)
{
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// The role given in QML (`Accessible.role`), if any.
std::optional<QAccessible::Role> declaredRole(const QQuickItem* item)
{
    if (const QObject* attached = accessibleAttached(item))
        return QAccessible::Role(attached->property("role").toInt());
    return std::nullopt;
}

bool isActivationKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers others = event->modifiers() & ~Qt::KeypadModifier;
    if (others != Qt::NoModifier)
        return false;
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

bool isTabKey(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
}

// Sends a key to the item alone (no parent sees it); whether it took it.
bool sendTo(QQuickItem* item, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QCoreApplication::sendEvent(item, &event);
    return event.isAccepted();
}

struct ModalScope {
    QPointer<QQuickItem> item;
    bool coversWindow = true;
};

// The modal sheets open now, in the order they opened.
QList<ModalScope>& modalScopes()
{
    static QList<ModalScope> scopes;
    return scopes;
}

void forgetModalScope(const QQuickItem* scope)
{
    modalScopes().removeIf([scope](const ModalScope& open) { return !open.item || open.item == scope; });
}

// The popup item (of Qt Quick Controls) that `item` lies in; none when it
// lies in none.
const QQuickItem* enclosingPopup(const QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return item;
    }
    return nullptr;
}

// Whether the sibling `upper` is drawn over the sibling `lower`.
bool isStackedOver(const QQuickItem* upper, const QQuickItem* lower)
{
    if (upper->z() != lower->z())
        return upper->z() > lower->z();
    const QList<QQuickItem*> siblings = upper->parentItem() ? upper->parentItem()->childItems() : QList<QQuickItem*>();
    return siblings.indexOf(const_cast<QQuickItem*>(upper)) > siblings.indexOf(const_cast<QQuickItem*>(lower));
}

// Whether `item` is drawn over `sheet`: of the two branches of their nearest
// common ancestor that hold them, the item's is stacked over the sheet's (a
// card the window lays over the page a sheet covers).
bool isDrawnOver(const QQuickItem* item, const QQuickItem* sheet)
{
    for (const QQuickItem* itemBranch = item; itemBranch && itemBranch->parentItem();
         itemBranch = itemBranch->parentItem()) {
        const QQuickItem* common = itemBranch->parentItem();
        if (!common->isAncestorOf(sheet))
            continue;
        const QQuickItem* sheetBranch = sheet;
        while (sheetBranch->parentItem() != common)
            sheetBranch = sheetBranch->parentItem();
        return isStackedOver(itemBranch, sheetBranch);
    }
    return false;
}

// The topmost modal popup shown in `window`: the popups shown lie in the
// window's overlay, each a popup item owned by its popup.
QQuickItem* topModalPopup(const QQuickWindow* window)
{
    QQuickItem* top = nullptr;
    for (QQuickItem* layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* shown : layer->childItems()) {
            const QObject* popup = shown->parent();
            if (shown->inherits("QQuickPopupItem") && shown->isVisible() && popup && popup->inherits("QQuickPopup")
                && popup->property("modal").toBool() && (!top || isStackedOver(shown, top)))
                top = shown;
        }
    }
    return top;
}

// The floating cards (KeyboardNavigation.floating), in the order they were marked.
QList<QPointer<QQuickItem>>& floatingCards()
{
    static QList<QPointer<QQuickItem>> cards;
    return cards;
}

void forgetFloatingCard(const QQuickItem* item)
{
    floatingCards().removeIf([item](const QPointer<QQuickItem>& card) { return !card || card == item; });
}

qreal area(const QRectF& rect) { return rect.isEmpty() ? 0 : rect.width() * rect.height(); }

// What a person sees of `item`, in the scene: its rectangle, as far as no
// clipping ancestor cuts it away and the window shows it; none when it
// cannot be seen at all (it or an ancestor hidden or fully transparent, of
// no size, or cut away entirely). Inside a scrolling view (a Flickable) an
// item scrolled out of the viewport counts as where the view stands: it can
// be scrolled to.
std::optional<QRectF> seenRect(const QQuickItem* item)
{
    if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return std::nullopt;
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* p = item; p; p = p->parentItem()) {
        if (p->opacity() <= 0)
            return std::nullopt;
        if (p == item)
            continue;
        const QRectF own = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        if (isFlickable(p)) {
            // Scrolled out of the viewport is still reachable: scrolling brings
            // it in, where the view itself stands.
            rect = own;
        } else if (p->clip()) {
            rect = rect.intersected(own);
        }
        if (rect.isEmpty())
            return std::nullopt;
    }
    rect = rect.intersected(QRectF(0, 0, item->window()->width(), item->window()->height()));
    if (rect.isEmpty())
        return std::nullopt;
    return rect;
}

// One axis a scrolling view (a Flickable) scrolls along, by its properties.
struct ScrollAxis {
    bool vertical;
    const char* offset;
    const char* origin;
    const char* size;
    const char* before;
    const char* after;
};
constexpr ScrollAxis kVertical{true, "contentY", "originY", "contentHeight", "topMargin", "bottomMargin"};
constexpr ScrollAxis kHorizontal{false, "contentX", "originX", "contentWidth", "leftMargin", "rightMargin"};

// The offsets a view scrolls between along an axis, and its viewport's length.
struct ScrollRange {
    qreal minimum;
    qreal maximum;
    qreal viewport;
};

ScrollRange scrollRange(const QQuickItem* view, const ScrollAxis& axis)
{
    const qreal viewport = axis.vertical ? view->height() : view->width();
    const qreal origin = view->property(axis.origin).toReal();
    const qreal minimum = origin - view->property(axis.before).toReal();
    const qreal maximum = origin + view->property(axis.size).toReal() + view->property(axis.after).toReal() - viewport;
    return {minimum, maximum, viewport};
}

// A floating card that shows in `item`'s window, drawn over it, and neither
// holds it nor lies in it; its rectangle in the scene.
std::optional<QRectF> floatingCardOver(const QQuickItem* card, const QQuickItem* item)
{
    if (!card || card == item || card->window() != item->window() || card->isAncestorOf(item)
        || item->isAncestorOf(card) || !isDrawnOver(card, item))
        return std::nullopt;
    return seenRect(card);
}

// A part of a view's viewport along one axis, from `start` (in the view's
// own coordinates) for `length`.
struct Band {
    qreal start;
    qreal length;
};

// The part of the viewport along `axis` where `item` shows with no floating
// card over it: beside a card drawn over the view that reaches across the
// item, the longer of the parts before and after the card, when `needed`
// fits there; else the whole viewport.
Band freeBand(const QQuickItem* view, const QQuickItem* item, const ScrollAxis& axis, qreal viewport, qreal needed)
{
    const QRectF across = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
    for (const QPointer<QQuickItem>& card : std::as_const(floatingCards())) {
        const std::optional<QRectF> scene = floatingCardOver(card, item);
        if (!scene)
            continue;
        const QRectF over = view->mapRectFromScene(*scene);
        const bool reachesAcross = axis.vertical ? over.left() <= across.left() && over.right() >= across.right()
                                                 : over.top() <= across.top() && over.bottom() >= across.bottom();
        const qreal from = std::clamp(axis.vertical ? over.top() : over.left(), qreal(0), viewport);
        const qreal to = std::clamp(axis.vertical ? over.bottom() : over.right(), qreal(0), viewport);
        if (!reachesAcross || to <= from)
            continue;
        const Band band = from >= viewport - to ? Band{0, from} : Band{to, viewport - to};
        if (band.length >= needed)
            return band;
    }
    return {0, viewport};
}

// One scroll that brings an item into view: `view` moved along `axis` from
// `offset` to `target`.
struct ScrollStep {
    QQuickItem* view;
    const ScrollAxis* axis;
    qreal offset;
    qreal target;
};

// The scrolls of the views around `item` (innermost first) that show it: in
// the part of each view that no floating card drawn over it hides, when the
// item fits there. Along an axis a view cannot scroll, none.
QList<ScrollStep> scrollSteps(const QQuickItem* item)
{
    QList<ScrollStep> steps;
    for (QQuickItem* view = item->parentItem(); view; view = view->parentItem()) {
        if (!isFlickable(view))
            continue;
        auto* content = view->property("contentItem").value<QQuickItem*>();
        if (!content)
            continue;
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        for (const ScrollAxis* axis : {&kVertical, &kHorizontal}) {
            const ScrollRange range = scrollRange(view, *axis);
            if (range.maximum <= range.minimum)
                continue; // does not scroll along this axis
            const qreal start = (axis->vertical ? r.top() : r.left()) - kScrollMargin;
            const qreal end = (axis->vertical ? r.bottom() : r.right()) + kScrollMargin;
            const Band band = freeBand(view, item, *axis, range.viewport, end - start);
            const qreal offset = view->property(axis->offset).toReal();
            const qreal target = KeyboardNavigation::offsetShowing(start, end, band.length, offset + band.start,
                                                                   range.minimum + band.start,
                                                                   range.maximum + band.start)
                - band.start;
            steps.append({view, axis, offset, target});
        }
    }
    return steps;
}

// Where a person would see `item` in the scene once its views had scrolled
// by `steps`: its rectangle moved with their content, as far as each view's
// viewport (itself moved by the views around it) shows it.
QRectF rectOnceScrolled(const QQuickItem* item, const QList<ScrollStep>& steps)
{
    const auto moved = [](QRectF rect, const ScrollStep& step) {
        const qreal by = step.offset - step.target;
        return step.axis->vertical ? rect.translated(0, by) : rect.translated(by, 0);
    };
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const ScrollStep& step : steps)
        rect = moved(rect, step);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QQuickItem* view = steps.at(i).view;
        if (i > 0 && steps.at(i - 1).view == view)
            continue; // the same view along its other axis
        QRectF viewport = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        for (qsizetype outer = i + 1; outer < steps.size(); ++outer)
            if (steps.at(outer).view != view)
                viewport = moved(viewport, steps.at(outer));
        rect = rect.intersected(viewport);
    }
    return rect;
}

// The modal sheet open now that holds `item`: of several, the one opened
// last; none when none does.
const ModalScope* modalScopeHolding(const QQuickItem* item)
{
    const ModalScope* holding = nullptr;
    for (const ModalScope& open : std::as_const(modalScopes())) {
        if (open.item && open.item->isVisible() && open.item->isAncestorOf(item))
            holding = &open;
    }
    return holding;
}

// The floating cards drawn over a modal form that leaves the window usable
// (opened as not covering it) and lying over part of it: Tab's round in the
// form goes on to their controls, so that a control of the form that a
// card hides can be reached once the card is put off. None for a sheet that
// covers the window, whose round keeps to the sheet.
QList<QQuickItem*> cardsInRound(const QQuickItem* scope)
{
    QList<QQuickItem*> cards;
    const auto open = std::find_if(modalScopes().cbegin(), modalScopes().cend(),
                                   [scope](const ModalScope& sheet) { return sheet.item == scope; });
    if (!scope || open == modalScopes().cend() || open->coversWindow)
        return cards;
    const std::optional<QRectF> form = seenRect(scope);
    if (!form)
        return cards;
    for (const QPointer<QQuickItem>& card : std::as_const(floatingCards())) {
        const std::optional<QRectF> over = floatingCardOver(card, scope);
        if (over && over->intersects(*form))
            cards.append(card);
    }
    return cards;
}

// Whether Tab reaches `card`'s controls from `item`: everywhere but inside a
// modal sheet that covers the window, whose round keeps to the sheet while
// the card stands over it for the pointer alone. A control that such a card
// hides stays a Tab stop: there is no other way to it by the keyboard.
bool cardInReachFrom(const QQuickItem* card, const QQuickItem* item)
{
    const ModalScope* sheet = modalScopeHolding(item);
    return !sheet || !sheet->coversWindow || sheet->item->isAncestorOf(card);
}

// Whether Tab may stop on `item`: a control a person can see and use.
bool takesTab(const QQuickItem* item)
{
    return item->activeFocusOnTab() && item->isEnabled() && KeyboardNavigation::isInSight(item);
}

// The items of `scope` in the order Tab goes through them (each item before
// its children, children in their order), leaving out hidden branches;
// `from` is kept even when hidden, to know where Tab starts.
void tabOrder(QQuickItem* item, const QQuickItem* from, QList<QQuickItem*>& order)
{
    if (!item->isVisible() && item != from && !item->isAncestorOf(from))
        return;
    order.append(item);
    for (QQuickItem* child : item->childItems())
        tabOrder(child, from, order);
}

// Whether `item` is in Tab's round inside the modal sheet `scope`: in the
// sheet, or in a card its round goes on to (cardsInRound).
bool isInRound(const QQuickItem* scope, const QQuickItem* item)
{
    if (scope->isAncestorOf(item))
        return true;
    const QList<QQuickItem*> cards = cardsInRound(scope);
    return std::any_of(cards.cbegin(), cards.cend(),
                       [item](const QQuickItem* card) { return card->isAncestorOf(item); });
}

// Whether the window's own order of Tab (or Shift+Tab) from `from` reaches,
// as the first control a person can see, one in Tab's round inside `scope`:
// what Tab does there unless a control takes the key itself.
bool leadsInto(const QQuickItem* scope, QQuickItem* from, bool forward)
{
    QQuickItem* item = from;
    for (int steps = 0; steps < 10000; ++steps) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == from)
            return false;
        if (KeyboardNavigation::isInSight(item))
            return isInRound(scope, item) && takesTab(item);
    }
    return false;
}

} // namespace

KeyboardNavigationAttached::KeyboardNavigationAttached(QObject* parent)
    : QObject(parent)
{
}

// Gone with its item (whose guards are cleared by then), or on its own.
KeyboardNavigationAttached::~KeyboardNavigationAttached()
{
    if (m_floating)
        forgetFloatingCard(qobject_cast<QQuickItem*>(parent()));
}

void KeyboardNavigationAttached::setFloating(bool floating)
{
    if (m_floating == floating)
        return;
    m_floating = floating;
    auto* item = qobject_cast<QQuickItem*>(parent());
    forgetFloatingCard(item);
    if (floating && item)
        floatingCards().append(item);
    emit floatingChanged();
}

KeyboardNavigationAttached* KeyboardNavigation::qmlAttachedProperties(QObject* object)
{
    return new KeyboardNavigationAttached(object);
}

void KeyboardNavigation::addModalScope(QQuickItem* scope, bool coversWindow)
{
    if (!scope)
        return;
    forgetModalScope(scope);
    modalScopes().append({scope, coversWindow});
}

void KeyboardNavigation::removeModalScope(QQuickItem* scope) { forgetModalScope(scope); }

QQuickItem* KeyboardNavigation::coveringSheetFor(const QQuickWindow* window)
{
    if (!window || !window->contentItem())
        return nullptr;
    if (QQuickItem* popup = topModalPopup(window))
        return popup;
    const QQuickItem* focus = window->activeFocusItem();
    QQuickItem* last = nullptr;
    for (const ModalScope& open : std::as_const(modalScopes())) {
        QQuickItem* scope = open.item;
        if (!scope || !open.coversWindow || scope->window() != window || !scope->isVisible())
            continue;
        if (focus && (scope == focus || scope->isAncestorOf(focus)))
            return scope;
        last = scope;
    }
    return last;
}

bool KeyboardNavigation::isCovered(const QQuickItem* item)
{
    const QQuickItem* sheet = item ? coveringSheetFor(item->window()) : nullptr;
    if (!sheet || sheet == item || sheet->isAncestorOf(item) || item->isAncestorOf(sheet))
        return false;
    // A popup shown over the sheet (its own menu, or one over the window).
    const QQuickItem* popup = enclosingPopup(item);
    if (!popup)
        return !isDrawnOver(item, sheet);
    const QQuickItem* sheetPopup = enclosingPopup(sheet);
    return sheetPopup && popup->parentItem() == sheetPopup->parentItem() && !isStackedOver(popup, sheetPopup);
}

QQuickItem* KeyboardNavigation::modalScopeFor(const QQuickWindow* window, const QQuickItem* from)
{
    QQuickItem* last = nullptr;
    for (const ModalScope& open : std::as_const(modalScopes())) {
        QQuickItem* scope = open.item;
        if (!scope || scope->window() != window || !scope->isVisible())
            continue;
        if (from && (scope == from || scope->isAncestorOf(from)))
            return scope;
        last = scope;
    }
    // A popup of its own over the sheet (a menu, a list that drops down)
    // keeps to its own order.
    for (const QQuickItem* item = from; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem"))
            return nullptr;
    }
    return last;
}

QQuickItem* KeyboardNavigation::nextControlIn(QQuickItem* scope, const QQuickItem* from, bool forward)
{
    if (!scope)
        return nullptr;
    QList<QQuickItem*> order;
    tabOrder(scope, from, order);
    for (QQuickItem* card : cardsInRound(scope))
        tabOrder(card, from, order);
    const qsizetype count = order.size();
    if (count == 0)
        return nullptr;
    qsizetype at = from ? order.indexOf(from) : -1;
    if (at < 0)
        at = forward ? count - 1 : 0; // from outside: the first (last) one
    for (qsizetype step = 1; step <= count; ++step) {
        QQuickItem* item = order.at(((forward ? at + step : at - step) % count + count) % count);
        if (item != scope && takesTab(item))
            return item;
    }
    return nullptr;
}

void KeyboardNavigation::install()
{
    static KeyboardNavigation* installed = nullptr;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new KeyboardNavigation;
    installed->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

bool KeyboardNavigation::isButtonLike(const QQuickItem* item)
{
    if (!item)
        return false;
    if (item->inherits("QQuickAbstractButton"))
        return true;
    const std::optional<QAccessible::Role> role = declaredRole(item);
    if (!role)
        return false;
    switch (*role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

bool KeyboardNavigation::isSeen(const QQuickItem* item) { return seenRect(item).has_value(); }

bool KeyboardNavigation::isUnderFloatingCard(const QQuickItem* item)
{
    if (!item || floatingCards().isEmpty())
        return false;
    std::optional<QRectF> shown = seenRect(item);
    if (!shown)
        return false;
    // In a view that scrolls, where Tab's scroll takes it: out from under the
    // card where the view has room for that.
    if (const QList<ScrollStep> steps = scrollSteps(item); !steps.isEmpty()) {
        shown = rectOnceScrolled(item, steps);
        if (shown->isEmpty())
            return false;
    }
    for (const QPointer<QQuickItem>& card : std::as_const(floatingCards())) {
        const std::optional<QRectF> cardRect = floatingCardOver(card, item);
        if (cardRect && cardInReachFrom(card, item) && 2 * area(shown->intersected(*cardRect)) > area(*shown))
            return true;
    }
    return false;
}

bool KeyboardNavigation::isInSight(const QQuickItem* item) { return isSeen(item) && !isUnderFloatingCard(item); }

qreal KeyboardNavigation::offsetShowing(qreal start, qreal end, qreal viewport, qreal offset, qreal minimum, qreal maximum)
{
    qreal target = offset;
    if (end - start > viewport || start < offset)
        target = start;
    else if (end > offset + viewport)
        target = end - viewport;
    return std::clamp(target, minimum, std::max(minimum, maximum));
}

void KeyboardNavigation::scrollIntoView(QQuickItem* item)
{
    if (!item)
        return;
    for (const ScrollStep& step : scrollSteps(item))
        if (step.target != step.offset)
            step.view->setProperty(step.axis->offset, step.target);
}

namespace {
bool g_lastInputWasKey = false;
} // namespace

void KeyboardNavigation::noteInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        switch (static_cast<const QKeyEvent*>(event)->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            break;
        default:
            g_lastInputWasKey = true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        g_lastInputWasKey = false;
        break;
    default:
        break;
    }
}

bool KeyboardNavigation::lastInputWasKey() { return g_lastInputWasKey; }

Qt::FocusReason KeyboardNavigation::handOverReason()
{
    return g_lastInputWasKey ? Qt::TabFocusReason : Qt::OtherFocusReason;
}

void KeyboardNavigation::handOver(QQuickItem* item)
{
    if (!item)
        return;
    const Qt::FocusReason reason = handOverReason();
    item->forceActiveFocus(reason);
    // A control that took its focus back by itself (shown or enabled again,
    // or a popup closing over it) kept the reason of that; after a key its
    // ring shows all the same.
    if (reason == Qt::TabFocusReason && item->hasActiveFocus() && item->property("focusReason").isValid())
        item->setProperty("focusReason", QVariant::fromValue(reason));
    if (reason == Qt::TabFocusReason)
        scrollIntoView(item);
}

bool KeyboardNavigation::eventFilter(QObject* watched, QEvent* event)
{
    noteInput(event);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (!window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyRelease)
        return releaseKey(window, key);
    if (isTabKey(key))
        return moveFocus(window, key);
    return pressKey(window, key);
}

bool KeyboardNavigation::pressKey(QQuickWindow* window, QKeyEvent* event)
{
    if (!isActivationKey(event))
        return false;
    QQuickItem* focus = window->activeFocusItem();
    if (!isButtonLike(focus) || !focus->isEnabled())
        return false;
    const bool isButton = focus->inherits("QQuickAbstractButton");
    if (isButton && event->key() == Qt::Key_Space)
        return false; // a button takes Space itself
    if (event->isAutoRepeat())
        return true; // one press per key press
    if (sendTo(focus, QEvent::KeyPress, Qt::Key_Space)) {
        m_pressed = focus;
        m_pressedKey = event->key();
    } else if (!isButton) {
        if (QObject* attached = accessibleAttached(focus))
            QMetaObject::invokeMethod(attached, "pressAction");
    }
    return true;
}

bool KeyboardNavigation::releaseKey(QQuickWindow*, QKeyEvent* event)
{
    if (!m_pressed || event->key() != m_pressedKey || event->isAutoRepeat())
        return false;
    QQuickItem* pressed = m_pressed;
    m_pressed = nullptr;
    m_pressedKey = 0;
    sendTo(pressed, QEvent::KeyRelease, Qt::Key_Space);
    return true;
}

bool KeyboardNavigation::moveFocus(QQuickWindow* window, QKeyEvent* event)
{
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    const Qt::FocusReason reason = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    QQuickItem* before = window->activeFocusItem();
    QQuickItem* scope = modalScopeFor(window, before);
    // A modal sheet keeps the keyboard: where the window's own order would
    // take it out of the sheet (the sheet being no popup, which keeps Tab
    // itself), Tab goes round inside it at once, so that the focus does not
    // visit the page behind on the way, which a screen reader would read.
    if (scope && before && !leadsInto(scope, before, forward)) {
        if (QQuickItem* next = nextControlIn(scope, before, forward)) {
            next->forceActiveFocus(reason);
            scrollIntoView(next);
        }
        return true;
    }
    if (before && before->inherits("QQuickTextEdit")) {
        // A text box takes no tab character: Tab leaves it.
        QQuickItem* next = before->nextItemInFocusChain(forward);
        if (next && next != before)
            next->forceActiveFocus(reason);
    } else {
        static_cast<QObject*>(window)->event(event);
    }
    QQuickItem* now = window->activeFocusItem();
    // Qt Quick's own order stops on every control that is shown; Tab passes
    // over the ones a person cannot see where they stand.
    if (now && now != before && !isInSight(now)) {
        QQuickItem* candidate = now;
        for (int steps = 0; steps < 10000; ++steps) {
            candidate = candidate->nextItemInFocusChain(forward);
            if (!candidate || candidate == now)
                break;
            if (candidate == before || isInSight(candidate)) {
                candidate->forceActiveFocus(reason);
                break;
            }
        }
        now = window->activeFocusItem();
    }
    if (scope) {
        // Where the window's own order left it all the same, or went nowhere,
        // Tab goes round inside the sheet instead.
        const bool inside = now && now != before && isInRound(scope, now) && takesTab(now);
        if (!inside) {
            if (QQuickItem* next = nextControlIn(scope, before, forward))
                next->forceActiveFocus(reason);
        }
        now = window->activeFocusItem();
    }
    if (now && now != before)
        scrollIntoView(now);
    return true;
}
