#include "Platform/PortalScreenCast.h"

#include "Platform/PortalParentWindow.h"
#include "Platform/SettingsStore.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTimer>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcScreenCast, "ombrix.screencast")

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint kMonitorSource = 1;
constexpr uint kCursorHidden = 1;
constexpr uint kCursorEmbedded = 2;
constexpr uint kPersistUntilRevoked = 2;

// Receives one request's Response signal in the thread that waits for it.
class ResponseWaiter : public QObject {
    Q_OBJECT
public:
    bool answered = false;
    uint code = 2;
    QVariantMap results;
    QEventLoop loop;

public slots:
    void response(uint responseCode, const QVariantMap& responseResults)
    {
        answered = true;
        code = responseCode;
        results = responseResults;
        loop.quit();
    }
};

// An "(ii)" structure, as positions and sizes are given.
std::optional<QPoint> demarshalPair(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    int first = 0, second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return QPoint(first, second);
}

QList<PortalScreenCast::Stream> demarshalStreams(const QVariant& value)
{
    QList<PortalScreenCast::Stream> streams;
    if (!value.canConvert<QDBusArgument>())
        return streams;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        PortalScreenCast::Stream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.nodeId >> properties;
        argument.endStructure();
        if (const auto position = demarshalPair(properties.value(QStringLiteral("position"))))
            stream.position = *position;
        if (const auto size = demarshalPair(properties.value(QStringLiteral("size"))))
            stream.size = QSize(size->x(), size->y());
        streams.append(stream);
    }
    argument.endArray();
    return streams;
}

bool isMissingPortal(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || name == QLatin1String("org.freedesktop.DBus.Error.NoReply") || name.isEmpty();
}

// How long a start waits for the window the dialog opens over when one is
// on its way: shown, but not named yet (on Wayland the compositor's handle
// comes a moment after the window is first drawn) or not yet focused.
constexpr int kParentWindowWaitMs = 10000;

} // namespace

struct PortalScreenCast::Answer {
    enum class Kind { answered, missing, failed, interrupted } kind = Kind::failed;
    uint code = 2;
    QVariantMap results;
    QDBusMessage reply;
};

namespace {
// Request and session objects are named from our bus name and a token: every
// client in the process shares the bus name, so the tokens are counted once
// for the whole process, or a second client would name a session the first
// one left behind.
QString nextToken()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("ombrix%1").arg(++counter);
}
} // namespace

PortalScreenCast::PortalScreenCast(QDBusConnection bus, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_settings(settings)
{
}

PortalScreenCast::~PortalScreenCast() { close(); }

PortalScreenCast::Answer PortalScreenCast::request(const QString& method, const QList<QVariant>& leadingArguments,
                                                   QVariantMap options, int timeoutMs)
{
    // The request's path is known before the call (the portal builds it from
    // our bus name and the token), so the answer cannot come before we listen.
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;

    Answer answer;
    const auto interrupted = [&answer] {
        answer.kind = Answer::Kind::interrupted;
        return answer;
    };
    ResponseWaiter waiter;
    // Known to interrupt() from here on: it ends the waits below.
    {
        QMutexLocker lock(&m_mutex);
        if (m_interrupted)
            return interrupted();
        m_waitingLoop = &waiter.loop;
    }
    const auto forget = qScopeGuard([&] {
        m_bus.disconnect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), &waiter,
                         SLOT(response(uint, QVariantMap)));
        QMutexLocker lock(&m_mutex);
        m_waitingLoop = nullptr;
    });

    m_bus.connect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), &waiter,
                  SLOT(response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    QList<QVariant> arguments = leadingArguments;
    arguments.append(options);
    call.setArguments(arguments);
    // The call's reply is waited for in the loop a quit can end (and that
    // the answer, were it to come first, ends too).
    QDBusPendingCallWatcher replied(m_bus.asyncCall(call, 30000));
    QObject::connect(&replied, &QDBusPendingCallWatcher::finished, &waiter.loop, &QEventLoop::quit);
    while (!replied.isFinished() && !m_interrupted)
        waiter.loop.exec();
    // Its finished signal may still be on its way: it must not end the wait
    // for the answer.
    QObject::disconnect(&replied, nullptr, &waiter.loop, nullptr);
    if (m_interrupted)
        return interrupted();
    answer.reply = replied.reply();
    if (answer.reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcScreenCast, "[ScreenCast] %s failed: %s", qPrintable(method), qPrintable(answer.reply.errorName()));
        answer.kind = isMissingPortal(answer.reply) ? Answer::Kind::missing : Answer::Kind::failed;
        return answer;
    }
    const QString answeredPath = answer.reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (answeredPath != requestPath) {
        // An older portal answers on a path of its own making.
        m_bus.disconnect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), &waiter,
                         SLOT(response(uint, QVariantMap)));
        requestPath = answeredPath;
        m_bus.connect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), &waiter,
                      SLOT(response(uint, QVariantMap)));
    }
    if (!waiter.answered && !m_interrupted) {
        QTimer::singleShot(timeoutMs, &waiter.loop, &QEventLoop::quit);
        waiter.loop.exec();
    }
    if (m_interrupted)
        return interrupted();
    if (!waiter.answered) {
        qCWarning(lcScreenCast, "[ScreenCast] No answer to %s", qPrintable(method));
        answer.kind = Answer::Kind::failed;
        return answer;
    }
    answer.kind = Answer::Kind::answered;
    answer.code = waiter.code;
    answer.results = waiter.results;
    return answer;
}

PortalScreenCast::Result PortalScreenCast::start(int answerTimeoutMs)
{
    const QString token = m_settings.stringValue(restoreTokenKey()).value_or(QString());
    bool sessionMade = false;
    Result result = startOnce(answerTimeoutMs, token, &sessionMade);
    if (result.outcome == Outcome::refused && !token.isEmpty() && sessionMade) {
        // The portal failed the start with the kept token: the person is
        // asked once more. The kept token stays until that answer replaces
        // it, or the person refuses: a desktop that fails again keeps it.
        qCInfo(lcScreenCast, "[ScreenCast] The portal refused the kept restore token; asking again");
        result = startOnce(answerTimeoutMs, QString(), &sessionMade);
    } else if (result.outcome == Outcome::started && result.streams.size() > 1 && !token.isEmpty()) {
        // The kept token brings back a share of several monitors, made
        // before one was asked for: the person picks the one recorded.
        qCInfo(lcScreenCast, "[ScreenCast] The kept restore token shares %d monitors; asking for one",
               int(result.streams.size()));
        ::close(result.pipeWireFd);
        forgetRestoreToken();
        result = startOnce(answerTimeoutMs, QString(), &sessionMade);
    }
    if (result.outcome == Outcome::cancelled) {
        // The person declined: no share is brought back behind their back.
        forgetRestoreToken();
    } else if (result.outcome == Outcome::refused && !token.isEmpty()) {
        qCInfo(lcScreenCast, "[ScreenCast] The desktop did not start the screen cast; the kept restore token stays");
    }
    return result;
}

PortalScreenCast::Result PortalScreenCast::startOnce(int timeoutMs, const QString& restoreToken, bool* sessionMade)
{
    close();
    *sessionMade = false;
    Result result;
    auto fail = [&](const Answer& answer) {
        if (answer.kind == Answer::Kind::interrupted || m_interrupted)
            result.outcome = Outcome::interrupted;
        else if (answer.kind == Answer::Kind::missing)
            result.outcome = Outcome::unavailable;
        else if (answer.kind == Answer::Kind::answered && answer.code == 1)
            result.outcome = Outcome::cancelled;
        else
            result.outcome = Outcome::refused;
        close();
        return result;
    };

    const Answer created = request(QStringLiteral("CreateSession"), {},
                                   {{QStringLiteral("session_handle_token"),
                                     nextToken()}},
                                   timeoutMs);
    if (created.kind != Answer::Kind::answered || created.code != 0)
        return fail(created);
    // A string in the answer, though it names an object.
    const QVariant handleValue = created.results.value(QStringLiteral("session_handle"));
    const QString handle = handleValue.canConvert<QDBusObjectPath>() && handleValue.userType() == qMetaTypeId<QDBusObjectPath>()
        ? handleValue.value<QDBusObjectPath>().path()
        : handleValue.toString();
    if (handle.isEmpty())
        return fail(Answer{});
    *sessionMade = true;
    {
        QMutexLocker lock(&m_mutex);
        m_sessionHandle = handle;
    }
    m_bus.connect(kService, handle, kSessionInterface, QStringLiteral("Closed"), this,
                  SLOT(handleSessionClosed(QVariantMap)));
    const QVariant sessionPath = QVariant::fromValue(QDBusObjectPath(handle));

    // Captures show the pointer: drawn in by the desktop where it offers
    // that, else left out (the recorder cannot draw it on Wayland). A mode
    // the portal does not offer is not asked for.
    const QDBusMessage modes = m_bus.call(QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
        << kInterface << QStringLiteral("AvailableCursorModes"));
    const uint cursorModes = modes.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    // One monitor, the one the person picks: the recorder captures one
    // display, so the dialog offers that choice instead of sharing several
    // of which one would be stored.
    QVariantMap selection{{QStringLiteral("types"), kMonitorSource},
                          {QStringLiteral("multiple"), false},
                          {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
    if (cursorModes & kCursorEmbedded)
        selection.insert(QStringLiteral("cursor_mode"), kCursorEmbedded);
    else if (cursorModes & kCursorHidden)
        selection.insert(QStringLiteral("cursor_mode"), kCursorHidden);
    if (!restoreToken.isEmpty())
        selection.insert(QStringLiteral("restore_token"), restoreToken);
    const Answer selected = request(QStringLiteral("SelectSources"), {sessionPath}, selection, timeoutMs);
    if (selected.kind != Answer::Kind::answered || selected.code != 0)
        return fail(selected);

    // Over the application's window where the person has it in front of
    // them, or it is about to show: the dialog opened beside it would be
    // hidden behind it. Else on its own, in front.
    const QString parentWindow = PortalParentWindow::shared().handle(QDeadlineTimer(kParentWindowWaitMs),
                                                                     [this] { return isInterrupted(); });
    if (parentWindow.isEmpty())
        qCInfo(lcScreenCast, "[ScreenCast] The desktop's dialog opens on its own: no window of Ombrix's is in front");
    else
        qCInfo(lcScreenCast, "[ScreenCast] The desktop's dialog opens over Ombrix's window");
    const Answer started = request(QStringLiteral("Start"), {sessionPath, parentWindow}, {}, timeoutMs);
    if (started.kind != Answer::Kind::answered || started.code != 0)
        return fail(started);
    result.streams = demarshalStreams(started.results.value(QStringLiteral("streams")));
    if (result.streams.isEmpty())
        return fail(Answer{});
    const QString newToken = started.results.value(QStringLiteral("restore_token")).toString();
    if (!newToken.isEmpty())
        m_settings.setString(restoreTokenKey(), newToken);

    QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenPipeWireRemote"));
    open << sessionPath << QVariantMap();
    const QDBusMessage remote = m_bus.call(open, QDBus::Block, 30000);
    const auto descriptor = remote.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (remote.type() != QDBusMessage::ReplyMessage || !descriptor.isValid())
        return fail(Answer{});
    result.pipeWireFd = ::dup(descriptor.fileDescriptor());
    if (result.pipeWireFd < 0)
        return fail(Answer{});
    result.outcome = Outcome::started;
    result.sessionHandle = handle;
    return result;
}

void PortalScreenCast::close()
{
    QString handle;
    {
        QMutexLocker lock(&m_mutex);
        handle.swap(m_sessionHandle);
    }
    if (handle.isEmpty())
        return;
    m_bus.disconnect(kService, handle, kSessionInterface, QStringLiteral("Closed"), this,
                     SLOT(handleSessionClosed(QVariantMap)));
    m_bus.call(QDBusMessage::createMethodCall(kService, handle, kSessionInterface, QStringLiteral("Close")),
               QDBus::NoBlock);
}

void PortalScreenCast::interrupt()
{
    bool waiting = false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_interrupted.exchange(true))
            return;
        waiting = m_waitingLoop != nullptr;
        if (waiting) {
            // The portal is not told: it ends the request, its dialog and the
            // session as the process leaves the bus, a moment later. Closing
            // them while the dialog shows ends GNOME 43's dialog service
            // (xdg-desktop-portal-gnome crashed at each such close over a
            // Wayland window, never when the client left).
            m_sessionHandle.clear();
            // Posted to the waiting thread while the waiter exists: it goes
            // with the waiter otherwise.
            QMetaObject::invokeMethod(m_waitingLoop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }
    PortalParentWindow::shared().wake();
    if (waiting)
        qCInfo(lcScreenCast, "[ScreenCast] Quitting while the desktop asks: its dialog goes as Ombrix ends");
}

void PortalScreenCast::forgetRestoreToken() { m_settings.remove(restoreTokenKey()); }

void PortalScreenCast::handleSessionClosed(const QVariantMap&)
{
    {
        QMutexLocker lock(&m_mutex);
        m_sessionHandle.clear();
    }
    qCInfo(lcScreenCast, "[ScreenCast] The desktop ended the screen cast");
    emit sessionClosed();
}

#include "PortalScreenCast.moc"
