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
//   out), with its focus ring when the remembered control had been reached
//   from the keyboard.
// - remember() remembers the control that has the focus now; enterFromKeyboard()
//   does too and, when that control was reached from the keyboard, enters
//   `container`.
// - giveBack() gives the focus back to the remembered control now.
// A control reached from the keyboard gets it back with its focus ring; one a
// person clicked gets it back without.
class FocusHandOff : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit FocusHandOff(QQuickItem* parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    Q_INVOKABLE void remember();
    Q_INVOKABLE void enter(QQuickItem* container);
    Q_INVOKABLE void enterFromKeyboard(QQuickItem* container);
    Q_INVOKABLE bool giveBack();

    // Whether `item` has the focus because the keyboard took it there (Tab,
    // Shift+Tab, a shortcut): a control's visual focus; any other item that
    // has the active focus counts as reached from the keyboard.
    static bool hasKeyboardFocus(const QQuickItem* item);
    // The first control in `container`'s part of the focus chain that a
    // person can see; none when it has none.
    static QQuickItem* firstControlIn(QQuickItem* container);
    // Gives `item` the active focus, from the keyboard (with its focus ring)
    // or not.
    static void focus(QQuickItem* item, bool fromKeyboard);

signals:
    void activeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watch(QQuickWindow* window);
    void noteFocus();
    void save(QQuickItem* item, bool fromKeyboard);

    bool m_active = false;
    QPointer<QQuickItem> m_saved;
    bool m_savedFromKeyboard = false;
    // The last control that had the focus while inactive.
    QPointer<QQuickItem> m_last;
    bool m_lastFromKeyboard = false;
    QMetaObject::Connection m_watch;
};
