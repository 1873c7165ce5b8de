#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A Wayland compositor of a test's own: Weston's headless back end (no GPU,
// no screen), with a runtime folder (0700) and a socket of its own, so that
// a program runs on Qt's Wayland platform beside whatever else the machine
// runs. It is ended when this goes.
class WestonCompositor {
public:
    WestonCompositor();
    ~WestonCompositor();
    WestonCompositor(const WestonCompositor&) = delete;
    WestonCompositor& operator=(const WestonCompositor&) = delete;

    // Starts it and waits until it takes clients; false with `error` set when
    // it does not.
    bool start(QString* error);
    // The socket's absolute path, which a client takes as WAYLAND_DISPLAY.
    QString display() const;
    // What a Qt program needs in its environment to run on it: the display,
    // and no input method. The headless back end has no seat, and Qt 6.4's
    // Wayland input method reads the missing seat's keyboard as the first
    // text is laid out (a crash no desktop with a keyboard sees).
    QMap<QString, QString> qtClientVariables() const;

private:
    // Everything it printed so far.
    QByteArray output();

    QTemporaryDir m_runtime;
    QProcess m_weston;
    QByteArray m_output;
};
