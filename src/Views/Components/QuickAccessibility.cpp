#include "Views/Components/QuickAccessibility.h"

#include "Views/Components/KeyboardNavigation.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

bool isHidden(const QAccessibleInterface* iface)
{
    const auto* item = qobject_cast<const QQuickItem*>(iface ? iface->object() : nullptr);
    return item && !item->isVisible();
}

// A window that is not shown (a closed popover kept for its next opening)
// shows none of its items either.
bool isHiddenWindow(const QObject* object)
{
    const auto* window = qobject_cast<const QQuickWindow*>(object);
    return window && !window->isVisible();
}

// Qt Quick's interface of an item or a window, with the hidden items among
// its children left out and an item's enabled state told.
class ItemAccessible final : public QAccessibleInterface {
public:
    ItemAccessible(QObject* object, QAccessibleInterface* inner)
        : m_object(object), m_item(qobject_cast<QQuickItem*>(object)), m_inner(inner),
          m_innerId(QAccessible::uniqueId(inner))
    {
    }
    // Qt Quick's interface stays in the accessibility cache under its own id:
    // it goes with this one.
    ~ItemAccessible() override { QAccessible::deleteAccessibleInterface(m_innerId); }

    bool isValid() const override { return m_object && m_inner->isValid(); }
    QObject* object() const override { return m_object; }
    QWindow* window() const override { return m_inner->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override
    {
        return m_inner->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return m_inner->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (isHiddenWindow(m_object))
            return nullptr;
        QAccessibleInterface* child = m_inner->childAt(x, y);
        return isHidden(child) ? nullptr : child;
    }
    QAccessibleInterface* parent() const override { return m_inner->parent(); }
    QAccessibleInterface* child(int index) const override
    {
        if (isHiddenWindow(m_object))
            return nullptr;
        for (int i = 0, count = m_inner->childCount(); i < count; ++i) {
            QAccessibleInterface* child = m_inner->child(i);
            if (child && !isHidden(child) && index-- == 0)
                return child;
        }
        return nullptr;
    }
    int childCount() const override
    {
        if (isHiddenWindow(m_object))
            return 0;
        int shown = 0;
        for (int i = 0, count = m_inner->childCount(); i < count; ++i) {
            QAccessibleInterface* child = m_inner->child(i);
            if (child && !isHidden(child))
                ++shown;
        }
        return shown;
    }
    int indexOfChild(const QAccessibleInterface* wanted) const override
    {
        if (!wanted || isHidden(wanted) || isHiddenWindow(m_object))
            return -1;
        for (int i = 0, index = 0, count = m_inner->childCount(); i < count; ++i) {
            QAccessibleInterface* child = m_inner->child(i);
            if (!child || isHidden(child))
                continue;
            if (child == wanted || child->object() == wanted->object())
                return index;
            ++index;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        const QString text = m_inner->text(t);
        if (t != QAccessible::Name || !m_object)
            return text;
        if (text.isEmpty() && m_inner->state().passwordEdit)
            return m_object->property("accessibleName").toString();
        if (m_object->inherits("QQuickMenuBarItem"))
            return QuickAccessibility::withoutMnemonics(text);
        return text;
    }
    void setText(QAccessible::Text t, const QString& text) override { m_inner->setText(t, text); }
    QRect rect() const override { return m_inner->rect(); }
    QAccessible::Role role() const override { return m_inner->role(); }
    QAccessible::State state() const override
    {
        QAccessible::State state = m_inner->state();
        if (m_item && !m_item->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (m_item && KeyboardNavigation::isCovered(m_item))
            state.offscreen = true;
        return state;
    }
    QColor foregroundColor() const override { return m_inner->foregroundColor(); }
    QColor backgroundColor() const override { return m_inner->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override { return m_inner->interface_cast(type); }
    void virtual_hook(int id, void* data) override { m_inner->virtual_hook(id, data); }

private:
    QPointer<QObject> m_object;
    QPointer<QQuickItem> m_item;
    QAccessibleInterface* m_inner;
    QAccessible::Id m_innerId;
};

QAccessibleInterface* itemFactory(const QString& className, QObject* object)
{
    // Asked once per class of the object, most derived first: answer the first.
    static thread_local bool asking = false;
    if (asking || !(qobject_cast<QQuickItem*>(object) || qobject_cast<QQuickWindow*>(object))
        || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // Qt Quick's own interface, made (and cached) by its factory behind this one.
    asking = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    asking = false;
    return inner ? new ItemAccessible(object, inner) : nullptr;
}

} // namespace

void QuickAccessibility::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(itemFactory);
}

QString QuickAccessibility::withoutMnemonics(const QString& title)
{
    QString read;
    read.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i) == u'&' && i + 1 < title.size())
            ++i;
        read.append(title.at(i));
    }
    return read;
}
