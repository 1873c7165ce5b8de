#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Tells screen readers when the value of a value control of ours changes (a
// spin box or slider made of plain items, whose `value` property Qt's
// accessibility reads), as Qt Quick's own value controls do: a reader then
// says the new number as the person moves it. Put it inside the control:
//
//   AccessibleValue { value: wheel.value }
class AccessibleValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit AccessibleValue(QObject* parent = nullptr);

    // The control; its parent item when not set.
    QQuickItem* item() const;
    void setItem(QQuickItem* item);
    QVariant value() const { return m_value; }
    void setValue(const QVariant& value);

signals:
    void itemChanged();
    void valueChanged();

private:
    QPointer<QQuickItem> m_item;
    QVariant m_value;
};
