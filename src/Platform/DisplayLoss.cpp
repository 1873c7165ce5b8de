#include "Platform/DisplayLoss.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

namespace DisplayLoss {

namespace {

// Never destroyed: reached from any thread, even while the process exits.
struct State {
    std::mutex mutex;
    std::function<void()> endRun;
    QtMessageHandler previousMessageHandler = nullptr;
    std::atomic<bool> ending{false};
};

State& state()
{
    static State* shared = new State;
    return *shared;
}

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// On the GUI thread; once.
void endRun()
{
    State& s = state();
    std::function<void()> end;
    {
        std::lock_guard lock(s.mutex);
        end = s.endRun;
    }
    if (!end || s.ending.exchange(true))
        return;
    end();
}

// Qt's X11 platform, on finding its connection broken as it reads the
// display's events on the GUI thread, says so in these words and then calls
// exit(1) itself: the run ends here first, in order.
void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const QtMessageHandler previous = state().previousMessageHandler)
        previous(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke (")) && onGuiThread())
        endRun();
}

} // namespace

void setHandler(std::function<void()> end)
{
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.endRun = std::move(end);
    }
    static std::once_flag watching;
    std::call_once(watching, [&s] { s.previousMessageHandler = qInstallMessageHandler(watchMessages); });
}

void report()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || state().ending.load())
        return;
    QMetaObject::invokeMethod(app, [] { endRun(); }, Qt::QueuedConnection);
}

} // namespace DisplayLoss
