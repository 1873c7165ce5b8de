#pragma once

#include "Platform/LatestResultRunner.h"
#include "Core/Storage/StorageModels.h"
#include "Utilities/AppLanguage.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class AnalysisManaging;
class AnalyticsService;
class SettingsStore;

// The model of the Other and Export tabs: the application-wide preferences
// (analytics, taskbar presence, timeline icons, goal pop-ups, timelapses,
// the model output language, the interface language and appearance), the
// Markdown export of a range of logical days, and the reprocessing of one
// day. Dates are exchanged with the views as "yyyy-MM-dd" day strings.
class OtherSettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY changed)
    // Under the crash-report and usage toggle: that this build sends nothing,
    // when it has neither service; empty otherwise.
    Q_PROPERTY(QString analyticsSubtitle READ analyticsSubtitle CONSTANT)
    Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY changed)
    Q_PROPERTY(bool showTimelineAppIcons READ showTimelineAppIcons WRITE setShowTimelineAppIcons NOTIFY changed)
    Q_PROPERTY(bool showDailyGoalPopups READ showDailyGoalPopups WRITE setShowDailyGoalPopups NOTIFY changed)
    Q_PROPERTY(bool saveAllTimelapsesToDisk READ saveAllTimelapsesToDisk WRITE setSaveAllTimelapsesToDisk NOTIFY changed)
    Q_PROPERTY(QString outputLanguageOverride READ outputLanguageOverride WRITE setOutputLanguageOverride NOTIFY changed)
    Q_PROPERTY(bool isOutputLanguageOverrideSaved READ isOutputLanguageOverrideSaved NOTIFY changed)
    Q_PROPERTY(QStringList appLanguageTitles READ appLanguageTitles CONSTANT)
    Q_PROPERTY(int appLanguageIndex READ appLanguageIndex NOTIFY changed)
    Q_PROPERTY(QStringList appearanceTitles READ appearanceTitles CONSTANT)
    Q_PROPERTY(int appearanceIndex READ appearanceIndex NOTIFY changed)

    Q_PROPERTY(QString exportStartDay READ exportStartDay WRITE setExportStartDay NOTIFY changed)
    Q_PROPERTY(QString exportEndDay READ exportEndDay WRITE setExportEndDay NOTIFY changed)
    Q_PROPERTY(bool isExportRangeValid READ isExportRangeValid NOTIFY changed)
    Q_PROPERTY(bool isExportingTimelineRange READ isExportingTimelineRange NOTIFY changed)
    Q_PROPERTY(QString exportStatusMessage READ exportStatusMessage NOTIFY changed)
    Q_PROPERTY(QString exportErrorMessage READ exportErrorMessage NOTIFY changed)
    Q_PROPERTY(QString reprocessDay READ reprocessDay WRITE setReprocessDay NOTIFY changed)
    Q_PROPERTY(QString reprocessDayText READ reprocessDayText NOTIFY changed)
    Q_PROPERTY(bool isReprocessingDay READ isReprocessingDay NOTIFY changed)
    Q_PROPERTY(QString reprocessStatusMessage READ reprocessStatusMessage NOTIFY changed)
    Q_PROPERTY(QString reprocessErrorMessage READ reprocessErrorMessage NOTIFY changed)
    Q_PROPERTY(bool showReprocessDayConfirm READ showReprocessDayConfirm WRITE setShowReprocessDayConfirm NOTIFY changed)

public:
    struct Dependencies {
        SettingsStore* settings = nullptr;
        AnalyticsService* analytics = nullptr;
        AnalysisManaging* analysis = nullptr;
        // Shows or hides the application's taskbar presence at once.
        std::function<void(bool regular)> setRegularActivationPolicy;
        // One day's cards, none when the day cannot be read; run on a worker thread.
        std::function<std::optional<QList<TimelineCard>>(const QString& day)> readDay;
        // Asks where to save (a file dialog); empty when cancelled.
        std::function<QString(const QString& proposedName)> chooseSaveLocation;
        std::function<QDateTime()> now;
        // Whether this build has a crash-report or usage-data service to send to.
        bool sendsTelemetry = true;
    };

    explicit OtherSettingsViewModel(Dependencies deps, QObject* parent = nullptr);

    bool analyticsEnabled() const { return m_analyticsEnabled; }
    void setAnalyticsEnabled(bool enabled);
    Q_INVOKABLE void refreshAnalyticsState();
    QString analyticsSubtitle() const;
    bool showDockIcon() const { return m_showDockIcon; }
    void setShowDockIcon(bool show);
    bool showTimelineAppIcons() const { return m_showTimelineAppIcons; }
    void setShowTimelineAppIcons(bool show);
    bool showDailyGoalPopups() const { return m_showDailyGoalPopups; }
    void setShowDailyGoalPopups(bool show);
    bool saveAllTimelapsesToDisk() const { return m_saveAllTimelapses; }
    void setSaveAllTimelapsesToDisk(bool save);

    QString outputLanguageOverride() const { return m_outputLanguageOverride; }
    void setOutputLanguageOverride(const QString& text);
    bool isOutputLanguageOverrideSaved() const { return m_outputLanguageSaved; }
    Q_INVOKABLE void markOutputLanguageOverrideEdited();
    Q_INVOKABLE void saveOutputLanguageOverride();
    Q_INVOKABLE void resetOutputLanguageOverride();

    // The languages the picker offers: the system's and those whose texts ship.
    static QList<AppLanguage> offeredAppLanguages();
    QStringList appLanguageTitles() const;
    int appLanguageIndex() const;
    Q_INVOKABLE void selectAppLanguage(int index);
    QStringList appearanceTitles() const;
    int appearanceIndex() const;
    Q_INVOKABLE void selectAppearance(int index);

    QString exportStartDay() const { return m_exportStart; }
    void setExportStartDay(const QString& day);
    QString exportEndDay() const { return m_exportEnd; }
    void setExportEndDay(const QString& day);
    bool isExportRangeValid() const;
    bool isExportingTimelineRange() const { return m_isExporting; }
    QString exportStatusMessage() const { return m_exportStatus; }
    QString exportErrorMessage() const { return m_exportError; }
    QString reprocessDay() const { return m_reprocessDay; }
    void setReprocessDay(const QString& day);
    // The logical day that will be reprocessed, "yyyy-MM-dd".
    QString reprocessDayText() const { return logicalDay(m_reprocessDay); }
    bool isReprocessingDay() const { return m_isReprocessing; }
    QString reprocessStatusMessage() const { return m_reprocessStatus; }
    QString reprocessErrorMessage() const { return m_reprocessError; }
    bool showReprocessDayConfirm() const { return m_showReprocessConfirm; }
    void setShowReprocessDayConfirm(bool show);

    // The logical day a picked calendar day stands for at this moment.
    QString logicalDay(const QString& day) const;
    // A pill's text: the logical day of a picked day, "Dec 9, 2025".
    Q_INVOKABLE QString pillText(const QString& day) const;
    Q_INVOKABLE void exportTimelineRange();
    Q_INVOKABLE void reprocessSelectedDay();

    static QString proposedFileName(const QString& firstDay, const QString& lastDay);
    static QString exportSeparator() { return QStringLiteral("\n\n---\n\n"); }

signals:
    void changed();

private:
    struct ExportResult {
        QString text;
        int dayCount = 0;
        int cardCount = 0;
        QString unreadableDay; // set when a day could not be read
    };
    void finishExport(const ExportResult& result, const QString& first, const QString& last);
    void storeBool(const QString& key, bool value);
    void capture(const QString& event, const QVariantMap& properties = {});
    QDateTime now() const;
    QString today() const;

    Dependencies m_deps;
    bool m_analyticsEnabled = true;
    bool m_showDockIcon = true;
    bool m_showTimelineAppIcons = true;
    bool m_showDailyGoalPopups = true;
    bool m_saveAllTimelapses = false;
    QString m_outputLanguageOverride;
    bool m_outputLanguageSaved = true;
    QString m_exportStart;
    QString m_exportEnd;
    bool m_isExporting = false;
    QString m_exportStatus;
    QString m_exportError;
    QString m_reprocessDay;
    bool m_isReprocessing = false;
    QString m_reprocessStatus;
    QString m_reprocessError;
    bool m_showReprocessConfirm = false;
    LatestResultRunner m_export;
};
