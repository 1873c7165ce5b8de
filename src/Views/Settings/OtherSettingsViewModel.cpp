#include "Views/Settings/OtherSettingsViewModel.h"

#include "Core/Analysis/AnalysisManager.h"
#include "Core/Recording/RecordingPreferences.h"
#include "Core/Recording/TimelapseStorageManager.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/AppLanguage.h"
#include "Utilities/LocalizedDates.h"
#include "Utilities/OmbrixAppearance.h"
#include "Models/Timeline/TimelineClipboardFormatter.h"
#include "Utilities/TimelineWeekRange.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kShowDockIcon = QStringLiteral("showDockIcon");
const QString kShowTimelineAppIcons = QStringLiteral("showTimelineAppIcons");
const QString kSaveAllTimelapses = QStringLiteral("saveAllTimelapsesToDisk");
const QString kOutputLanguage = QStringLiteral("llmOutputLanguageOverride");

QDate parseDay(const QString& day) { return QDate::fromString(day, QStringLiteral("yyyy-MM-dd")); }
QString dayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
QDateTime noonOf(const QDate& date) { return QDateTime(date, QTime(12, 0)); }

} // namespace

OtherSettingsViewModel::OtherSettingsViewModel(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    if (m_deps.analytics)
        m_analyticsEnabled = m_deps.analytics->isOptedIn();
    if (SettingsStore* s = m_deps.settings) {
        const QJsonValue dock = s->value(kShowDockIcon);
        m_showDockIcon = dock.isBool() ? dock.toBool() : true;
        const QJsonValue icons = s->value(kShowTimelineAppIcons);
        m_showTimelineAppIcons = icons.isBool() ? icons.toBool() : true;
        m_showDailyGoalPopups = DayGoalPreferences::showDailyGoalPopups(*s);
        m_saveAllTimelapses = TimelapsePreferences::saveAllTimelapsesToDisk(*s);
        m_outputLanguageOverride = s->stringValue(kOutputLanguage).value_or(QString());
    }
    m_exportStart = today();
    m_exportEnd = today();
    m_reprocessDay = today();
}

QDateTime OtherSettingsViewModel::now() const { return m_deps.now ? m_deps.now() : QDateTime::currentDateTime(); }

QString OtherSettingsViewModel::today() const
{
    return dayText(timelineDisplayDate(now(), now()).date());
}

void OtherSettingsViewModel::capture(const QString& event, const QVariantMap& properties)
{
    if (m_deps.analytics)
        m_deps.analytics->capture(event, properties);
}

void OtherSettingsViewModel::storeBool(const QString& key, bool value)
{
    if (m_deps.settings)
        m_deps.settings->setBool(key, value);
}

// MARK: General preferences

void OtherSettingsViewModel::setAnalyticsEnabled(bool enabled)
{
    if (enabled == m_analyticsEnabled)
        return;
    m_analyticsEnabled = enabled;
    emit changed();
    if (m_deps.analytics)
        m_deps.analytics->setOptIn(enabled);
}

QString OtherSettingsViewModel::analyticsSubtitle() const
{
    return m_deps.sendsTelemetry
               ? QString()
               : tr("This build sends nothing: it has no crash-report or usage-data service to send to.");
}

void OtherSettingsViewModel::refreshAnalyticsState()
{
    if (m_deps.analytics)
        setAnalyticsEnabled(m_deps.analytics->isOptedIn());
}

void OtherSettingsViewModel::setShowDockIcon(bool show)
{
    if (show == m_showDockIcon)
        return;
    m_showDockIcon = show;
    storeBool(kShowDockIcon, show);
    if (m_deps.setRegularActivationPolicy)
        m_deps.setRegularActivationPolicy(show);
    emit changed();
}

void OtherSettingsViewModel::setShowTimelineAppIcons(bool show)
{
    if (show == m_showTimelineAppIcons)
        return;
    m_showTimelineAppIcons = show;
    storeBool(kShowTimelineAppIcons, show);
    emit changed();
}

void OtherSettingsViewModel::setShowDailyGoalPopups(bool show)
{
    if (show == m_showDailyGoalPopups)
        return;
    m_showDailyGoalPopups = show;
    if (m_deps.settings)
        DayGoalPreferences::setShowDailyGoalPopups(*m_deps.settings, show);
    emit changed();
}

void OtherSettingsViewModel::setSaveAllTimelapsesToDisk(bool save)
{
    if (save == m_saveAllTimelapses)
        return;
    m_saveAllTimelapses = save;
    storeBool(kSaveAllTimelapses, save);
    emit changed();
}

void OtherSettingsViewModel::setOutputLanguageOverride(const QString& text)
{
    if (text == m_outputLanguageOverride)
        return;
    m_outputLanguageOverride = text;
    markOutputLanguageOverrideEdited();
    emit changed();
}

void OtherSettingsViewModel::markOutputLanguageOverrideEdited()
{
    const QString stored = m_deps.settings ? m_deps.settings->stringValue(kOutputLanguage).value_or(QString()) : QString();
    const bool saved = m_outputLanguageOverride.trimmed() == stored;
    if (saved == m_outputLanguageSaved)
        return;
    m_outputLanguageSaved = saved;
    emit changed();
}

void OtherSettingsViewModel::saveOutputLanguageOverride()
{
    const QString trimmed = m_outputLanguageOverride.trimmed();
    if (m_deps.settings)
        m_deps.settings->setString(kOutputLanguage, trimmed);
    m_outputLanguageOverride = trimmed;
    m_outputLanguageSaved = true;
    emit changed();
}

void OtherSettingsViewModel::resetOutputLanguageOverride()
{
    if (m_deps.settings)
        m_deps.settings->setString(kOutputLanguage, QString());
    m_outputLanguageOverride.clear();
    m_outputLanguageSaved = true;
    emit changed();
}

QList<AppLanguage> OtherSettingsViewModel::offeredAppLanguages()
{
    // Only the English texts ship: the picker offers no language it cannot show.
    return {AppLanguage::system, AppLanguage::english};
}

QStringList OtherSettingsViewModel::appLanguageTitles() const
{
    QStringList titles;
    for (const AppLanguage language : offeredAppLanguages())
        titles.append(appLanguageTitle(language));
    return titles;
}

int OtherSettingsViewModel::appLanguageIndex() const
{
    if (!m_deps.settings)
        return 0;
    // A choice kept from elsewhere that is not offered shows as the system default.
    return std::max(0, int(offeredAppLanguages().indexOf(AppLanguagePreferences::selection(*m_deps.settings))));
}

void OtherSettingsViewModel::selectAppLanguage(int index)
{
    const QList<AppLanguage> languages = offeredAppLanguages();
    if (index < 0 || index >= languages.size() || index == appLanguageIndex() || !m_deps.settings)
        return;
    AppLanguagePreferences::setSelection(languages.at(index), *m_deps.settings);
    emit changed();
}

QStringList OtherSettingsViewModel::appearanceTitles() const
{
    return {ombrixAppearanceTitle(OmbrixAppearance::system), ombrixAppearanceTitle(OmbrixAppearance::light),
            ombrixAppearanceTitle(OmbrixAppearance::dark)};
}

int OtherSettingsViewModel::appearanceIndex() const
{
    return m_deps.settings ? int(currentOmbrixAppearance(*m_deps.settings)) : 0;
}

void OtherSettingsViewModel::selectAppearance(int index)
{
    if (index < 0 || index > 2 || index == appearanceIndex() || !m_deps.settings)
        return;
    const auto appearance = OmbrixAppearance(index);
    m_deps.settings->setString(ombrixAppearanceKey(), ombrixAppearanceText(appearance));
    emit changed();
    capture(QStringLiteral("appearance_changed"), {{QStringLiteral("appearance"), ombrixAppearanceText(appearance)}});
}

// MARK: Export and reprocessing

QString OtherSettingsViewModel::logicalDay(const QString& day) const
{
    const QDate date = parseDay(day);
    if (!date.isValid())
        return {};
    return dayText(timelineDisplayDate(noonOf(date).addSecs(-12 * 3600), now()).date());
}

QString OtherSettingsViewModel::pillText(const QString& day) const
{
    static const SkeletonDateFormatter formatter(QStringLiteral("MMMdyyyy"));
    const QDate date = parseDay(logicalDay(day));
    return date.isValid() ? formatter.format(noonOf(date)) : QString();
}

void OtherSettingsViewModel::setExportStartDay(const QString& day)
{
    if (day == m_exportStart || !parseDay(day).isValid())
        return;
    m_exportStart = day;
    emit changed();
}

void OtherSettingsViewModel::setExportEndDay(const QString& day)
{
    if (day == m_exportEnd || !parseDay(day).isValid())
        return;
    m_exportEnd = day;
    emit changed();
}

void OtherSettingsViewModel::setReprocessDay(const QString& day)
{
    if (day == m_reprocessDay || !parseDay(day).isValid())
        return;
    m_reprocessDay = day;
    emit changed();
}

void OtherSettingsViewModel::setShowReprocessDayConfirm(bool show)
{
    if (show == m_showReprocessConfirm)
        return;
    m_showReprocessConfirm = show;
    emit changed();
}

bool OtherSettingsViewModel::isExportRangeValid() const
{
    return parseDay(logicalDay(m_exportStart)) <= parseDay(logicalDay(m_exportEnd));
}

QString OtherSettingsViewModel::proposedFileName(const QString& firstDay, const QString& lastDay)
{
    return QStringLiteral("Ombrix timeline %1 to %2.md").arg(firstDay, lastDay);
}

void OtherSettingsViewModel::exportTimelineRange()
{
    if (m_isExporting)
        return;
    const QString first = logicalDay(m_exportStart);
    const QString last = logicalDay(m_exportEnd);
    if (parseDay(first) > parseDay(last)) {
        m_exportError = tr("Start date must be on or before end date.");
        m_exportStatus.clear();
        emit changed();
        return;
    }
    m_isExporting = true;
    m_exportStatus.clear();
    m_exportError.clear();
    emit changed();

    // The days are read on a worker; the model stays until the export ends.
    const auto readDay = m_deps.readDay;
    const QDateTime at = now();
    m_export.run([readDay, first, last, at] {
        ExportResult result;
        QStringList sections;
        for (QDate day = parseDay(first); day.isValid() && day <= parseDay(last); day = day.addDays(1)) {
            const std::optional<QList<TimelineCard>> cards =
                readDay ? readDay(dayText(day)) : std::optional<QList<TimelineCard>>(QList<TimelineCard>());
            if (!cards) {
                result.unreadableDay = dayText(day);
                break;
            }
            result.cardCount += int(cards->size());
            sections.append(TimelineClipboardFormatter::makeMarkdown(noonOf(day), *cards, at));
            ++result.dayCount;
        }
        result.text = sections.join(exportSeparator());
        return result;
    }, [this, first, last](const ExportResult& result) { finishExport(result, first, last); });
}

void OtherSettingsViewModel::finishExport(const ExportResult& result, const QString& first, const QString& last)
{
    const auto done = [this] {
        m_isExporting = false;
        emit changed();
    };
    if (!result.unreadableDay.isEmpty()) {
        m_exportStatus.clear();
        m_exportError = tr("Couldn't read the timeline of %1. Nothing was exported.").arg(result.unreadableDay);
        done();
        return;
    }
    const QString path = m_deps.chooseSaveLocation ? m_deps.chooseSaveLocation(proposedFileName(first, last)) : QString();
    if (path.isEmpty()) {
        m_exportStatus.clear();
        m_exportError = tr("Export canceled");
        done();
        return;
    }
    QSaveFile file(path);
    const QByteArray bytes = result.text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_exportStatus.clear();
        m_exportError = tr("Couldn't save file: %1").arg(file.errorString());
        done();
        return;
    }
    const QFileInfo info(path);
    m_exportError.clear();
    //: Timeline export success. Counts are labeled totals, not English word suffixes.
    m_exportStatus = tr("Saved to %1. Activities: %2; days: %3.")
                         .arg(info.fileName(), QString::number(result.cardCount), QString::number(result.dayCount));
    capture(QStringLiteral("timeline_exported"), {{QStringLiteral("start_day"), first},
                                                  {QStringLiteral("end_day"), last},
                                                  {QStringLiteral("day_count"), result.dayCount},
                                                  {QStringLiteral("activity_count"), result.cardCount},
                                                  {QStringLiteral("format"), QStringLiteral("markdown")},
                                                  {QStringLiteral("file_extension"), info.suffix().toLower()}});
    done();
}

void OtherSettingsViewModel::reprocessSelectedDay()
{
    if (m_isReprocessing)
        return;
    const QString day = logicalDay(m_reprocessDay);
    m_isReprocessing = true;
    m_reprocessError.clear();
    m_reprocessStatus = tr("Starting reprocess for %1…").arg(day);
    emit changed();
    if (!m_deps.analysis) {
        m_reprocessError = tr("Analysis is not available.");
        m_isReprocessing = false;
        emit changed();
        return;
    }
    // The manager checks the captures and the provider before it deletes
    // anything; a refusal arrives as the error.
    QPointer<OtherSettingsViewModel> self(this);
    m_deps.analysis->reprocessDay(
        day,
        [self](const QString& line) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, line] {
                if (!self)
                    return;
                self->m_reprocessStatus = line;
                emit self->changed();
            });
        },
        [self](const std::optional<ProviderError>& error) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, error] {
                if (!self)
                    return;
                if (error)
                    self->m_reprocessError = error->localizedDescription;
                self->m_isReprocessing = false;
                emit self->changed();
            });
        });
}
