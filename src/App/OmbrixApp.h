#pragma once

#include "Views/Components/ViewContext.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;

// The application's window scene: loads the main window "main" with the
// objects its QML binds to (handed in as context properties by name).
class OmbrixApp : public QObject, public ViewContext {
    Q_OBJECT
public:
    explicit OmbrixApp(QObject* parent = nullptr);
    ~OmbrixApp() override;

    void setContextObject(const QString& name, QObject* object) override;
    // The views' Theme follows the scene's "isDark" and their Motion the
    // desktop's "reduceMotion".
    void followAppearance(QObject* scene, QObject* desktopAppearance);
    // Creates the window (shown, unless the quit was asked for meanwhile) and
    // registers how to open it again.
    bool load();
    // The window while it is open (or just closed); null once closing gave it up.
    QQuickWindow* mainWindow() const;

    // Shows the window, raises it and asks for the focus; a window given up
    // on close is built again first. Once the quit is asked for, nothing.
    void showMainWindow();
    void hideApplication();
    // How long the window stays closed before it is given up (30 s: a
    // window closed and opened again at once comes back as it was).
    void setReleaseDelayAfterClose(std::chrono::milliseconds delay) { m_releaseTimer.setInterval(delay); }
    // Destroys the window and its engine.
    void unload();

signals:
    // The person closed the main window (it is hidden, the program runs on).
    void mainWindowClosed();

private:
    QQuickWindow* createWindow();
    // A hidden window is destroyed with its items and everything they drew
    // (the software renderer keeps all of it while a window is only hidden).
    void releaseHiddenWindow();
    // Deletes the window without telling the accessibility bridge of each
    // item that goes with it (see the definition).
    void deleteWindow();

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    QPointer<QQuickWindow> m_window;
    QTimer m_releaseTimer;
};
