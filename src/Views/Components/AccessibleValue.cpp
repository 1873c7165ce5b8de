#include "Views/Components/AccessibleValue.h"

#include <QAccessible>

AccessibleValue::AccessibleValue(QObject* parent) : QObject(parent) {}

QQuickItem* AccessibleValue::item() const
{
    return m_item ? m_item.data() : qobject_cast<QQuickItem*>(parent());
}

void AccessibleValue::setItem(QQuickItem* item)
{
    if (m_item == item)
        return;
    m_item = item;
    emit itemChanged();
}

void AccessibleValue::setValue(const QVariant& value)
{
    if (m_value == value)
        return;
    const bool first = !m_value.isValid();
    m_value = value;
    emit valueChanged();
    QQuickItem* control = item();
    // The first value is the one the control shows from the start: nothing changed.
    if (first || !control)
        return;
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}
