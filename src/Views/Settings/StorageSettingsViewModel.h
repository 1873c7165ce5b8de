#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

class AnalyticsService;
class AppState;
class SettingsStore;
class StorageManager;
class TimelapseStorageManager;

// The Storage tab's model: how much the recordings and timelapses take
// against their caps, the screen-capture permission, the capture height and
// interval with the disk use they imply, the status check (purge both stores,
// then measure) and the caps, where a lowered cap waits for a confirmation
// because the store deletes its oldest files at once to fit it. Measuring
// runs on the thread pool; everything it publishes arrives on the GUI thread.
class StorageSettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRefreshingStorage READ isRefreshingStorage NOTIFY changed)
    Q_PROPERTY(bool hasMeasured READ hasMeasured NOTIFY changed)
    Q_PROPERTY(bool storagePermissionGranted READ storagePermissionGranted NOTIFY changed)
    Q_PROPERTY(QString permissionState READ permissionState NOTIFY changed)
    Q_PROPERTY(QString permissionLabel READ permissionLabel NOTIFY changed)
    Q_PROPERTY(QString recorderState READ recorderState NOTIFY changed)
    Q_PROPERTY(QString recorderLabel READ recorderLabel NOTIFY changed)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY changed)
    Q_PROPERTY(int captureHeight READ captureHeight NOTIFY changed)
    Q_PROPERTY(double captureInterval READ captureInterval NOTIFY changed)
    Q_PROPERTY(QString captureHeightLabel READ captureHeightLabel NOTIFY changed)
    Q_PROPERTY(QString captureIntervalLabel READ captureIntervalLabel NOTIFY changed)
    Q_PROPERTY(QVariantList heightOptions READ heightOptions CONSTANT)
    Q_PROPERTY(QVariantList intervalOptions READ intervalOptions CONSTANT)
    Q_PROPERTY(QStringList limitOptionLabels READ limitOptionLabels CONSTANT)
    Q_PROPERTY(QString recordingEstimateText READ recordingEstimateText NOTIFY changed)
    Q_PROPERTY(QString observedRateText READ observedRateText NOTIFY changed)
    Q_PROPERTY(QString storageFooterText READ storageFooterText NOTIFY changed)
    Q_PROPERTY(int recordingsLimitIndex READ recordingsLimitIndex NOTIFY changed)
    Q_PROPERTY(int timelapsesLimitIndex READ timelapsesLimitIndex NOTIFY changed)
    Q_PROPERTY(QString recordingsSummary READ recordingsSummary NOTIFY changed)
    Q_PROPERTY(QString timelapsesSummary READ timelapsesSummary NOTIFY changed)
    Q_PROPERTY(double recordingsShare READ recordingsShare NOTIFY changed)
    Q_PROPERTY(double timelapsesShare READ timelapsesShare NOTIFY changed)
    Q_PROPERTY(bool showLimitConfirmation READ showLimitConfirmation NOTIFY changed)
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY changed)
    Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY changed)
    Q_PROPERTY(bool confirmationHasPendingLimit READ confirmationHasPendingLimit NOTIFY changed)

public:
    enum class Category { recordings, timelapses };
    Q_ENUM(Category)

    struct LimitOption {
        int id;
        QString label;
        std::optional<qint64> bytes; // none: unlimited
        qint64 resolvedBytes() const;
    };
    struct PendingLimit {
        Category category;
        int index;
    };
    // One measurement: what the background task reads.
    struct Measurement {
        bool permissionGranted = false;
        std::optional<qint64> recordingsBytes; // none: the folder cannot be measured
        std::optional<qint64> timelapsesBytes;
        std::optional<qint64> observedBytesPerHour;
    };

    struct Dependencies {
        SettingsStore* settings = nullptr;
        StorageManager* storage = nullptr;
        TimelapseStorageManager* timelapses = nullptr;
        AnalyticsService* analytics = nullptr;
        AppState* appState = nullptr;
        // Whether screen capture is allowed.
        std::function<bool()> screenCaptureGranted;
        // Shows a folder in the file manager.
        std::function<void(const QUrl&)> openFolder;
        std::function<QDateTime()> now;
    };

    explicit StorageSettingsViewModel(Dependencies deps, QObject* parent = nullptr);

    static const QList<LimitOption>& storageOptions();
    // The option shown for a stored cap: the exact one, else the next larger, else "Unlimited".
    static int indexForLimit(qint64 bytes);
    // Decimal megabytes or gigabytes ("512 MB", "1.2 GB").
    static QString formatBytes(qint64 bytes);
    // The size of a folder, none when it exists but cannot be read; a
    // missing folder holds nothing (0).
    static std::optional<qint64> measureFolder(const QString& folder);
    static QString displayName(Category category);

    bool isRefreshingStorage() const { return m_isRefreshing; }
    bool hasMeasured() const { return m_permission.has_value(); }
    bool storagePermissionGranted() const { return m_permission.value_or(false); }
    std::optional<bool> storagePermission() const { return m_permission; }
    QString permissionState() const;
    QString permissionLabel() const;
    QString recorderState() const;
    QString recorderLabel() const;
    QString lastCheckedText() const;
    std::optional<QDateTime> lastStorageCheck() const { return m_lastCheck; }

    int captureHeight() const { return m_captureHeight; }
    double captureInterval() const { return m_captureInterval; }
    QString captureHeightLabel() const;
    QString captureIntervalLabel() const;
    QVariantList heightOptions() const;
    QVariantList intervalOptions() const;
    QStringList limitOptionLabels() const;

    QString recordingEstimateText() const;
    QString observedRateText() const; // empty when there is no observed rate
    QString storageFooterText() const;

    qint64 limitBytes(Category category) const;
    int recordingsLimitIndex() const { return m_recordingsLimitIndex; }
    int timelapsesLimitIndex() const { return m_timelapsesLimitIndex; }
    std::optional<qint64> usageBytes(Category category) const;
    QString recordingsSummary() const { return summary(Category::recordings); }
    QString timelapsesSummary() const { return summary(Category::timelapses); }
    // The share of the cap in use, 0…1; -1 when there is none to show.
    double recordingsShare() const { return share(Category::recordings); }
    double timelapsesShare() const { return share(Category::timelapses); }
    QString summary(Category category) const;
    double share(Category category) const;

    bool showLimitConfirmation() const { return m_showLimitConfirmation; }
    std::optional<PendingLimit> pendingLimit() const { return m_pendingLimit; }
    bool confirmationHasPendingLimit() const;
    QString confirmationTitle() const;
    QString confirmationMessage() const;

    // The panel's refresh: measures once, the first time the Storage tab shows.
    Q_INVOKABLE void refreshStorageIfNeeded(bool isStorageTab);
    Q_INVOKABLE void refreshStorageMetrics(bool force);
    Q_INVOKABLE void runStorageStatusCheck();
    // A cap option picked in a menu: a raise applies, a lowering asks first.
    Q_INVOKABLE void handleLimitSelection(Category category, int index);
    // The confirmation's "Confirm" (and a raise).
    Q_INVOKABLE void applyLimit(Category category, int index);
    // The confirmation's cancel (and its "OK" when nothing is pending).
    Q_INVOKABLE void cancelLimitConfirmation();
    Q_INVOKABLE void confirmPendingLimit();
    Q_INVOKABLE void setCaptureHeight(int height);
    Q_INVOKABLE void setCaptureInterval(double seconds);
    Q_INVOKABLE void openRecordingsFolder();
    Q_INVOKABLE void openTimelapseFolder();

signals:
    void changed();

private:
    void publish(const Measurement& measurement);
    void readLimits();
    void openFolder(const QString& path);
    QString recordingsFolder() const;
    QString timelapsesFolder() const;
    QDateTime now() const;

    Dependencies m_deps;
    bool m_isRefreshing = false;
    int m_runningMeasurements = 0;
    std::optional<bool> m_permission;
    std::optional<QDateTime> m_lastCheck;
    std::optional<qint64> m_recordingsUsage = 0;
    std::optional<qint64> m_timelapsesUsage = 0;
    qint64 m_recordingsLimit = 0;
    qint64 m_timelapsesLimit = 0;
    int m_recordingsLimitIndex = 0;
    int m_timelapsesLimitIndex = 0;
    bool m_showLimitConfirmation = false;
    std::optional<PendingLimit> m_pendingLimit;
    int m_captureHeight = 1080;
    double m_captureInterval = 10;
    std::optional<qint64> m_observedBytesPerHour;
};
