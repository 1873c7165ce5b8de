#pragma once

class QObject;
class QString;

// Where an install step hands the window the objects its QML binds to, by
// the name the QML uses. The objects stay the install step's: they must
// outlive the window.
class ViewContext {
public:
    virtual void setContextObject(const QString& name, QObject* object) = 0;

protected:
    ~ViewContext() = default;
};
