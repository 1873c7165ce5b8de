#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the session ends, a service manager stops
// the program, Ctrl+C, the terminal it was started from closes) into one quit
// request delivered on the main thread, so that each goes through the
// ordinary shutdown path. From construction until the process ends none of
// them ends the process at once: a request that comes while the quit is
// under way, or once this object is gone, joins the quit already asked for.
// A hang-up that was ignored when the program started (nohup) stays ignored.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

    // Whether one of the signals has come since construction, also while no
    // event loop has run yet to deliver it.
    bool quitRequested() const;

signals:
    // The first request, delivered by the next event loop that runs (a
    // dialog's own loop too); later ones are not repeated.
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_delivered = false;
};
