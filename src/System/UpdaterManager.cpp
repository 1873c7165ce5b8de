#include "System/UpdaterManager.h"

#include "Platform/CancellationToken.h"
#include "Platform/DesktopOpener.h"
#include "Platform/HttpClient.h"
#include "Platform/Logging.h"
#include "Platform/SerialQueue.h"
#include "System/AnalyticsService.h"
#include "Platform/TelemetryHosts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>

#include <cstdio>

namespace {

const QString kErrorDomain = QStringLiteral("OmbrixUpdater");

// Error codes of the update-error event.
enum ErrorCode {
    feedNotSecure = 1,
    noPublicKey = 2,
    feedUnreachable = 3,
    feedRefused = 4,
    downgrade = 5,
    downloadNotSecure = 6,
    downloadFailed = 7,
    badSignature = 8,
    saveFailed = 9,
};

void log(const QString& line)
{
    qCInfo(lcUpdater).noquote() << QStringLiteral("[Updater] ") + line;
}

// Text from the feed as a plain file name: letters, digits and ". _ + -",
// never starting with a dot (so never "." or "..").
QString plainFileName(QString name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._+-]"));
    name.replace(unsafe, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name;
}

// A file name for the download: the last part of its address, else the
// version. Both come from the feed, which is not signed.
QString downloadName(const UpdateItem& item)
{
    const QString name = plainFileName(QFileInfo(item.url.path(QUrl::FullyDecoded)).fileName());
    return name.isEmpty() ? plainFileName(QStringLiteral("Ombrix-") + item.displayVersion) : name;
}

} // namespace

UpdaterManager::UpdaterManager(Configuration configuration, QObject* parent)
    : QObject(parent),
      m_config(std::move(configuration)),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.app.updater"), QualityOfService::Utility)),
      m_cancel(std::make_shared<CancellationToken>())
{
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, [this] {
        checkForUpdates(false);
        m_schedule.start(m_config.backgroundIntervalMs);
    });
}

UpdaterManager::~UpdaterManager()
{
    m_cancel->cancel();
    m_queue.reset(); // lets a running check end before the members go
}

bool UpdaterManager::hasFeed() const
{
    return !m_config.feedUrl.trimmed().isEmpty();
}

QString UpdaterManager::downloadFolder() const
{
    if (!m_config.downloadFolder.isEmpty())
        return m_config.downloadFolder;
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Ombrix Updates"));
}

void UpdaterManager::start()
{
    log(QStringLiteral("Feed: %1").arg(hasFeed() ? m_config.feedUrl : QStringLiteral("none")));
    log(QStringLiteral("Public signing key: %1")
            .arg(m_config.publicKeyBase64.isEmpty() ? QStringLiteral("none") : QStringLiteral("present")));
    if (!hasFeed())
        return;
    log(QStringLiteral("Background checks every %1 s").arg(m_config.backgroundIntervalMs / 1000));
    m_schedule.start(m_config.firstBackgroundCheckMs);
}

QList<QMap<QString, QString>> UpdaterManager::feedParameters() const
{
    const bool optedIn = m_config.analytics && m_config.analytics->isOptedIn();
    QList<QMap<QString, QString>> items;
    const auto add = [&items](const QString& key, const QString& value, const QString& displayKey,
                              const QString& displayValue) {
        items.append({{QStringLiteral("key"), key},
                      {QStringLiteral("value"), value},
                      {QStringLiteral("displayKey"), displayKey},
                      {QStringLiteral("displayValue"), displayValue}});
    };
    add(QStringLiteral("analytics_opt_in"), optedIn ? QStringLiteral("1") : QStringLiteral("0"),
        QStringLiteral("Analytics opt-in"), optedIn ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    if (optedIn) {
        if (const auto id = m_config.analytics->distinctIdForUpdateFeed())
            add(QStringLiteral("phid"), *id, QStringLiteral("Anonymous analytics ID"), QStringLiteral("Present"));
    }
    if (!m_config.version.isEmpty())
        add(QStringLiteral("v"), m_config.version, QStringLiteral("Version"), m_config.version);
    if (!m_config.buildNumber.isEmpty())
        add(QStringLiteral("b"), m_config.buildNumber, QStringLiteral("Build"), m_config.buildNumber);
    return items;
}

QUrl UpdaterManager::feedRequestUrl() const
{
    QUrl url = TelemetryHosts::acceptedUrl(m_config.feedUrl);
    if (url.isEmpty())
        return {};
    QUrlQuery query(url);
    for (const auto& item : feedParameters())
        query.addQueryItem(item.value(QStringLiteral("key")), item.value(QStringLiteral("value")));
    url.setQuery(query);
    return url;
}

void UpdaterManager::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_config.analytics)
        m_config.analytics->capture(event, properties);
}

void UpdaterManager::checkForUpdates(bool showUI)
{
    m_interactivePending = m_interactivePending || showUI;
    if (m_isChecking)
        return; // the running check reports to whoever asked
    m_isChecking = true;
    m_statusText = checkingText();
    emit stateChanged();
    capture(QStringLiteral("update_check_triggered"),
            {{QStringLiteral("mode"), showUI ? QStringLiteral("manual") : QStringLiteral("background")}});

    if (!hasFeed()) {
        Outcome outcome;
        outcome.kind = Outcome::Kind::failed;
        outcome.status = noFeedText();
        finish(outcome);
        return;
    }
    const QUrl feed = feedRequestUrl();
    m_queue->async([this, feed] {
        const Outcome outcome = runCheck(feed);
        QMetaObject::invokeMethod(this, [this, outcome] { finish(outcome); }, Qt::QueuedConnection);
    });
}

UpdaterManager::Outcome UpdaterManager::runCheck(const QUrl& feed) const
{
    Outcome outcome;
    const auto fail = [&outcome](int code, const QString& reason) {
        outcome.kind = Outcome::Kind::failed;
        outcome.errorDomain = kErrorDomain;
        outcome.errorCode = code;
        outcome.status = reason;
        return outcome;
    };
    if (feed.isEmpty())
        return fail(feedNotSecure, QStringLiteral("Update check failed: the update feed must be an https address."));
    const QByteArray publicKey = QByteArray::fromBase64(m_config.publicKeyBase64.toLatin1());
    if (publicKey.size() != 32)
        return fail(noPublicKey, QStringLiteral("Update check failed: this build has no key to verify updates."));

    HttpClient& http = m_config.http ? *m_config.http : HttpClient::shared();
    HttpRequest request;
    request.url = feed;
    request.timeoutSeconds = 30;
    request.deadlineSeconds = 120;
    request.maxResponseBytes = 4 * 1024 * 1024;
    const HttpResponse answer = http.send(request, m_cancel.get());
    if (!answer.isCompleted())
        return fail(feedUnreachable, QStringLiteral("Update check failed: the update feed could not be reached."));
    if (answer.status != 200)
        return fail(feedRefused, QStringLiteral("Update check failed: the update feed answered %1.").arg(answer.status));

    const std::optional<UpdateItem> item = UpdateFeed::newest(UpdateFeed::parseAppcast(answer.body));
    if (!item) {
        outcome.kind = Outcome::Kind::notFound;
        outcome.status = latestVersionText();
        return outcome;
    }
    int order = UpdateFeed::compareVersions(item->displayVersion, m_config.version);
    if (order == 0 && !item->version.isEmpty() && !m_config.buildNumber.isEmpty())
        order = UpdateFeed::compareVersions(item->version, m_config.buildNumber);
    if (order == 0) {
        outcome.kind = Outcome::Kind::notFound;
        outcome.status = latestVersionText();
        return outcome;
    }
    if (order < 0)
        return fail(downgrade, QStringLiteral("Update refused: the feed offers v%1, older than this version (v%2).")
                                   .arg(item->displayVersion, m_config.version));

    outcome.item = item;
    const QUrl download = TelemetryHosts::acceptedUrl(item->url.toString());
    if (download.isEmpty())
        return fail(downloadNotSecure, QStringLiteral("Update check failed: the download must be an https address."));
    HttpRequest fetch;
    fetch.url = download;
    fetch.timeoutSeconds = 60;
    fetch.deadlineSeconds = 3600;
    fetch.maxResponseBytes = qint64(1) << 30;
    const HttpResponse file = http.send(fetch, m_cancel.get());
    if (!file.isCompleted() || file.status != 200)
        return fail(downloadFailed, QStringLiteral("Update check failed: the update could not be downloaded."));
    if (!UpdateFeed::verifyEd25519(file.body, item->signature, publicKey))
        return fail(badSignature, QStringLiteral("Update refused: the download's signature is not valid."));

    const QString folder = QDir::cleanPath(QDir(downloadFolder()).absolutePath());
    const QString path = QDir(folder).filePath(downloadName(*item));
    // Written inside the download folder or not at all.
    if (QFileInfo(path).absolutePath() != folder)
        return fail(saveFailed, QStringLiteral("Update check failed: the update could not be saved."));
    QSaveFile out(path);
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) || out.write(file.body) != file.body.size()
        || !out.commit())
        return fail(saveFailed, QStringLiteral("Update check failed: the update could not be saved."));

    outcome.kind = Outcome::Kind::found;
    outcome.file = path;
    outcome.status = updateAvailableText(item->displayVersion);
    return outcome;
}

void UpdaterManager::finish(const Outcome& outcome)
{
    const bool interactive = m_interactivePending;
    m_interactivePending = false;
    m_isChecking = false;
    m_statusText = outcome.status;
    switch (outcome.kind) {
    case Outcome::Kind::found:
        m_updateAvailable = true;
        m_latestVersion = outcome.item->displayVersion;
        m_downloadedFile = outcome.file;
        log(QStringLiteral("Verified update found: %1").arg(outcome.item->displayVersion));
        capture(QStringLiteral("update_found"), UpdateFeed::itemProperties(*outcome.item));
        break;
    case Outcome::Kind::notFound:
        m_updateAvailable = false;
        log(QStringLiteral("No update available"));
        capture(QStringLiteral("update_not_found"));
        break;
    case Outcome::Kind::failed:
        if (!outcome.errorDomain.isEmpty()) {
            log(QStringLiteral("Check failed: %1 %2 - %3").arg(outcome.errorDomain).arg(outcome.errorCode).arg(outcome.status));
            capture(QStringLiteral("update_error"), {{QStringLiteral("domain"), outcome.errorDomain},
                                                     {QStringLiteral("code"), outcome.errorCode},
                                                     {QStringLiteral("needs_interaction"), false}});
        }
        break;
    }
    log(QStringLiteral("Check finished (%1): %2")
            .arg(interactive ? QStringLiteral("asked for") : QStringLiteral("background"), m_statusText));
    capture(QStringLiteral("update_cycle_finished"),
            {{QStringLiteral("error_present"), outcome.kind == Outcome::Kind::failed}});
    emit stateChanged();
    emit checkFinished(interactive, m_statusText, m_updateAvailable && outcome.kind == Outcome::Kind::found);
}

void UpdaterManager::showDownloadedUpdate() const
{
    if (!m_downloadedFile.isEmpty())
        DesktopOpener::open(QUrl::fromLocalFile(QFileInfo(m_downloadedFile).absolutePath()));
}
