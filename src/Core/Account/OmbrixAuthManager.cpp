#include "Core/Account/OmbrixAuthManager.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/AI/Hosted/OmbrixBackendTypes.h"
#include "Utilities/SecretScrubber.h"
#include "Core/Account/OmbrixSessionToken.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/HttpClient.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QSysInfo>
#include <QThreadPool>

namespace {

const QString emailKey = QStringLiteral("ombrixAccountEmail");
const QString aliasedUserKey = QStringLiteral("ombrixAnalyticsAliasedUserId");
const QString startPath = QStringLiteral("/v1/auth/code/start");
const QString verifyPath = QStringLiteral("/v1/auth/code/verify");
const QString mePath = QStringLiteral("/v1/me");
const QString logoutPath = QStringLiteral("/v1/auth/logout");

// The pretty name the person gave the computer, else its host name.
QString computerName()
{
    QFile info(QStringLiteral("/etc/machine-info"));
    if (info.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (!line.startsWith("PRETTY_HOSTNAME="))
                continue;
            QString name = QString::fromUtf8(line.mid(16)).trimmed();
            if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\''))))
                name = name.mid(1, name.size() - 2);
            if (!name.trimmed().isEmpty())
                return name.trimmed();
        }
    }
    return QSysInfo::machineHostName();
}

} // namespace

OmbrixAuthEnvironment OmbrixAuthEnvironment::standard()
{
    return {&SettingsStore::standard(),
            &SecretStore::shared(),
            &HttpClient::shared(),
            [] { return OmbrixBackendConfiguration::endpoint(SettingsStore::standard()); },
            computerName,
            [](const QString& userId) { AnalyticsService::shared().alias(userId); },
            [] { return QDateTime::currentDateTime(); }};
}

OmbrixAuthManager::OmbrixAuthManager(OmbrixAuthEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_statusText(tr("Signed out")),
      m_worker(std::make_unique<QThreadPool>())
{
    m_worker->setObjectName(QStringLiteral("com.kelvane.ombrix.auth"));
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(-1);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationBecameActive();
        });
    }
}

OmbrixAuthManager::~OmbrixAuthManager()
{
    m_worker->waitForDone();
}

OmbrixAuthManager& OmbrixAuthManager::shared()
{
    static OmbrixAuthManager* manager = [] {
        auto* created = new OmbrixAuthManager(OmbrixAuthEnvironment::standard());
        // Work not started yet is dropped at quit; a request in flight ends
        // once the quit has begun (its answer is then not applied).
        ApplicationQuit::addPool(QStringLiteral("the account's requests"), *created->m_worker,
                                 ApplicationQuit::QueuedJobs::drop);
        return created;
    }();
    return *manager;
}

std::optional<QString> OmbrixAuthManager::storedSessionToken()
{
    return OmbrixSessionToken::read(SecretStore::shared());
}

void OmbrixAuthManager::waitForWorker()
{
    m_worker->waitForDone();
}

QString OmbrixAuthManager::displayIdentity() const
{
    return signedInEmail().value_or(tr("Not signed in"));
}

std::optional<QString> OmbrixAuthManager::signedInEmail() const
{
    if (m_user)
        return m_user->email;
    const QString stored = m_env.settings->stringValue(emailKey).value_or(QString());
    return stored.isEmpty() ? std::nullopt : std::optional(stored);
}

// MARK: Worker plumbing

template <typename T>
void OmbrixAuthManager::onWorker(std::function<T()> work, std::function<void(T)> then)
{
    m_worker->start([this, work = std::move(work), then = std::move(then)] {
        T value = work();
        QMetaObject::invokeMethod(this, [then, value] { then(value); }, Qt::QueuedConnection);
    });
}

void OmbrixAuthManager::perform(Work work, std::optional<AuthFailure> onAuthFailure,
                                std::function<void(const std::optional<OmbrixAuthError>&)> done)
{
    if (m_isBusy) {
        if (done)
            done(OmbrixAuthError::busyError());
        return;
    }
    m_isBusy = true;
    m_errorText.reset();
    emit changed();
    SecretStore* secrets = m_env.secrets;
    m_worker->start([this, work = std::move(work), onAuthFailure, done = std::move(done), secrets] {
        Apply apply;
        std::optional<OmbrixAuthError> error;
        try {
            apply = work();
        } catch (const OmbrixAuthError& thrown) {
            error = thrown;
        }
        if (error && error->kind == OmbrixAuthError::Kind::unauthorized && onAuthFailure)
            OmbrixSessionToken::remove(*secrets);
        QMetaObject::invokeMethod(
            this, [this, apply, error, onAuthFailure, done] { finish(apply, error, onAuthFailure, done); },
            Qt::QueuedConnection);
    });
}

void OmbrixAuthManager::finish(const Apply& apply, const std::optional<OmbrixAuthError>& error,
                               const std::optional<AuthFailure>& onAuthFailure,
                               const std::function<void(const std::optional<OmbrixAuthError>&)>& done)
{
    if (!error) {
        if (apply)
            apply();
    } else if (error->kind == OmbrixAuthError::Kind::unauthorized) {
        if (onAuthFailure) {
            m_hasStoredToken = false;
            resetSignedOutState(onAuthFailure->status);
        } else {
            m_errorText = error->description();
        }
    } else {
        m_errorText = error->description();
        if (m_statusText.isEmpty())
            m_statusText = tr("Something went wrong.");
    }
    m_isBusy = false;
    emit changed();
    if (done)
        done(error);
}

bool OmbrixAuthManager::isServiceAvailable() const
{
    const std::optional<QString> base = m_env.endpoint ? m_env.endpoint() : std::nullopt;
    return base && OmbrixBackendConfiguration::requestURL(*base, QStringLiteral("/v1/me")).has_value();
}

HttpRequest OmbrixAuthManager::makeRequest(const QString& path, const QByteArray& method) const
{
    const std::optional<QString> base = m_env.endpoint ? m_env.endpoint() : std::nullopt;
    const std::optional<QUrl> url = base ? OmbrixBackendConfiguration::requestURL(*base, path) : std::nullopt;
    if (!url)
        throw OmbrixAuthError::withMessage(tr("Invalid Ombrix backend URL."));
    HttpRequest request;
    request.method = method;
    request.url = *url;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.timeoutSeconds = 20;
    request.deadlineSeconds = 20;
    return request;
}

QJsonValue OmbrixAuthManager::send(const HttpRequest& request) const
{
    const HttpResponse response = m_env.http->send(request);
    const std::optional<QString> path = request.url.isEmpty() ? std::nullopt : std::optional(request.url.path());
    if (!response.isCompleted()) {
        const ProviderError transport = geminiTransportError(response);
        throw OmbrixAuthError::transportError(transport.localizedDescription, transport.code == -1001);
    }
    if (response.status >= 200 && response.status <= 299) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw OmbrixAuthError::decodingError(
                tr("The server’s reply isn’t valid JSON."));
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    if (response.status == 401 || response.status == 403)
        throw OmbrixAuthError::unauthorizedError();
    const QJsonValue detail = QJsonDocument::fromJson(response.body).object().value(QLatin1String("detail"));
    // A detail of blanks only says nothing.
    if (detail.isString() && !detail.toString().trimmed().isEmpty())
        throw OmbrixAuthError::backend(response.status, SecretScrubber::scrub(detail.toString()), path);
    throw OmbrixAuthError::backend(response.status, std::nullopt, path);
}

// A reply record, or the decoding error.
template <typename Record>
static Record decoded(const QJsonValue& json)
{
    std::optional<Record> record = Record::fromJson(json);
    if (!record)
        throw OmbrixAuthError::decodingError(
            QCoreApplication::translate("OmbrixAuthManager", "The server’s reply is missing a field it must have."));
    return *record;
}

// MARK: State changes

void OmbrixAuthManager::resetSignedOutState(const QString& status)
{
    m_user.reset();
    m_pendingEmail.reset();
    m_codeExpiresAt.reset();
    m_statusText = status;
    emit changed();
}

void OmbrixAuthManager::linkAnalyticsIdentity(const OmbrixAuthUser& user)
{
    if (m_env.settings->stringValue(aliasedUserKey) == std::optional<QString>(user.id))
        return;
    if (m_env.alias)
        m_env.alias(user.id);
    m_env.settings->setString(aliasedUserKey, user.id);
}

void OmbrixAuthManager::completed(const Completion& done, const std::optional<OmbrixAuthError>& error,
                                  const QString& endpoint)
{
    if (done)
        done(error ? OmbrixAuthActionResult::failure(*error, endpoint) : OmbrixAuthActionResult::success(endpoint));
}

// MARK: Actions

void OmbrixAuthManager::loadStoredSessionIfNeeded()
{
    if (m_hasLoadedStoredSession)
        return;
    m_hasLoadedStoredSession = true;
    emit changed();
    SecretStore* secrets = m_env.secrets;
    onWorker<bool>([secrets] { return OmbrixSessionToken::read(*secrets).has_value(); }, [this](bool hasToken) {
        m_hasStoredToken = hasToken;
        if (!hasToken) {
            resetSignedOutState(tr("Signed out"));
            return;
        }
        m_isRestoringStoredSession = true;
        emit changed();
        refreshAccount([this] {
            m_isRestoringStoredSession = false;
            emit changed();
        });
    });
}

void OmbrixAuthManager::refreshAccount(std::function<void()> done)
{
    m_hasLoadedStoredSession = true;
    emit changed();
    SecretStore* secrets = m_env.secrets;
    onWorker<std::optional<QString>>([secrets] { return OmbrixSessionToken::read(*secrets); },
                                     [this, done](std::optional<QString> token) {
        m_hasStoredToken = token.has_value();
        if (!token) {
            resetSignedOutState(tr("Signed out"));
            if (done)
                done();
            return;
        }
        emit changed();
        perform(
            [this, token = *token]() -> Apply {
                SecretScrubber::registerSecret(token);
                HttpRequest request = makeRequest(mePath, "GET");
                request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
                const MeResponse me = decoded<MeResponse>(send(request));
                return [this, me] {
                    m_user = me.user;
                    linkAnalyticsIdentity(me.user);
                    m_statusText = tr("Signed in.");
                    m_errorText.reset();
                    m_env.settings->setString(emailKey, me.user.email);
                };
            },
            AuthFailure{tr("Session expired. Sign in again.")},
            [done](const std::optional<OmbrixAuthError>&) {
                if (done)
                    done();
            });
    });
}

void OmbrixAuthManager::sendCode(const QString& email, Completion done)
{
    const QString address = OmbrixAuthRules::normalizedEmail(email);
    if (!OmbrixAuthRules::isLikelyEmail(address)) {
        m_errorText = tr("Enter a valid email address.");
        emit changed();
        if (done)
            done(OmbrixAuthActionResult::localFailure(QStringLiteral("invalid_email"), startPath));
        return;
    }
    perform(
        [this, address]() -> Apply {
            HttpRequest request = makeRequest(startPath, "POST");
            request.body = QJsonDocument(QJsonObject{{QStringLiteral("email"), address}}).toJson(QJsonDocument::Compact);
            const AuthStartResponse reply = decoded<AuthStartResponse>(send(request));
            return [this, address, reply] {
                m_pendingEmail = address;
                m_codeExpiresAt = (m_env.now ? m_env.now() : QDateTime::currentDateTime()).addSecs(reply.expiresInSeconds);
                m_statusText = tr("Code sent to %1.").arg(address);
                m_errorText.reset();
            };
        },
        std::nullopt, [this, done](const std::optional<OmbrixAuthError>& error) { completed(done, error, startPath); });
}

void OmbrixAuthManager::resendCode(std::function<void()> done)
{
    if (!m_pendingEmail) {
        if (done)
            done();
        return;
    }
    sendCode(*m_pendingEmail, [done](const OmbrixAuthActionResult&) {
        if (done)
            done();
    });
}

void OmbrixAuthManager::useDifferentEmail()
{
    m_pendingEmail.reset();
    m_codeExpiresAt.reset();
    m_errorText.reset();
    m_statusText = tr("Signed out");
    emit changed();
}

void OmbrixAuthManager::verifyCode(const QString& code, const std::optional<QString>& email, Completion done)
{
    const auto refuse = [this, &done](const char* message, const char* type) {
        m_errorText = tr(message);
        emit changed();
        if (done)
            done(OmbrixAuthActionResult::localFailure(QString::fromLatin1(type), verifyPath));
    };
    const QString digits = OmbrixAuthRules::numericCharacters(code);
    if (digits.toUcs4().size() != 6)
        return refuse("Enter the 6 digit code.", "invalid_code");
    const std::optional<QString> address = email ? std::optional(OmbrixAuthRules::normalizedEmail(*email)) : m_pendingEmail;
    if (!address)
        return refuse("Start with your email first.", "missing_email");
    if (!OmbrixAuthRules::isLikelyEmail(*address))
        return refuse("Enter a valid email address.", "invalid_email");

    perform(
        [this, address = *address, digits]() -> Apply {
            const QString deviceName = m_env.deviceName ? m_env.deviceName() : QSysInfo::machineHostName();
            HttpRequest request = makeRequest(verifyPath, "POST");
            request.body = QJsonDocument(QJsonObject{{QStringLiteral("email"), address},
                                                     {QStringLiteral("code"), digits},
                                                     {QStringLiteral("device_name"), deviceName}})
                               .toJson(QJsonDocument::Compact);
            const AuthVerifyResponse reply = decoded<AuthVerifyResponse>(send(request));
            SecretScrubber::registerSecret(reply.sessionToken);
            if (!OmbrixSessionToken::store(*m_env.secrets, reply.sessionToken))
                throw OmbrixAuthError::withMessage(
                    tr("Could not save your session to the Secret Service. Check that a keyring (such as GNOME "
                       "Keyring) is running and unlocked."));
            return [this, user = reply.user] {
                m_hasStoredToken = true;
                m_user = user;
                linkAnalyticsIdentity(user);
                m_pendingEmail.reset();
                m_codeExpiresAt.reset();
                m_statusText = tr("Signed in.");
                m_errorText.reset();
                m_env.settings->setString(emailKey, user.email);
            };
        },
        std::nullopt, [this, done](const std::optional<OmbrixAuthError>& error) { completed(done, error, verifyPath); });
}

void OmbrixAuthManager::signOut(std::function<void()> done)
{
    SecretStore* secrets = m_env.secrets;
    perform(
        [this, secrets]() -> Apply {
            if (const std::optional<QString> token = OmbrixSessionToken::read(*secrets)) {
                SecretScrubber::registerSecret(*token);
                HttpRequest request = makeRequest(logoutPath, "POST");
                request.headers.append({"Authorization", "Bearer " + token->toUtf8()});
                decoded<LogoutResponse>(send(request));
            }
            OmbrixSessionToken::remove(*secrets);
            return [this] {
                m_hasStoredToken = false;
                resetSignedOutState(tr("Signed out."));
            };
        },
        AuthFailure{tr("Signed out.")}, [done](const std::optional<OmbrixAuthError>&) {
            if (done)
                done();
        });
}

void OmbrixAuthManager::applicationBecameActive()
{
    if (isSignedIn())
        refreshAccount();
}
