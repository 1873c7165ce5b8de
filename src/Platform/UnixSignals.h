#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the session ends, a service manager stops
// the program, Ctrl+C, the terminal it was started from closes) into one quit
// request delivered on the main thread, so that each goes through the
// ordinary shutdown path. From the moment they are caught until the process
// ends, none of them ends it at once: each marks the quit as asked for
// (ApplicationQuit::request(), which starts the quit's deadline), and one
// that comes while the quit is under way joins the quit already asked for.
// A hang-up or an interrupt that was ignored when the program started (nohup;
// `ombrix &` from a script, whose shell ignores SIGINT for it) stays ignored.
// They are taken by one thread of their own, never by a thread that may be
// waiting (for the disk, say) when one comes: the quit counts as asked for
// the moment the signal comes, whatever the other threads are doing. Every
// thread started after they are caught blocks them; no program started from
// this process inherits that (ChildProcessStart).
class UnixSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on, before any application object or
    // event loop exists (and before any other thread starts: one started
    // earlier may take them too): a request that comes before an object of
    // this class is there waits for it. Later calls do nothing. A signal
    // raised by a thread to itself is not taken: send it to the process.
    static void catchQuitSignals();

    // Catches the signals unless they are already, and delivers the requests.
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

    // Whether one of the signals has come since they were caught, also while
    // no event loop has run yet to deliver it.
    bool quitRequested() const;

signals:
    // The first request, also one that came before this object, delivered by
    // the next event loop that runs (a dialog's own loop too); later ones are
    // not repeated.
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
    bool m_delivered = false;
};
