#include "Core/AgentAccess/AgentBridgeServer.h"

#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Platform/UnixSocket.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <exception>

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
    // The request goes to the GUI thread and the listener's thread waits for
    // it there; a server stopped or gone meanwhile leaves the "did not run"
    // reply in place. The hand-off goes through a context object of the GUI
    // thread that the listener keeps alive, so it never calls into a server
    // already gone.
    auto handingOver = std::make_shared<std::atomic<bool>>(true);
    QPointer<AgentBridgeServer> self(this);
    const std::shared_ptr<QObject> guiContext(new QObject, [](QObject* context) { context->deleteLater(); });
    const auto serve = [self, guiContext, handingOver](const QByteArray& line) {
        QJsonObject reply = failure(QStringLiteral("internal_error"), QStringLiteral("Handler did not run."));
        if (handingOver->load()) {
            QMetaObject::invokeMethod(
                guiContext.get(),
                [&] {
                    if (self && handingOver->load())
                        reply = self->process(line);
                },
                Qt::BlockingQueuedConnection);
        }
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
    auto socket = std::make_unique<UnixSocketServer>(options, serve);
    if (!socket->start()) {
        m_error = socket->errorString();
        qWarning("⚠️ AgentBridge: %s", qPrintable(m_error));
        return false;
    }
    m_socket = std::move(socket);
    m_handingOver = handingOver;
    qInfo("ℹ️ AgentBridge: listening at %s", qPrintable(m_deps.socketFile));
    emit listeningChanged();
    return true;
}

void AgentBridgeServer::stop()
{
    if (!isListening())
        return;
    m_handingOver->store(false);
    m_socket.reset();
    emit listeningChanged();
}

QJsonObject AgentBridgeServer::failure(const QString& code, const QString& message)
{
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject AgentBridgeServer::process(const QByteArray& line)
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
    if (!m_deps.editsEnabled || !m_deps.editsEnabled())
        return failure(QStringLiteral("edits_disabled"), QStringLiteral("Editing is off in Ombrix → Settings → MCP / CLI."));
    const QString operation = request.value(QStringLiteral("operation")).toString();
    const QJsonValue given = request.value(QStringLiteral("arguments"));
    const QJsonObject arguments = given.isObject() ? given.toObject() : QJsonObject();
    try {
        const QJsonObject data = m_deps.handle(operation, arguments);
        logWrite(operation, arguments);
        return {{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
    } catch (const AgentWriteError& error) {
        return failure(error.code, error.message);
    } catch (const std::exception& error) {
        return failure(QStringLiteral("internal_error"), QString::fromUtf8(error.what()));
    } catch (...) {
        return failure(QStringLiteral("internal_error"), QStringLiteral("The operation failed."));
    }
}

void AgentBridgeServer::logWrite(const QString& operation, const QJsonObject& arguments)
{
    const QJsonObject entry{
        {QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("arguments"), arguments}};
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray path = QFile::encodeName(m_deps.writeLogFile);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // the reply does not depend on the log
    [[maybe_unused]] const auto n = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}
