#pragma once

#include <QObject>

#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

// The application's window scene: loads the main window "main" with the
// objects its QML binds to (handed in as context properties by name).
class OmbrixApp : public QObject {
    Q_OBJECT
public:
    explicit OmbrixApp(QObject* parent = nullptr);
    ~OmbrixApp() override;

    void setContextObject(const QString& name, QObject* object);
    // The views' Theme follows the scene's "isDark" and their Motion the
    // desktop's "reduceMotion".
    void followAppearance(QObject* scene, QObject* desktopAppearance);
    // Creates the window (shown) and registers how to open it again.
    bool load();
    QQuickWindow* mainWindow() const { return m_window; }

    // Shows the window, raises it and asks for the focus.
    void showMainWindow();
    void hideApplication();
    // Destroys the window and its engine.
    void unload();

signals:
    // The person closed the main window (it is hidden, the program runs on).
    void mainWindowClosed();

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};
