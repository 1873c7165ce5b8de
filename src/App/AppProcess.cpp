#include "App/AppProcess.h"

#include "App/AppDeepLinkRouter.h"
#include "Platform/AppPaths.h"
#include "Platform/BusDelivery.h"
#include "Platform/ChildProcessStart.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/CrashReporterHelper.h"
#include "Platform/DisplayLoss.h"
#include "Platform/FreedMemory.h"
#include "Platform/GraphicsBackend.h"
#include "Platform/KeyboardStateFollowing.h"
#include "Platform/Logging.h"
#include "Platform/QmlDiskCache.h"
#include "Platform/SingleInstance.h"
#include "Platform/StreamingThreads.h"
#include "Platform/VideoCodec.h"
#include "System/AppBuild.h"
#include "System/CrashRunMarker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace AppProcess {

void prepare()
{
    // What the process changes of its signals from here on (SIGPIPE below,
    // the termination signals' thread) is its own: the programs it starts
    // begin as it began.
    ChildProcessStart::startEveryProgramAsThisOneStarted();
    Logging::installMessageHandler();
    limitAllocatorPools();
    AppPaths::restrictFileCreationMask();
    std::signal(SIGPIPE, SIG_IGN);
    // Nor does a session bus that goes away (the session ends) end it: when a
    // signal is connected just as the bus has gone, Qt 6.4's D-Bus thread hands
    // libdbus a pending call that is not there, which libdbus's argument check
    // answers with abort(). With its checks not fatal it says so and returns,
    // and the call fails as every call on a gone bus does.
    if (!qEnvironmentVariableIsSet("DBUS_FATAL_WARNINGS"))
        qputenv("DBUS_FATAL_WARNINGS", "0");
}

QStringList arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

namespace {

// The instance this process holds, from claim() until main() returns.
SingleInstance* g_instance = nullptr;

} // namespace

std::optional<int> claim(SingleInstance& instance, const QStringList& arguments)
{
    instance.keepUntilFollowed(AppDeepLinkRouter::linksWorthKeeping);
    switch (instance.claim(arguments)) {
    case SingleInstance::Role::Forwarded: return 0;
    case SingleInstance::Role::ForwardedNotKept:
        qCWarning(lcApp, "ombrix: the running instance took the links, but %s", qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Role::Failed:
        qCWarning(lcApp, "ombrix: cannot reach the running instance: %s", qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Role::Unusable:
        qCWarning(lcApp, "ombrix: cannot start: %s", qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Role::Primary: break;
    }
    g_instance = &instance;
    return std::nullopt;
}

namespace {

void sayWhatIsMissing(const QString& missing)
{
    qCCritical(lcApp).noquote() << QStringLiteral("Ombrix needs a graphical session: ") + missing;
}

// The way out's waits (see endRun()): whether all the work ended within them.
bool endWork()
{
    // The background work is told to stop before anything is cut short (again
    // here, for a quit that did not go through the delegate): a batch whose
    // request the quit ends must find its run cancelled, or it would take
    // that for a failure. The quit's deadline runs from then at the latest.
    ApplicationQuit::cancelWork();
    // The session's end is sent while requests still go.
    CrashReporterHelper::endRun(std::chrono::seconds(5));
    // From here nothing is waited for without a bound: what still waits on a
    // request, the Secret Service or a child process gives up now, and
    // whatever the rest of the way out still waits for (a worker's job, a
    // destructor) ends with the process at the quit's deadline.
    ApplicationQuit::begin();
    // No thread of ours may run once main() has returned: the statics it
    // uses are being destroyed then. A chat answer still streaming is
    // cancelled; then the process waits for the background work, and for the
    // jobs of the global pool, within one bound.
    StreamingThreads::cancelAndJoinAll();
    const QDeadlineTimer deadline(workDeadline);
    bool ended = ApplicationQuit::waitForWork(deadline);
    if (!QThreadPool::globalInstance()->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())))) {
        qCWarning(lcApp, "[Quit] Still running at the quit's deadline: jobs of the global pool");
        ended = false;
    }
    return ended;
}

// Ends the process at once, its orderly steps taken. The instance is given up
// first, as when main() returns, unless work that may still write to the
// journal runs on: its lock then stays until the process has gone.
[[noreturn]] void endProcessAfter(bool workEnded, int status)
{
    if (workEnded && g_instance)
        g_instance->release();
    ApplicationQuit::endProcess(status);
}

} // namespace

std::optional<int> requireDisplay(const QStringList& arguments)
{
    const std::optional<QString> missing = DisplayLoss::missingDisplay(arguments);
    if (!missing)
        return std::nullopt;
    sayWhatIsMissing(*missing);
    // Not run: its links are not left for a later launch to follow.
    if (g_instance)
        g_instance->forgetOwnArguments();
    return kDisplayLostStatus;
}

void beginRun(CrashRunMarker& runMarker, const AppBuild& build)
{
    const bool previousRunCrashed = runMarker.begin();
    // From here on the run is bounded from the moment its quit is asked for
    // (a termination signal, Quit, the session's end): whatever the way out
    // still waits for then, the process ends `quitDeadline` later, as a quit
    // asked for ends. The run ended in order only when the quit's orderly
    // steps were done by then; otherwise its marker stays.
    ApplicationQuit::prepareDeadline(
        quitDeadline, 0,
        [marker = runMarker.markerFile()] {
            if (ApplicationQuit::orderlyStepsFinished())
                QFile::remove(marker);
        },
        kQuitCutShortStatus);
    runMarker.installFatalSignalHandlers(build.version);
    if (previousRunCrashed)
        qCInfo(lcTelemetry, "[CrashReporter] The previous run ended without an orderly shutdown");
    const QString& crashEndpoint = build.crashReportEndpoint;
    CrashReporterHelper::configure(
        {crashEndpoint, build.crashReportEnvironment, build.version + u'+' + build.buildNumber,
         crashEndpoint.isEmpty() ? std::shared_ptr<CrashReporterClient>() : std::make_shared<HttpCrashReporterClient>(),
         [previousRunCrashed] { return previousRunCrashed; }, runMarker.reportsFolder(), runMarker.sessionId(),
         runMarker.previousSessionId(), runMarker.previousSessionStarted()});
}

int endBeforeTheStart(CrashRunMarker& runMarker)
{
    runMarker.end();
    if (g_instance && !g_instance->ownArgumentsKept()) {
        qCWarning(lcApp, "[Quit] Asked for as Ombrix starts: the links of this launch were neither followed nor kept");
        return kQuitCutShortStatus;
    }
    return 0;
}

void endProcess(int status)
{
    endProcessAfter(true, status);
}

void connecting(CrashRunMarker& runMarker, const QStringList& arguments)
{
    DisplayLoss::connecting(arguments, [&runMarker](const QString& missing) {
        sayWhatIsMissing(missing);
        runMarker.abandon();
        endProcess(kDisplayLostStatus);
    });
    // Qt's connection code may crash when the display goes as it connects.
    runMarker.treatFatalSignalsAsDisplayLossWhile(
        DisplayLoss::goneWhileConnecting,
        QByteArrayLiteral("Ombrix needs a graphical session: the display went away as Ombrix connected to it"),
        kDisplayLostStatus, g_instance ? g_instance->lockFiles() : QStringList());
}

void connected(CrashRunMarker& runMarker)
{
    // A session bus that ends during the start (the session ends as Ombrix
    // starts) fails the start's calls on it, instead of holding them, and
    // with them the start and its quit, for ever.
    BusDelivery::beginNow();
    // No window has opened yet, and the delegate has not launched: the
    // previous run, when it crashed, has not been reported. In place before
    // Qt's connection is watched, for a thread of Qt's that finds it broken
    // at once.
    DisplayLoss::setHandler([&runMarker] {
        qCWarning(lcApp, "[Quit] The display has gone: ending the start");
        ApplicationQuit::setDeadlineStatus(kDisplayLostStatus);
        ApplicationQuit::request();
        const bool ended = endWork();
        runMarker.abandon();
        endProcessAfter(ended, kDisplayLostStatus);
    });
    DisplayLoss::connected();
}

void endRun(CrashRunMarker& runMarker, int status)
{
    const bool ended = endWork();
    runMarker.end();
    // Work still running (stuck in what nothing can cut short) must not
    // outlive the objects it uses: the process ends here, its orderly steps
    // done. So it does when what runs could not be waited for at all.
    if (!ended || ApplicationQuit::mustEndProcess())
        endProcessAfter(ended, status);
}

void chooseBackends()
{
    // Timelapses play through Qt Multimedia's FFmpeg back end.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Two decoding threads play a movie or a timelapse in time; one per
    // processor only multiplies the pictures each keeps.
    limitAutomaticDecodingThreads(2);
    // File dialogs are the desktop's: Qt's portal theme (over the desktop's own
    // theme) asks the file chooser portal where the session has one, and
    // falls back to the desktop's dialog otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    // The windows draw with Qt Quick's software renderer: no view needs
    // OpenGL, and a tray application that runs all day should not carry the
    // GL driver's memory for them.
    GraphicsBackend::chooseForApplication();
    // Web pages (the Flow page, the Agents dashboard, Support) are drawn by Qt
    // WebEngine, which needs contexts shared from before the application
    // object exists. The program does not link it: its QML module loads it
    // with the first page that shows one, so that a program recording with
    // its window closed does not carry its 17 MB of libraries.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Their content reaches screen readers as the rest of the window does:
    // on Linux Qt WebEngine keeps Chromium's accessibility off unless asked.
    // Chromium builds its tree only while an assistive technology is
    // listening, so nothing is spent without one.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

void describeApplication(const AppBuild& build)
{
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    // The views compile into a cache folder of this build's own; what other
    // builds left is removed in the background.
    QmlDiskCache::useFolderOfThisBuild();
    QThreadPool::globalInstance()->start([] { QmlDiskCache::removeOtherBuilds(); });
    QApplication::setApplicationVersion(build.version);
    QGuiApplication::setDesktopFileName(QStringLiteral("ombrix"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Mostly in the tray: the keys a person types in other programs are no
    // concern of it.
    KeyboardStateFollowing::followFocus(*qApp);
}

} // namespace AppProcess
