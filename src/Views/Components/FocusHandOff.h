#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Hands the keyboard focus to a part of the window that opens for a while (a
// card, an inspector, a form) and back to the control that opened it once it
// closes, so that a person working from the keyboard neither loses their place
// nor has to walk the whole window to reach what opened.
//
// - `active` on: the control that has the focus is remembered (or the one that
//   had it last, when what turned `active` on took the focus away, as
//   disabling or hiding the page behind a form does). `active` off: that
//   control gets the focus back, once the page behind is usable again, unless
//   the focus is on another control by then.
// - enter(container) moves the focus to the first control a person can see
//   in `container`, after the current event (the container may still be laid
//   out).
// - remember() remembers the control that has the focus now; enterFromKeyboard()
//   does too and, when the person's last input was a key, enters `container`.
// - giveBack() gives the focus back to the remembered control now.
// - `fallback`: where the focus goes once `active` is off when the remembered
//   control cannot take it back (gone, hidden or disabled by then, or none
//   had the focus): the first control a person can see in it.
// - passFocus(target, otherwise) moves the focus on after the current event,
//   for a control that goes away as it acts (a page chosen, a step left, a
//   button that hides itself): to `target` when it is a control, else to the
//   first control a person can see in it, else to `target` itself, so that
//   Tab goes on from there; to `otherwise` in the same way when `target`
//   cannot be seen (or is none). Not when the person has put the focus on
//   another control meanwhile. With `holder` (a control: the sidebar item
//   that chose a page), the holder keeps the focus while `target` has no
//   control to take it (a page with nothing to press, or whose controls are
//   still on their way), rather than `target` itself, which a screen reader
//   cannot name and from which Tab would start again at the top of the
//   window.
// - passFocusFrom(source, target, otherwise): passFocus(target, otherwise)
//   when the focus is on `source` or on a control in it now, shown or not
//   (the button that went, or the card that went with it); nothing
//   otherwise: a button pressed without the keyboard (through a screen
//   reader) leaves it where it is.
// - passFocusOnceShown(target): passFocus() for a target that is not seen yet
//   (a step that fades in from nothing, a button that shows with it, a page
//   whose controls come in one after another): the focus goes to it, or to
//   its first control in the Tab order, as soon as that shows, within a
//   moment, unless the person has put the focus on another control meanwhile.
// - `scope`: what opened (a sheet over the window, a flow): while `active`,
//   the focus goes into it as soon as it shows, to `initial` when that is
//   given and shown (a default button, or the item that takes the sheet's
//   keys), else to its first control a person can see; and back into it
//   when the control that had the focus there goes (hidden, or made anew),
//   unless the sheet has put it on a control of its own; and when `initial`
//   changes (the sheet went on to another screen), to the new one. Once
//   `active` is off, the sheet forgets which of its controls had the focus,
//   so that a popup that opens again does not give it back to that control
//   (its confirming button, say) before `initial` takes it.
// - `modal`: while `active`, Tab and Shift+Tab stay inside `scope`, going
//   round from its last control to its first and back; and, unless
//   `coversWindow` is off (a form that leaves the page behind it usable),
//   the rest of the window is behind it: not showing to a screen reader.
// Each of these hands the keyboard on as KeyboardNavigation::handOver() does:
// with the focus ring when the person's last input was a key (the Escape that
// closed a sheet, the Space that pressed a button that goes), without it
// after a click.
class FocusHandOff : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QQuickItem* fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QQuickItem* initial READ initial WRITE setInitial NOTIFY initialChanged)
    Q_PROPERTY(bool modal READ isModal WRITE setModal NOTIFY modalChanged)
    Q_PROPERTY(bool coversWindow READ coversWindow WRITE setCoversWindow NOTIFY coversWindowChanged)

public:
    explicit FocusHandOff(QQuickItem* parent = nullptr);
    ~FocusHandOff() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);

    Q_INVOKABLE void remember();
    Q_INVOKABLE void enter(QQuickItem* container);
    Q_INVOKABLE void enterFromKeyboard(QQuickItem* container);
    Q_INVOKABLE bool giveBack();
    Q_INVOKABLE void passFocus(QQuickItem* target, QQuickItem* otherwise = nullptr, QQuickItem* holder = nullptr);
    Q_INVOKABLE void passFocusFrom(QQuickItem* source, QQuickItem* target, QQuickItem* otherwise = nullptr);
    Q_INVOKABLE void passFocusOnceShown(QQuickItem* target);

    QQuickItem* fallback() const { return m_fallback; }
    void setFallback(QQuickItem* fallback);
    QQuickItem* scope() const { return m_scope; }
    void setScope(QQuickItem* scope);
    QQuickItem* initial() const { return m_initial; }
    void setInitial(QQuickItem* initial);
    bool isModal() const { return m_modal; }
    void setModal(bool modal);
    bool coversWindow() const { return m_coversWindow; }
    void setCoversWindow(bool covers);

    // The first control in `container`'s part of the focus chain that a
    // person can see (not one a floating card hides); none when it has none.
    static QQuickItem* firstControlIn(QQuickItem* container);
    // The first control in `container`'s part of the focus chain, seen or
    // not yet (still fading in); none when it has none.
    static QQuickItem* firstControlInOrder(QQuickItem* container);

signals:
    void activeChanged();
    void fallbackChanged();
    void scopeChanged();
    void initialChanged();
    void modalChanged();
    void coversWindowChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watch(QQuickWindow* window);
    void noteFocus();
    // Gives the focus to `target` as passFocus() does; false when it cannot be seen.
    bool focusInto(QQuickItem* target, QQuickItem* holder = nullptr);
    // Gives the focus to `target` as passFocus() does once it can be seen;
    // not when another control than `before` has taken it meanwhile.
    void passOnceShown(QPointer<QQuickItem> target, QPointer<QQuickItem> before, int checksLeft);
    // While `keeper` (`target` itself, or the holder) has the focus, gives it
    // to the first control of `target` once one shows.
    void enterOnceShown(QQuickItem* target, QQuickItem* keeper, int checksLeft);

    // Once inactive: the control of `scope` that had the focus last keeps it
    // no longer in its focus scope, unless it has the active focus.
    void forgetFocusInScope();
    // Gives the focus to `fallback`, or tries again shortly while it cannot be seen yet.
    void fallBackOnceShown(int checksLeft);
    // Enters `scope` after the current event, once, unless already on its way.
    void scheduleEntering();
    // Enters `scope` now, or holds the keys in it and tries again shortly
    // while it has nothing to take the focus yet.
    void enterScope(int checksLeft);
    // Whether the focus is where `scope` wants it: on a control of its own, or on `initial`.
    bool focusIsInScope() const;
    // Tells the keyboard's Tab order about `scope` while active and modal.
    void updateModalScope();

    bool m_active = false;
    QPointer<QQuickItem> m_scope;
    QPointer<QQuickItem> m_initial;
    bool m_modal = false;
    bool m_coversWindow = true;
    bool m_entering = false;
    QPointer<QQuickItem> m_registeredScope;
    QPointer<QQuickItem> m_saved;
    // The last control of `scope` that had the focus while active.
    QPointer<QQuickItem> m_heldInScope;
    // The last control that had the focus while inactive.
    QPointer<QQuickItem> m_last;
    QMetaObject::Connection m_watch;
    QPointer<QQuickItem> m_fallback;
};
