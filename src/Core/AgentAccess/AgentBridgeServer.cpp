#include "Core/AgentAccess/AgentBridgeServer.h"

#include "Platform/Logging.h"
#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Core/Storage/Database.h"
#include "Platform/RegularFile.h"
#include "Platform/UnixSocket.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <chrono>
#include <exception>
#include <thread>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

AgentBridgeServer::AgentBridgeServer(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

AgentBridgeServer::~AgentBridgeServer()
{
    stop();
}

bool AgentBridgeServer::isListening() const
{
    return m_socket && m_socket->isListening();
}

bool AgentBridgeServer::start()
{
    if (isListening())
        return true;
    m_error.clear();
    // The request is handled on the listener's thread: an operation reaches
    // the GUI thread only for what lives there (the category list), so an
    // edit that waits on the database never holds the window. The listener
    // works on its own copy of the dependencies and never calls into a server
    // already gone; a request read after stop() gets "Handler did not run."
    auto handingOver = std::make_shared<std::atomic<bool>>(true);
    const auto deps = std::make_shared<const Dependencies>(m_deps);
    const auto serve = [deps, handingOver](const QByteArray& line) {
        const QJsonObject reply = handingOver->load()
            ? process(*deps, line)
            : failure(QStringLiteral("internal_error"), QStringLiteral("Handler did not run."));
        QByteArray bytes = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        if (bytes.isEmpty())
            bytes = QByteArrayLiteral("{\"ok\":false}");
        return bytes + '\n';
    };
    UnixSocketServer::Options options;
    options.path = m_deps.socketFile;
    options.allowedUid = m_deps.allowedUid;
    options.clientTimeout = std::chrono::milliseconds(m_deps.clientTimeoutMs);
    options.maxRequestBytes = kMaxRequestBytes;
    options.maxClients = kMaxClients;
    options.busyReply = QJsonDocument(busyFailure()).toJson(QJsonDocument::Compact) + '\n';
    auto socket = std::make_unique<UnixSocketServer>(options, serve);
    if (!socket->start()) {
        m_error = socket->errorString();
        qCWarning(lcAgentAccess, "AgentBridge: %s", qPrintable(m_error));
        return false;
    }
    m_socket = std::move(socket);
    m_handingOver = handingOver;
    qCInfo(lcAgentAccess, "AgentBridge: listening at %s", qPrintable(m_deps.socketFile));
    emit listeningChanged();
    return true;
}

void AgentBridgeServer::stop()
{
    stopListening(UnixSocketServer::SocketFile::remove);
}

void AgentBridgeServer::stopForQuit()
{
    stopListening(UnixSocketServer::SocketFile::keep);
}

void AgentBridgeServer::stopListening(UnixSocketServer::SocketFile file)
{
    if (!isListening())
        return;
    m_handingOver->store(false);
    m_stoppedListenerEnded = m_socket->stop(file);
    m_socket.reset();
    emit listeningChanged();
}

bool AgentBridgeServer::waitUntilStopped(QDeadlineTimer deadline, const std::function<void()>& whileWaiting) const
{
    const std::shared_ptr<const std::atomic<bool>> ended = m_stoppedListenerEnded;
    while (ended && !ended->load()) {
        if (deadline.hasExpired())
            return false;
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

QJsonObject AgentBridgeServer::failure(const QString& code, const QString& message)
{
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject AgentBridgeServer::busyFailure()
{
    return failure(QStringLiteral("busy"),
                   QStringLiteral("Ombrix is busy with other connections and did not read this request; nothing was "
                                  "changed. Try again in a moment."));
}

QJsonObject AgentBridgeServer::process(const Dependencies& deps, const QByteArray& line)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    const QJsonObject request = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || !request.value(QStringLiteral("operation")).isString())
        return failure(QStringLiteral("protocol_error"), QStringLiteral("Unreadable request."));
    const QJsonValue version = request.value(QStringLiteral("protocol_version"));
    if (!version.isDouble() || version.toDouble() != 1.0)
        return failure(QStringLiteral("protocol_mismatch"),
                       QStringLiteral("Update Ombrix — the CLI and app disagree on protocol."));
    if (!deps.editsEnabled || !deps.editsEnabled())
        return failure(QStringLiteral("edits_disabled"), QStringLiteral("Editing is off in Ombrix → Settings → MCP / CLI."));
    const QString operation = request.value(QStringLiteral("operation")).toString();
    const QJsonValue given = request.value(QStringLiteral("arguments"));
    const QJsonObject arguments = given.isObject() ? given.toObject() : QJsonObject();
    qCInfo(lcAgentAccess, "AgentBridge: an edit is under way");
    try {
        const QJsonObject data = deps.handle(operation, arguments);
        logWrite(deps.writeLogFile, operation, arguments);
        return {{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
    } catch (const AgentWriteError& error) {
        return failure(error.code, error.message);
    } catch (const DatabaseError& error) {
        // Another program (a database browser, a backup tool) holding the
        // journal's lock past the wait: the write was rolled back.
        if (error.primaryResultCode() == SQLITE_BUSY || error.primaryResultCode() == SQLITE_LOCKED)
            return failure(QStringLiteral("internal_error"),
                           QStringLiteral("Ombrix's journal is locked by another program, so nothing was changed. "
                                          "Try again once that program lets go of it."));
        return failure(QStringLiteral("internal_error"), QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        return failure(QStringLiteral("internal_error"), QString::fromUtf8(error.what()));
    } catch (...) {
        return failure(QStringLiteral("internal_error"), QStringLiteral("The operation failed."));
    }
}

void AgentBridgeServer::logWrite(const QString& logFile, const QString& operation, const QJsonObject& arguments)
{
    const QJsonObject entry{
        {QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("arguments"), arguments}};
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    // Something else in the log's place (a pipe nobody reads) holds up
    // neither the reply nor the bridge.
    const int fd = openRegularFile(logFile, RegularFileAccess::append).fd;
    if (fd < 0)
        return; // the reply does not depend on the log
    [[maybe_unused]] const auto n = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}
