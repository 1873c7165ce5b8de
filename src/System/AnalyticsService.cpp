#include "System/AnalyticsService.h"

#include "System/AppNotifications.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SecretStore.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "Platform/CrashReporterHelper.h"
#include "Utilities/TelemetryErrorSanitizer.h"
#include "Utilities/TextCounting.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>

#include <cmath>

namespace {

const QString kOptInKey = QStringLiteral("analyticsOptIn");
const QString kInstallTsSentKey = QStringLiteral("installTsSent");
const QString kSecretService = QStringLiteral("com.kelvane.ombrix.analytics");
const QString kBackendTokenAccount = QStringLiteral("backend_auth_token");

// The hardware model as the firmware names it; none in a virtual machine that
// names nothing.
std::optional<QString> deviceModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromUtf8(file.read(256)).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QString valueAsText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantHash: {
        const QJsonValue json = QJsonValue::fromVariant(value);
        return QString::fromUtf8(json.isObject() ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    }
    default: break;
    }
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(value.typeName() ? value.typeName() : "unknown");
}

} // namespace

AnalyticsService& AnalyticsService::shared()
{
    static AnalyticsService* service = [] {
        auto* created = new AnalyticsService(SettingsStore::standard());
        static SerialQueue queue(QStringLiteral("com.ombrix.app.analytics"), QualityOfService::Utility);
        created->setBackgroundRunner([](std::function<void()> job) { queue.async(std::move(job)); });
        created->setSecretStore(&SecretStore::shared());
        // The last events (sent and flushed as the quit begins) go out before
        // main() returns, or not at all.
        ApplicationQuit::addWork({QStringLiteral("the analytics sends"), {}, [created](QDeadlineTimer deadline) {
                                      return queue.waitUntilIdle(deadline) && created->client()->waitUntilIdle(deadline);
                                  }});
        return created;
    }();
    return *service;
}

AnalyticsService::AnalyticsService(SettingsStore& settings, const Clock* clock)
    : m_settings(settings), m_clock(clock ? *clock : Clock::system()), m_client(std::make_shared<NullAnalyticsClient>())
{
}

AnalyticsService::~AnalyticsService() = default;

void AnalyticsService::setClient(std::shared_ptr<AnalyticsClient> client)
{
    QMutexLocker lock(&m_mutex);
    m_client = client ? std::move(client) : std::make_shared<NullAnalyticsClient>();
}

std::shared_ptr<AnalyticsClient> AnalyticsService::client() const
{
    QMutexLocker lock(&m_mutex);
    return m_client;
}

void AnalyticsService::setBackgroundRunner(BackgroundRunner runner)
{
    QMutexLocker lock(&m_mutex);
    m_background = std::move(runner);
}

void AnalyticsService::setSecretStore(SecretStore* secrets)
{
    QMutexLocker lock(&m_mutex);
    m_secrets = secrets;
}

void AnalyticsService::setBuildInfo(const QString& version, const QString& buildNumber)
{
    QMutexLocker lock(&m_mutex);
    m_version = version;
    m_buildNumber = buildNumber;
}

void AnalyticsService::runInBackground(std::function<void()> job)
{
    BackgroundRunner runner;
    {
        QMutexLocker lock(&m_mutex);
        runner = m_background;
    }
    if (runner)
        runner(std::move(job));
    else
        job();
}

bool AnalyticsService::isOptedIn() const
{
    return m_settings.boolValue(kOptInKey, true);
}

void AnalyticsService::setIsOptedIn(bool optedIn)
{
    m_settings.setBool(kOptInKey, optedIn);
}

std::shared_ptr<AnalyticsClient> AnalyticsService::clientIfOptedIn() const
{
    if (!isOptedIn())
        return nullptr;
    return client();
}

QVariantMap AnalyticsService::personUpdate(bool optedIn)
{
    return {{AnalyticsClient::setPersonPropertiesKey(), sanitize({{QStringLiteral("analytics_opt_in"), optedIn}})}};
}

void AnalyticsService::setOptIn(bool enabled)
{
    const bool wasOptedIn = isOptedIn();
    setIsOptedIn(enabled);
    const auto analytics = client();
    if (enabled) {
        analytics->optIn();
        CrashReporterHelper::startIfConfigured();
        AppNotifications::shared().post(AppNotifications::analyticsPreferenceChangedName(), {{QStringLiteral("enabled"), true}});
        if (!wasOptedIn) {
            runInBackground([analytics] {
                analytics->capture(QStringLiteral("person_props_updated"), personUpdate(true));
                analytics->capture(QStringLiteral("analytics_opt_in_changed"), {{QStringLiteral("enabled"), true}});
            });
        }
        return;
    }
    CrashReporterHelper::setEnabled(false);
    CrashReporterHelper::close();
    if (wasOptedIn) {
        // The last two events: sent, and flushed, before the client stops.
        analytics->capture(QStringLiteral("person_props_updated"), personUpdate(false));
        analytics->capture(QStringLiteral("analytics_opt_in_changed"), {{QStringLiteral("enabled"), false}});
        analytics->flush();
    }
    analytics->optOut();
    AppNotifications::shared().post(AppNotifications::analyticsPreferenceChangedName(), {{QStringLiteral("enabled"), false}});
}

void AnalyticsService::start(const QString& apiKey, const QString& host)
{
    const bool optedIn = isOptedIn();
    AnalyticsClientConfiguration configuration;
    configuration.apiKey = apiKey;
    configuration.host = host;
    configuration.captureApplicationLifecycleEvents = false;
    configuration.optOut = !optedIn;
    configuration.preloadFeatureFlags = optedIn;
    configuration.remoteConfiguration = optedIn;
    const auto analytics = client();
    analytics->setup(configuration);
    qCInfo(lcTelemetry).noquote() << "[Analytics] Client set up" << (optedIn ? "(opted in)" : "(opted out)");
    if (!optedIn)
        return;

    runInBackground([analytics] {
        if (const QString id = analytics->distinctId().trimmed(); !id.isEmpty())
            analytics->identify(id);
    });
    registerSuperProperties(computeSuperProperties());

    QVariantMap update = personUpdate(true);
    if (!m_settings.boolValue(kInstallTsSentKey, false)) {
        update.insert(AnalyticsClient::setOncePersonPropertiesKey(),
                      QVariantMap{{QStringLiteral("install_ts"), installTimestamp(m_clock.now())}});
        m_settings.setBool(kInstallTsSentKey, true);
    }
    analytics->capture(QStringLiteral("person_props_updated"), update);
}

QVariantMap AnalyticsService::computeSuperProperties() const
{
    QString version;
    QString build;
    {
        QMutexLocker lock(&m_mutex);
        version = m_version.isEmpty() ? QCoreApplication::applicationVersion() : m_version;
        build = m_buildNumber;
    }
    const QLocale locale = QLocale::system();
    QVariantMap properties{
        {QStringLiteral("app_version"), version},
        {QStringLiteral("build_number"), build},
        {QStringLiteral("os_version"), QSysInfo::prettyProductName()},
        {QStringLiteral("locale"), locale.name()},
        {QStringLiteral("preferred_language"), locale.uiLanguages().value(0, QStringLiteral("und"))},
        // The interface is in English only.
        {QStringLiteral("interface_language"), QStringLiteral("en")},
        {QStringLiteral("time_zone"), QString::fromUtf8(QTimeZone::systemTimeZoneId())},
    };
    if (const auto model = deviceModel())
        properties.insert(QStringLiteral("device_model"), *model);
    return properties;
}

void AnalyticsService::capture(const QString& event, const QVariantMap& properties)
{
    if (const auto analytics = clientIfOptedIn())
        analytics->capture(event, sanitize(properties));
}

void AnalyticsService::captureAndConfirm(const QString& event, const QVariantMap& properties,
                                         std::function<void(AnalyticsDelivery)> done)
{
    if (const auto analytics = clientIfOptedIn())
        analytics->captureAndConfirm(event, sanitize(properties), std::move(done));
    else
        done(AnalyticsDelivery::optedOut);
}

void AnalyticsService::screen(const QString& name, const QVariantMap& properties)
{
    QVariantMap all{{QStringLiteral("screen"), name}};
    all.insert(properties);
    capture(QStringLiteral("screen_viewed"), all);
}

void AnalyticsService::setPersonProperties(const QVariantMap& properties)
{
    const auto analytics = clientIfOptedIn();
    if (!analytics)
        return;
    QVariantMap update{{AnalyticsClient::setPersonPropertiesKey(), sanitize(properties)}};
    runInBackground([analytics, update] { analytics->capture(QStringLiteral("person_props_updated"), update); });
}

void AnalyticsService::registerSuperProperties(const QVariantMap& properties)
{
    const auto analytics = clientIfOptedIn();
    if (!analytics)
        return;
    runInBackground([analytics, sanitized = sanitize(properties)] { analytics->registerSuperProperties(sanitized); });
}

void AnalyticsService::alias(const QString& newIdentity)
{
    const auto analytics = clientIfOptedIn();
    if (!analytics)
        return;
    runInBackground([analytics, newIdentity] { analytics->alias(newIdentity); });
}

void AnalyticsService::flush()
{
    if (const auto analytics = clientIfOptedIn())
        analytics->flush();
}

void AnalyticsService::throttled(const QString& key, double minIntervalSeconds, const std::function<void()>& action)
{
    const double now = m_clock.absoluteTime();
    std::lock_guard lock(m_throttleLock);
    const auto last = m_throttles.constFind(key);
    if (last != m_throttles.constEnd() && now - *last < minIntervalSeconds)
        return;
    m_throttles.insert(key, now);
    action();
}

void AnalyticsService::withSampling(double probability, const std::function<void()>& action)
{
    if (QRandomGenerator::global()->generateDouble() < probability)
        action();
}

void AnalyticsService::captureValidationFailure(const QString& provider, const QString& providerID,
                                                const QString& operation, const QString& validationType,
                                                qint64 attempt, const std::optional<QString>& model,
                                                std::optional<qint64> batchId,
                                                const std::optional<QString>& errorDetail)
{
    QVariantMap properties{
        {QStringLiteral("provider"), provider},
        {QStringLiteral("provider_id"), providerID},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("validation_type"), validationType},
        {QStringLiteral("attempt"), attempt},
    };
    if (model)
        properties.insert(QStringLiteral("model"), *model);
    if (batchId)
        properties.insert(QStringLiteral("batch_id"), *batchId);
    if (errorDetail) {
        properties.insert(QStringLiteral("has_error_detail"), true);
        properties.insert(QStringLiteral("error_detail_length"), qint64(graphemeCount(*errorDetail)));
        if (const auto sanitized = TelemetryErrorSanitizer::sanitize(errorDetail)) {
            properties.insert(QStringLiteral("error_detail"), *sanitized);
            properties.insert(QStringLiteral("error_detail_sanitized"), true);
        }
    }
    capture(QStringLiteral("llm_validation_failed"), properties);
}

std::optional<QString> AnalyticsService::currentDistinctId() const
{
    const auto analytics = clientIfOptedIn();
    if (!analytics)
        return std::nullopt;
    const QString id = analytics->distinctId().trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

QString AnalyticsService::backendAuthToken()
{
    SecretStore* secrets = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_backendToken.isEmpty())
            return m_backendToken;
        secrets = m_secrets;
    }
    if (!secrets)
        return {};
    QString token = secrets->read(kSecretService, kBackendTokenAccount).value_or(QString()).trimmed();
    if (token.isEmpty()) {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        token = QString::fromLatin1(bytes.toHex());
        if (!secrets->write(kSecretService, kBackendTokenAccount, token)) {
            qCWarning(lcTelemetry) << "[Analytics] The secret store refused the installation secret";
            return {};
        }
    }
    QMutexLocker lock(&m_mutex);
    m_backendToken = token;
    return token;
}

bool AnalyticsService::isPrivateKey(const QString& key)
{
    static const QStringList exactKeys{
        QStringLiteral("api_key"), QStringLiteral("token"), QStringLiteral("authorization"),
        QStringLiteral("file_path"), QStringLiteral("url"), QStringLiteral("window_title"),
        QStringLiteral("clipboard"), QStringLiteral("screen_content"),
    };
    static const QStringList secretWords{
        QStringLiteral("key"), QStringLiteral("token"), QStringLiteral("secret"), QStringLiteral("password"),
        QStringLiteral("auth"), QStringLiteral("cookie"), QStringLiteral("session"),
    };
    if (exactKeys.contains(key, Qt::CaseInsensitive))
        return true;
    // Words of snake_case, kebab-case and camelCase keys: "apiKey", "Session-Token".
    static const QRegularExpression boundaries(QStringLiteral("(?<=[a-z0-9])(?=[A-Z])|[^A-Za-z0-9]+"));
    const QStringList words = key.split(boundaries, Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (secretWords.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QVariantMap AnalyticsService::sanitize(const QVariantMap& properties)
{
    QVariantMap out;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QVariant& value = it.value();
        const int type = value.typeId();
        const bool isFlagOrNumber = type == QMetaType::Bool || type == QMetaType::Int || type == QMetaType::UInt
            || type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Double;
        // A flag or a count says whether or how much, never what: "has_api_key"
        // and "session_hours" stay.
        if (!isFlagOrNumber && isPrivateKey(it.key()))
            continue;
        if (isFlagOrNumber || type == QMetaType::QString)
            out.insert(it.key(), value);
        else if (!value.isValid() || type == QMetaType::Nullptr)
            out.insert(it.key(), QVariant()); // null stays null
        else
            out.insert(it.key(), valueAsText(value));
    }
    return out;
}

QString AnalyticsService::dayString(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString AnalyticsService::cpuPercentBucket(double percent)
{
    if (!std::isfinite(percent) || percent < 5)
        return QStringLiteral("0-5%");
    if (percent < 20)
        return QStringLiteral("5-20%");
    if (percent < 50)
        return QStringLiteral("20-50%");
    if (percent < 100)
        return QStringLiteral("50-100%");
    if (percent < 150)
        return QStringLiteral("100-150%");
    if (percent < 200)
        return QStringLiteral("150-200%");
    return QStringLiteral(">200%");
}

QString AnalyticsService::pctBucket(double fraction)
{
    if (std::isnan(fraction) || fraction >= 1)
        return QStringLiteral("75-100%");
    if (fraction < 0.25)
        return QStringLiteral("0-25%");
    if (fraction < 0.5)
        return QStringLiteral("25-50%");
    if (fraction < 0.75)
        return QStringLiteral("50-75%");
    return QStringLiteral("75-100%");
}

QString AnalyticsService::secondsBucket(double seconds)
{
    if (seconds < 15)
        return QStringLiteral("0-15s");
    if (seconds < 60)
        return QStringLiteral("15-60s");
    if (seconds < 300)
        return QStringLiteral("1-5m");
    if (seconds < 1200)
        return QStringLiteral("5-20m");
    return QStringLiteral(">20m"); // also not a number
}

QString AnalyticsService::installTimestamp(const QDateTime& now)
{
    return now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}
