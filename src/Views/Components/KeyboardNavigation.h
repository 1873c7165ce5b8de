#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickItem;
class QQuickWindow;

// What an item tells the keyboard's Tab order of itself, in QML as
// `KeyboardNavigation.<property>` (see KeyboardNavigation below).
class KeyboardNavigationAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // A card that floats over the window (a prompt in its corner): while it
    // shows, the controls it hides are no Tab stops.
    Q_PROPERTY(bool floating READ isFloating WRITE setFloating NOTIFY floatingChanged)

public:
    explicit KeyboardNavigationAttached(QObject* parent);
    ~KeyboardNavigationAttached() override;

    bool isFloating() const { return m_floating; }
    void setFloating(bool floating);

signals:
    void floatingChanged();

private:
    bool m_floating = false;
};

// What the keyboard does the same way in every window of the application,
// whatever control has the focus:
// - Return and Enter press the focused button as Space does: any Qt Quick
//   button (push buttons, check boxes, menu items, chips) and any item whose
//   accessible role is a button, a check box, a radio button, a menu item, a
//   tab or a link. Such an item that does not take Space itself is pressed
//   through its accessible press action, by Space too.
// - Tab and Shift+Tab leave a text box for the next control instead of
//   typing a tab character, and pass over controls a person cannot see (fully
//   transparent, of no size, cut away by a container that does not scroll, or
//   hidden under a floating card: isUnderFloatingCard). The control they reach
//   inside a scrolling view is scrolled into view.
// - While a modal sheet is open (addModalScope), Tab and Shift+Tab stay
//   inside it: past its last control Tab goes round to its first, and Shift+Tab
//   from its first to its last, the focus visiting nothing behind it on the
//   way. Of several open, the one that has the focus counts, else the one
//   opened last. The round of a form that leaves the
//   window usable goes on to the floating cards over it, after its own
//   controls; that of a sheet covering the window does not, and a control of
//   it that such a card hides stays a Tab stop. Unless opened as not covering the
//   window (a form that leaves the page usable), such a sheet covers the
//   rest of the window (coveringSheetFor), as a modal popup of Qt Quick
//   Controls shown over the window does.
// - Where the program hands the keyboard on by itself (a sheet that opens or
//   closes, a control that goes as it acts, keys that move between the items
//   of a list), the control that takes it shows its focus ring when the
//   person's last input was a key, as after Tab, and not after a click
//   (handOver).
// One application-wide event filter; install() is called once per process.
class KeyboardNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("KeyboardNavigation only has attached properties.")
    QML_ATTACHED(KeyboardNavigationAttached)

public:
    static KeyboardNavigationAttached* qmlAttachedProperties(QObject* object);

    static void install();

    // Whether a person can see `item` where it stands: it and its ancestors
    // are visible and not fully transparent, it has a size, and no clipping
    // ancestor cuts it away entirely. Inside a scrolling view (a Flickable)
    // an item scrolled out of the viewport still counts as seen: it can be
    // scrolled to.
    static bool isSeen(const QQuickItem* item);
    // Whether `item` lies under a floating card (one marked
    // `KeyboardNavigation.floating`) that shows in its window, is drawn over
    // it and hides more than half of what a person would see of it: what is
    // left of it (a sliver beside the card, under its shadow) cannot tell
    // what it is. Nothing of the card itself lies under it; a control drawn
    // over the card (a sheet over the window, a popup) does not either. Read
    // as Tab moves, so a control comes back as a Tab stop once the card goes.
    // A card that Tab cannot reach from the item (one over a modal sheet that
    // covers the window and holds the item) hides nothing from Tab: the
    // control under it has no other way to be reached by the keyboard.
    // A control in a view that scrolls counts where Tab's scroll would take
    // it (scrollIntoView): out from under the card where the view has room
    // for that, else still under it.
    static bool isUnderFloatingCard(const QQuickItem* item);
    // Whether a person can see `item` where it stands and no floating card
    // hides it (isSeen, and not isUnderFloatingCard): where Tab may stop.
    static bool isInSight(const QQuickItem* item);
    // Whether Return, Enter and Space press `item` (see above).
    static bool isButtonLike(const QQuickItem* item);
    // The scroll offset along one axis that shows [start, end) of the content
    // in a viewport of `viewport` points now at `offset`, moving as little as
    // possible; content from `minimum` to `maximum` offset. An item longer
    // than the viewport shows its start.
    static qreal offsetShowing(qreal start, qreal end, qreal viewport, qreal offset, qreal minimum, qreal maximum);
    // Scrolls each scrolling view around `item` so that the item shows: in
    // the part of the view that no floating card drawn over it hides, when
    // the item fits there.
    static void scrollIntoView(QQuickItem* item);

    // Whether the person's last input was a key (a modifier alone does not
    // count) rather than a press of the pointer; false before any input.
    static bool lastInputWasKey();
    // The focus reason of a hand-over now: Tab's after a key (a Qt Quick
    // control shows its focus ring), else one that shows none.
    static Qt::FocusReason handOverReason();
    // Gives `item` the active focus with that reason; after a key it is also
    // scrolled into view.
    static void handOver(QQuickItem* item);

    // A modal sheet that opens and closes (see above).
    static void addModalScope(QQuickItem* scope, bool coversWindow = true);
    static void removeModalScope(QQuickItem* scope);
    // The modal sheet open in `window` that Tab keeps to, as `from` has the
    // focus; none when no modal sheet shows there.
    static QQuickItem* modalScopeFor(const QQuickWindow* window, const QQuickItem* from);
    // The control that Tab (or Shift+Tab) reaches from `from` inside `scope`,
    // in the order of the scope's items, going round at its ends: the next
    // (previous) one a person can see and use; from outside the scope, its
    // first (last) one. None when it has none. Of a form that leaves the
    // window usable, the controls of the floating cards over it come after
    // its own.
    static QQuickItem* nextControlIn(QQuickItem* scope, const QQuickItem* from, bool forward);
    // What covers the rest of `window` now, the page behind it being there
    // only as a backdrop: the topmost modal popup shown (its popup item);
    // else, of the modal sheets open there that cover the window, the one
    // that has the focus, else the one opened last. None when none shows.
    static QQuickItem* coveringSheetFor(const QQuickWindow* window);
    // Whether `item` lies behind what covers its window: outside it, and
    // not in a popup shown over it (a menu, a list that drops down).
    static bool isCovered(const QQuickItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardNavigation() = default;
    static void noteInput(const QEvent* event);
    bool pressKey(QQuickWindow* window, QKeyEvent* event);
    bool releaseKey(QQuickWindow* window, QKeyEvent* event);
    bool moveFocus(QQuickWindow* window, QKeyEvent* event);

    QPointer<QQuickItem> m_pressed; // the button a Return or Enter press went to
    int m_pressedKey = 0;
};
