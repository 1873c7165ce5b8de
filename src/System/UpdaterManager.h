#pragma once

#include "System/UpdateFeed.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class AnalyticsService;
class CancellationToken;
class HttpClient;
class SerialQueue;

// Checks the update feed (an appcast) for a newer release, downloads it and
// verifies its Ed25519 signature with the key built into the program; only a
// verified file is offered, by showing the folder that holds it. Nothing is
// ever installed by itself. Background checks run on a daily schedule;
// "Check for Updates…" runs an interactive one whose result is reported with
// checkFinished(). The feed request carries the analytics opt-in and, while
// opted in, the analytics identity, version and build; never the backend
// secret. Main thread, except the network work, which runs on a queue.
class UpdaterManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY stateChanged)
    Q_PROPERTY(QString latestVersionString READ latestVersionString NOTIFY stateChanged)
    Q_PROPERTY(QString downloadedFile READ downloadedFile NOTIFY stateChanged)
public:
    struct Configuration {
        QString feedUrl;         // empty: this build has no update feed
        QString publicKeyBase64; // the raw 32-byte Ed25519 key, base64
        QString version;         // of the running build
        QString buildNumber;
        QString downloadFolder;  // where verified downloads are kept
        AnalyticsService* analytics = nullptr;
        HttpClient* http = nullptr;
        // Background checks: the first after this long, then every interval.
        int firstBackgroundCheckMs = 10 * 60 * 1000;
        int backgroundIntervalMs = 24 * 60 * 60 * 1000;
    };

    static QString checkingText() { return QStringLiteral("Checking…"); }
    static QString latestVersionText() { return QStringLiteral("Latest version"); }
    static QString noFeedText() { return QStringLiteral("This build has no update feed."); }
    static QString checkFailedText() { return QStringLiteral("Update check failed"); }
    static QString updateAvailableText(const QString& version) { return QStringLiteral("Update available: v") + version; }

    explicit UpdaterManager(Configuration configuration, QObject* parent = nullptr);
    ~UpdaterManager() override;

    // Prints what the updater is set up with and starts the background schedule
    // when a feed is configured.
    void start();

    bool isChecking() const { return m_isChecking; }
    QString statusText() const { return m_statusText; }
    bool updateAvailable() const { return m_updateAvailable; }
    QString latestVersionString() const { return m_latestVersion.value_or(QString()); }
    QString downloadedFile() const { return m_downloadedFile; }
    QString downloadFolder() const;
    bool hasFeed() const;

    Q_INVOKABLE void checkForUpdates(bool showUI);
    // Shows the folder that holds the verified download.
    Q_INVOKABLE void showDownloadedUpdate() const;

    // The query items of the feed request: key, value, display key, display value.
    QList<QMap<QString, QString>> feedParameters() const;
    QUrl feedRequestUrl() const;

signals:
    void stateChanged();
    // The end of every check; `interactive` for checks the person asked for.
    void checkFinished(bool interactive, const QString& statusText, bool updateAvailable);

private:
    struct Outcome {
        enum class Kind { found, notFound, failed } kind = Kind::failed;
        std::optional<UpdateItem> item;
        QString file;
        QString status;
        QString errorDomain;
        int errorCode = 0;
    };
    Outcome runCheck(const QUrl& feed) const;
    void finish(const Outcome& outcome);
    void capture(const QString& event, const QVariantMap& properties = {}) const;

    Configuration m_config;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<CancellationToken> m_cancel;
    bool m_interactivePending = false;
    QTimer m_schedule;
    bool m_isChecking = false;
    QString m_statusText;
    bool m_updateAvailable = false;
    std::optional<QString> m_latestVersion;
    QString m_downloadedFile;
};
