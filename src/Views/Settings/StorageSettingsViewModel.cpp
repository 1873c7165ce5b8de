#include "Views/Settings/StorageSettingsViewModel.h"

#include "Platform/Logging.h"
#include "System/AppState.h"
#include "Core/Recording/RecordingPreferences.h"
#include "Core/Storage/StorageFileManagerExtensions.h"
#include "Core/Storage/StorageManager.h"
#include "Core/Storage/StoragePreferences.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThreadPool>

#include <cmath>
#include <memory>

namespace {

} // namespace

qint64 StorageSettingsViewModel::LimitOption::resolvedBytes() const
{
    return bytes.value_or(StoragePreferences::unlimitedBytes);
}

const QList<StorageSettingsViewModel::LimitOption>& StorageSettingsViewModel::storageOptions()
{
    static const QList<LimitOption> options = [] {
        QList<LimitOption> list;
        const qint64 gigabytes[] = {1, 2, 3, 5, 10, 20};
        for (const qint64 gb : gigabytes)
            list.append({int(list.size()), tr("%1 GB").arg(gb), gb * 1'000'000'000});
        list.append({int(list.size()), tr("Unlimited"), std::nullopt});
        return list;
    }();
    return options;
}

int StorageSettingsViewModel::indexForLimit(qint64 bytes)
{
    const auto& options = storageOptions();
    const int last = int(options.size()) - 1;
    if (bytes == StoragePreferences::unlimitedBytes)
        return last;
    for (const LimitOption& option : options)
        if (option.bytes && *option.bytes == bytes)
            return option.id;
    for (const LimitOption& option : options)
        if (option.bytes && *option.bytes >= bytes)
            return option.id;
    return last;
}

QString StorageSettingsViewModel::formatBytes(qint64 bytes)
{
    const QLocale locale;
    const double value = double(std::max<qint64>(bytes, 0));
    if (value >= 1e9) {
        const double gb = value / 1e9;
        return tr("%1 GB").arg(locale.toString(gb, 'f', gb < 10 ? 1 : 0));
    }
    const double mb = value / 1e6;
    if (mb >= 1 || value == 0)
        return tr("%1 MB").arg(locale.toString(mb, 'f', mb < 10 && mb > 0 ? 1 : 0));
    return tr("%1 MB").arg(locale.toString(mb, 'f', 2));
}

std::optional<qint64> StorageSettingsViewModel::measureFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return 0;
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    return allocatedSizeOfDirectory(folder);
}

QString StorageSettingsViewModel::displayName(Category category)
{
    return category == Category::recordings ? tr("Recordings") : tr("Timelapses");
}

StorageSettingsViewModel::StorageSettingsViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    readLimits();
    if (m_deps.settings) {
        m_captureHeight = ScreenshotConfig::captureHeight(*m_deps.settings);
        m_captureInterval = ScreenshotConfig::interval(*m_deps.settings);
    }
    if (m_deps.appState)
        connect(m_deps.appState, &AppState::isRecordingChanged, this, &StorageSettingsViewModel::changed);
}

QDateTime StorageSettingsViewModel::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
}

QString StorageSettingsViewModel::recordingsFolder() const { return m_deps.storage ? m_deps.storage->root() : QString(); }
QString StorageSettingsViewModel::timelapsesFolder() const
{
    return m_deps.timelapses ? m_deps.timelapses->root() : QString();
}

void StorageSettingsViewModel::readLimits()
{
    if (!m_deps.settings)
        return;
    m_recordingsLimit = StoragePreferences::recordingsLimitBytes(*m_deps.settings);
    m_timelapsesLimit = StoragePreferences::timelapsesLimitBytes(*m_deps.settings);
    m_recordingsLimitIndex = indexForLimit(m_recordingsLimit);
    m_timelapsesLimitIndex = indexForLimit(m_timelapsesLimit);
}

QString StorageSettingsViewModel::permissionState() const { return storagePermissionGranted() ? "good" : "bad"; }
QString StorageSettingsViewModel::permissionLabel() const
{
    return storagePermissionGranted() ? tr("Granted") : tr("Missing");
}

QString StorageSettingsViewModel::recorderState() const
{
    if (!storagePermissionGranted())
        return QStringLiteral("bad");
    return m_deps.appState && m_deps.appState->isRecording() ? QStringLiteral("good") : QStringLiteral("idle");
}

QString StorageSettingsViewModel::recorderLabel() const
{
    if (!storagePermissionGranted())
        //: Screen recording is blocked because permission has not been granted.
        return tr("Permission required");
    return m_deps.appState && m_deps.appState->isRecording() ? tr("Active") : tr("Idle");
}

QString StorageSettingsViewModel::lastCheckedText() const
{
    if (!m_lastCheck)
        return {};
    const qint64 seconds = std::max<qint64>(0, m_lastCheck->secsTo(now()));
    QString ago;
    if (seconds < 60)
        ago = tr("%1 sec. ago").arg(seconds);
    else if (seconds < 3600)
        ago = tr("%1 min. ago").arg(seconds / 60);
    else if (seconds < 86400)
        ago = tr("%1 hr. ago").arg(seconds / 3600);
    else
        ago = seconds / 86400 == 1 ? tr("1 day ago") : tr("%1 days ago").arg(seconds / 86400);
    return tr("Last checked %1").arg(ago);
}

QString StorageSettingsViewModel::captureHeightLabel() const { return ScreenshotConfig::labelForHeight(m_captureHeight); }
QString StorageSettingsViewModel::captureIntervalLabel() const
{
    return ScreenshotConfig::labelForInterval(m_captureInterval);
}

QVariantList StorageSettingsViewModel::heightOptions() const
{
    QVariantList list;
    for (const int height : ScreenshotConfig::heightOptions())
        list.append(QVariantMap{{QStringLiteral("value"), height},
                                {QStringLiteral("label"), ScreenshotConfig::labelForHeight(height)}});
    return list;
}

QVariantList StorageSettingsViewModel::intervalOptions() const
{
    QVariantList list;
    for (const double interval : ScreenshotConfig::intervalOptions())
        list.append(QVariantMap{{QStringLiteral("value"), interval},
                                {QStringLiteral("label"), ScreenshotConfig::labelForInterval(interval)}});
    return list;
}

QStringList StorageSettingsViewModel::limitOptionLabels() const
{
    QStringList labels;
    for (const LimitOption& option : storageOptions())
        labels.append(option.label);
    return labels;
}

QString StorageSettingsViewModel::recordingEstimateText() const
{
    const qint64 perHour = ScreenshotConfig::estimatedBytesPerHour(m_captureHeight, m_captureInterval);
    return tr("≈ %1 per hour · ≈ %2 per month at 8 h/day").arg(formatBytes(perHour), formatBytes(perHour * 240));
}

QString StorageSettingsViewModel::observedRateText() const
{
    if (!m_observedBytesPerHour)
        return {};
    return tr("Measured over the last hour: %1 per hour").arg(formatBytes(*m_observedBytesPerHour));
}

QString StorageSettingsViewModel::storageFooterText() const
{
    const auto cap = [](qint64 bytes) {
        return bytes == StoragePreferences::unlimitedBytes ? tr("Unlimited") : formatBytes(bytes);
    };
    return tr("Recording cap: %1 • Timelapse cap: %2. Lowering a cap immediately deletes the oldest files for that "
              "type. Timeline card text stays preserved. Please avoid deleting files manually so you do not remove "
              "Ombrix's database.")
        .arg(cap(m_recordingsLimit), cap(m_timelapsesLimit));
}

qint64 StorageSettingsViewModel::limitBytes(Category category) const
{
    return category == Category::recordings ? m_recordingsLimit : m_timelapsesLimit;
}

std::optional<qint64> StorageSettingsViewModel::usageBytes(Category category) const
{
    return category == Category::recordings ? m_recordingsUsage : m_timelapsesUsage;
}

double StorageSettingsViewModel::share(Category category) const
{
    const qint64 cap = limitBytes(category);
    const std::optional<qint64> size = usageBytes(category);
    if (!size || cap == StoragePreferences::unlimitedBytes || cap == 0)
        return -1;
    return std::min(double(*size) / double(cap), 1.0);
}

QString StorageSettingsViewModel::summary(Category category) const
{
    const std::optional<qint64> size = usageBytes(category);
    QStringList parts{size ? formatBytes(*size) : tr("unknown")};
    if (const double r = share(category); r >= 0)
        parts.append(QString::asprintf("%.0f%%", r * 100));
    return parts.join(QStringLiteral(" · "));
}

bool StorageSettingsViewModel::confirmationHasPendingLimit() const
{
    return m_pendingLimit && m_pendingLimit->index >= 0 && m_pendingLimit->index < storageOptions().size();
}

QString StorageSettingsViewModel::confirmationTitle() const
{
    if (!confirmationHasPendingLimit())
        return tr("Adjust storage limit");
    return tr("Lower %1 limit?").arg(displayName(m_pendingLimit->category));
}

QString StorageSettingsViewModel::confirmationMessage() const
{
    if (!confirmationHasPendingLimit())
        return {};
    const QString name = displayName(m_pendingLimit->category);
    return tr("Reducing the %1 limit to %2 will immediately delete the oldest %1 data to stay under the new cap.")
        .arg(name, storageOptions().at(m_pendingLimit->index).label);
}

void StorageSettingsViewModel::refreshStorageIfNeeded(bool isStorageTab)
{
    if (!m_permission && isStorageTab)
        refreshStorageMetrics(false);
}

void StorageSettingsViewModel::refreshStorageMetrics(bool force)
{
    if (!force && m_isRefreshing)
        return;
    if (!m_isRefreshing) {
        m_isRefreshing = true;
        emit changed();
    }
    ++m_runningMeasurements;
    // The worker reads only what the services make safe to read from any
    // thread; the result comes back to this object if it still exists.
    QPointer<StorageSettingsViewModel> self(this);
    const auto deps = m_deps;
    const QString recordings = recordingsFolder();
    const QString timelapses = timelapsesFolder();
    // The capture check asks the display server through GUI-thread objects.
    const bool granted = deps.screenCaptureGranted ? deps.screenCaptureGranted() : false;
    QThreadPool::globalInstance()->start([self, deps, recordings, timelapses, granted] {
        Measurement m;
        m.permissionGranted = granted;
        m.recordingsBytes = recordings.isEmpty() ? std::optional<qint64>(0) : measureFolder(recordings);
        m.timelapsesBytes = timelapses.isEmpty() ? std::optional<qint64>(0) : measureFolder(timelapses);
        if (deps.storage) {
            const QDateTime now = deps.now ? deps.now() : QDateTime::currentDateTime();
            m.observedBytesPerHour = deps.storage->observedRecordingBytesPerHour(now.addSecs(-3600));
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, m] {
            if (self)
                self->publish(m);
        });
    });
}

void StorageSettingsViewModel::publish(const Measurement& m)
{
    m_permission = m.permissionGranted;
    m_recordingsUsage = m.recordingsBytes;
    m_timelapsesUsage = m.timelapsesBytes;
    m_observedBytesPerHour = m.observedBytesPerHour;
    m_lastCheck = now();
    if (--m_runningMeasurements <= 0) {
        m_runningMeasurements = 0;
        m_isRefreshing = false;
    }
    readLimits();
    emit changed();
}

void StorageSettingsViewModel::runStorageStatusCheck()
{
    if (m_isRefreshing)
        return;
    m_isRefreshing = true;
    emit changed();
    // Both purges, then one forced measurement.
    QPointer<StorageSettingsViewModel> self(this);
    auto pending = std::make_shared<int>(2);
    const auto done = [self, pending] {
        if (--*pending == 0 && self)
            self->refreshStorageMetrics(true);
    };
    if (m_deps.storage)
        m_deps.storage->purgeNow(done);
    else
        done();
    if (m_deps.timelapses)
        m_deps.timelapses->purgeNow(done);
    else
        done();
}

void StorageSettingsViewModel::handleLimitSelection(Category category, int index)
{
    if (index < 0 || index >= storageOptions().size())
        return;
    const qint64 chosen = storageOptions().at(index).resolvedBytes();
    const qint64 current = limitBytes(category);
    if (chosen == current)
        return;
    if (chosen > current) {
        applyLimit(category, index);
        return;
    }
    m_pendingLimit = PendingLimit{category, index};
    m_showLimitConfirmation = true;
    emit changed();
}

void StorageSettingsViewModel::applyLimit(Category category, int index)
{
    if (index < 0 || index >= storageOptions().size())
        return;
    const qint64 chosen = storageOptions().at(index).resolvedBytes();
    const qint64 previous = limitBytes(category);
    // The stores keep the cap and, when it is lower, purge their oldest files
    // (never the segment being written).
    if (category == Category::recordings) {
        if (m_deps.storage)
            m_deps.storage->updateStorageLimit(chosen);
        else if (m_deps.settings)
            StoragePreferences::setRecordingsLimitBytes(*m_deps.settings, chosen);
        m_recordingsLimit = chosen;
        m_recordingsLimitIndex = index;
    } else {
        if (m_deps.timelapses)
            m_deps.timelapses->updateLimit(chosen);
        else if (m_deps.settings)
            StoragePreferences::setTimelapsesLimitBytes(*m_deps.settings, chosen);
        m_timelapsesLimit = chosen;
        m_timelapsesLimitIndex = index;
    }
    m_pendingLimit.reset();
    m_showLimitConfirmation = false;
    emit changed();
    if (m_deps.analytics)
        m_deps.analytics->capture(QStringLiteral("storage_limit_changed"),
                                  {{QStringLiteral("category"),
                                    category == Category::recordings ? QStringLiteral("recordings")
                                                                     : QStringLiteral("timelapses")},
                                   {QStringLiteral("previous_limit_bytes"), previous},
                                   {QStringLiteral("new_limit_bytes"), chosen}});
    refreshStorageMetrics(false);
}

void StorageSettingsViewModel::cancelLimitConfirmation()
{
    if (!m_pendingLimit && !m_showLimitConfirmation)
        return;
    m_pendingLimit.reset();
    m_showLimitConfirmation = false;
    emit changed();
}

void StorageSettingsViewModel::confirmPendingLimit()
{
    if (!confirmationHasPendingLimit()) {
        cancelLimitConfirmation();
        return;
    }
    const PendingLimit pending = *m_pendingLimit;
    applyLimit(pending.category, pending.index);
}

void StorageSettingsViewModel::setCaptureHeight(int height)
{
    if (height == m_captureHeight)
        return;
    if (m_deps.settings)
        ScreenshotConfig::setCaptureHeight(*m_deps.settings, height); // announces the change to the recorder
    m_captureHeight = height;
    emit changed();
    if (m_deps.analytics)
        m_deps.analytics->capture(QStringLiteral("capture_height_changed"), {{QStringLiteral("height"), height}});
}

void StorageSettingsViewModel::setCaptureInterval(double seconds)
{
    if (seconds == m_captureInterval)
        return;
    if (m_deps.settings)
        ScreenshotConfig::setInterval(*m_deps.settings, seconds); // announces the change to the recorder
    m_captureInterval = seconds;
    emit changed();
    if (m_deps.analytics)
        m_deps.analytics->capture(QStringLiteral("capture_interval_changed"),
                                  {{QStringLiteral("interval_seconds"), seconds}});
}

void StorageSettingsViewModel::openFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    if (!QDir().mkpath(path))
        qCWarning(lcViews, "[StorageSettings] Failed to ensure directory exists at %s", qPrintable(path));
    if (m_deps.openFolder)
        m_deps.openFolder(QUrl::fromLocalFile(path));
}

void StorageSettingsViewModel::openRecordingsFolder() { openFolder(recordingsFolder()); }
void StorageSettingsViewModel::openTimelapseFolder() { openFolder(timelapsesFolder()); }
