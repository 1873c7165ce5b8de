#pragma once

#include <QJSEngine>

class QQmlEngine;

// A view singleton's instance for an engine (its QML_SINGLETON `create`): the
// one process-wide instance, shared by every engine (the window's, the tray
// menu's, a test's) and kept by C++, so no engine deletes it with itself.
template <typename T> T* sharedQmlSingleton(T& instance)
{
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}
