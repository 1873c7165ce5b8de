#include "Views/Daily/DailyPageModel.h"

#include "Core/Daily/DailyRecapGenerator.h"
#include "Core/Daily/DailyRecapPrompts.h"
#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Core/Daily/DailyRecapSourceDays.h"
#include "Core/Daily/DailyStandupRegeneration.h"
#include "Core/Storage/CategoryStore.h"
#include "Core/Storage/StorageManager.h"
#include "Models/FeatureAccessRequirements.h"
#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/LocalizedDates.h"
#include "Utilities/TextTrimming.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>

#include <utility>

namespace {

const QString kHighlights = QStringLiteral("highlights");

QVariantList itemsJson(const QList<DailyBulletItem>& items)
{
    QVariantList list;
    for (const DailyBulletItem& item : items)
        list.append(QVariantMap{{QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("text"), elidedBody(item.text)}});
    return list;
}

qsizetype indexOf(const QList<DailyBulletItem>& items, const QString& id)
{
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull())
        return -1;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).id == uuid)
            return i;
    return -1;
}

// A day in the person's locale, through a skeleton ("EEEEMMMMd").
QString formatDay(const QDate& day, const QString& skeleton)
{
    return SkeletonDateFormatter::shared(skeleton).format(QDateTime(day, QTime(12, 0), QTimeZone::systemTimeZone()));
}

} // namespace

DailyPageServices DailyPageServices::standard(const Clock& clock)
{
    DailyPageServices services;
    services.storage = &StorageManager::shared();
    services.settings = &SettingsStore::standard();
    services.clock = &clock;
    services.availability = [] { return DailyRecapGenerator::shared().availabilitySnapshot(); };
    services.generate = [](const DailyRecapGenerationContext& context, const std::shared_ptr<CancellationToken>& token) {
        return DailyRecapGenerator::shared().generate(context, token);
    };
    services.authorizationStatus = [](const std::function<void(NotificationService::AuthorizationStatus)>& done) {
        if (NotificationService* service = NotificationService::shared())
            service->authorizationStatus(done);
        else
            done(NotificationService::AuthorizationStatus::notDetermined);
    };
    services.notifyReady = [](const QString& day) {
        if (NotificationService* service = NotificationService::shared())
            service->scheduleDailyRecapReadyNotification(day);
    };
    services.capture = [](const QString& event, const QVariantMap& properties) {
        AnalyticsService::shared().capture(event, properties);
    };
    services.categories = [] { return CategoryStore::shared().categories(); };
    services.hostedServiceAvailable = [] { return OmbrixBackendConfiguration::endpoint(SettingsStore::standard()).has_value(); };
    services.setClipboard = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return services;
}

DailyPageModel::DailyPageModel(DailyPageServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_storageQueue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.dailyStandupStorage"), QualityOfService::Utility))
{
    m_selectedDate = now();
    m_shownDay = dayString();
    // The page is made at launch, before a first set-up may have chosen the
    // analysis provider: the first choice is made when the page is shown.
    m_provider = DailyRecapProviders::stored(*m_services.settings).value_or(DailyRecapProvider::none);
    if (m_provider == DailyRecapProvider::ombrix && !hostedServiceAvailable())
        m_provider = DailyRecapProvider::none;
    connect(this, &DailyPageModel::draftChanged, this, &DailyPageModel::syncLists);
    syncLists();
    connect(this, &DailyPageModel::providersChanged, this, [this] { m_providerRowModel->setItems(providerRows()); });
    m_providerRowModel->setItems(providerRows());
    m_accessRequest.setSingleShot(true);
    m_accessRequest.setTimerType(Qt::PreciseTimer);
    m_accessRequest.setInterval(m_services.accessRequestDelayMs);
    connect(&m_accessRequest, &QTimer::timeout, this, &DailyPageModel::startAccessFlow);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(m_services.saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { writeDraft(m_pendingSaveDay, m_draft); });
    m_copyReset.setSingleShot(true);
    m_copyReset.setInterval(m_services.transientResetMs);
    connect(&m_copyReset, &QTimer::timeout, this, [this] {
        m_copied = false;
        emit actionsChanged();
    });
    m_regenerateReset.setSingleShot(true);
    m_regenerateReset.setInterval(m_services.transientResetMs);
    connect(&m_regenerateReset, &QTimer::timeout, this, [this] { setRegenerateState(RegenerateState::idle); });
    m_dots.setInterval(450);
    connect(&m_dots, &QTimer::timeout, this, [this] {
        m_dotsPhase = m_dotsPhase % 3 + 1;
        emit actionsChanged();
    });
    connect(m_services.settings, &SettingsStore::changed, this, [this](const QString& key) {
        if (key != DailyRecapProviders::unlockedKey())
            return;
        if (!isUnlocked()) {
            m_step = Step::intro;
            resetAccessRequest();
            recheckNotifications();
        }
        emit gateChanged();
    });
}

DailyPageModel::~DailyPageModel()
{
    flushPendingSave();
    if (m_regeneration)
        m_regeneration->cancel();
    for (const std::weak_ptr<CancellationToken>& run : std::as_const(m_detachedRuns))
        if (const std::shared_ptr<CancellationToken> token = run.lock())
            token->cancel();
    m_storageQueue.reset(); // joins after the queued writes
}

QDateTime DailyPageModel::now() const { return m_services.clock->now().toTimeZone(m_services.zone); }

// MARK: Gate

bool DailyPageModel::isUnlocked() const { return m_services.settings->boolValue(DailyRecapProviders::unlockedKey(), false); }

bool DailyPageModel::hasMinimumAccess() const { return m_batchCount >= FeatureAccessRequirements::dailyRequiredBatchCount; }

QString DailyPageModel::accessStep() const
{
    switch (m_step) {
    case Step::intro: return QStringLiteral("intro");
    case Step::notifications: return QStringLiteral("notifications");
    case Step::provider: return QStringLiteral("provider");
    }
    return {};
}

QString DailyPageModel::progressText() const { return FeatureAccessRequirements::progressText(m_batchCount, 5); }

QString DailyPageModel::betaNotice()
{
    return tr("Daily is a new way to visualize your day and turn it into a standup update fast.");
}

// Notifications reach the person through the desktop's notification server
// (org.freedesktop.Notifications); there is no permission to grant, only a
// server that runs or not.
QString DailyPageModel::notificationMessage() const
{
    switch (m_status) {
    case NotificationService::AuthorizationStatus::denied:
        return tr("Notifications are currently off for Ombrix. Turn them on in your desktop's notification "
                  "settings, then check again to finish unlocking Daily.");
    case NotificationService::AuthorizationStatus::authorized:
        return tr("Notifications are already enabled. We'll open Daily automatically.");
    default:
        return tr("No notification server is running. Start your desktop's notification service (on a plain "
                  "window manager, a notification daemon such as dunst), then check again.");
    }
}

QString DailyPageModel::notificationButtonTitle() const
{
    if (m_checkingStatus || m_requestingPermission)
        return tr("Checking...");
    switch (m_status) {
    case NotificationService::AuthorizationStatus::authorized: return tr("Opening Daily...");
    default: return tr("Check again");
    }
}

void DailyPageModel::pageShown()
{
    m_isShown = true;
    refreshAccessProgress();
    m_provider = loadProvider();
    emit providersChanged();
    refreshProviderAvailability();
    recheckNotifications();
    refreshDay();
}

void DailyPageModel::pageHidden()
{
    m_isShown = false;
    // The request pending from the intro goes with it; the intro shown next starts idle.
    resetAccessRequest();
    flushPendingSave();
    cancelRegeneration();
}

void DailyPageModel::refreshAccessProgress()
{
    StorageManager* storage = m_services.storage;
    m_batchCounts.run(
        [storage] {
            int count = 0;
            try {
                count = storage->countCompletedAnalysisBatchesForWeeklyAccess();
            } catch (...) {
            }
            return count;
        },
        [this](int count) {
            m_batchCount = count;
            m_accessKnown = true;
            emit gateChanged();
            if (std::exchange(m_continueAccessFlow, false))
                continueAccessFlow();
        });
}

void DailyPageModel::requestAccess()
{
    if (!canRequestAccess() || m_accessRequestGranted)
        return;
    m_accessRequestGranted = true;
    triggerConfetti();
    m_accessRequest.start();
}

void DailyPageModel::resetAccessRequest()
{
    m_accessRequest.stop();
    if (std::exchange(m_accessRequestGranted, false))
        emit gateChanged();
}

void DailyPageModel::startAccessFlow()
{
    // Goes on once the batches are counted afresh.
    m_continueAccessFlow = true;
    refreshAccessProgress();
}

void DailyPageModel::continueAccessFlow()
{
    if (!hasMinimumAccess())
        return;
    send(QStringLiteral("daily_access_requested"), {{QStringLiteral("source"), QStringLiteral("daily_intro")}});
    refreshProviderAvailability();
    m_step = m_status == NotificationService::AuthorizationStatus::authorized ? Step::provider : Step::notifications;
    emit gateChanged();
}

void DailyPageModel::triggerConfetti()
{
    ++m_confetti;
    emit gateChanged();
}

void DailyPageModel::handleNotificationAction()
{
    // Nothing to ask for here: the button reads the status again.
    if (m_status == NotificationService::AuthorizationStatus::authorized)
        advanceToProviderStep();
    else
        recheckNotifications();
}

void DailyPageModel::recheckNotifications()
{
    if (m_checkingStatus || m_requestingPermission)
        return;
    m_checkingStatus = true;
    emit gateChanged();
    QPointer<DailyPageModel> self(this);
    m_services.authorizationStatus([self](NotificationService::AuthorizationStatus status) {
        if (!self)
            return;
        self->m_checkingStatus = false;
        self->m_status = status;
        emit self->gateChanged();
        if (!self->isUnlocked() && status == NotificationService::AuthorizationStatus::authorized
            && self->m_step == Step::notifications)
            self->advanceToProviderStep();
    });
}

void DailyPageModel::advanceToProviderStep()
{
    m_provider = loadProvider();
    refreshProviderAvailability();
    m_step = Step::provider;
    emit gateChanged();
    emit providersChanged();
}

// MARK: Picker

void DailyPageModel::refreshProviderAvailability()
{
    m_refreshingAvailability = true;
    emit providersChanged();
    m_availabilityRuns.run(m_services.availability, [this](const DailyRecapAvailabilityMap& map) {
        m_availability = map;
        m_refreshingAvailability = false;
        emit providersChanged();
    });
}

bool DailyPageModel::hostedServiceAvailable() const
{
    return !m_services.hostedServiceAvailable || m_services.hostedServiceAvailable();
}

DailyRecapProvider DailyPageModel::loadProvider()
{
    return DailyRecapProviders::load(*m_services.settings, hostedServiceAvailable());
}

QVariantList DailyPageModel::providerRows() const
{
    QVariantList rows;
    const bool hosted = hostedServiceAvailable();
    for (DailyRecapProvider provider : DailyRecapProviders::allCases()) {
        // Only what this build can use is offered.
        if (provider == DailyRecapProvider::ombrix && !hosted)
            continue;
        const DailyRecapProviderAvailability availability =
            m_availability.value(provider, {true, DailyRecapProviders::pickerSubtitle(provider)});
        rows.append(QVariantMap{{QStringLiteral("raw"), DailyRecapProviders::rawValue(provider)},
                                {QStringLiteral("name"), DailyRecapProviders::displayName(provider)},
                                {QStringLiteral("detail"), availability.detail},
                                {QStringLiteral("available"), availability.isAvailable},
                                {QStringLiteral("selected"), provider == m_provider}});
    }
    return rows;
}

bool DailyPageModel::canContinue() const
{
    if (m_refreshingAvailability && m_availability.isEmpty())
        return false;
    return m_availability.value(m_provider, {true, QString()}).isAvailable;
}

bool DailyPageModel::canRegenerate() const
{
    if (m_provider == DailyRecapProvider::none)
        return false;
    return m_availability.value(m_provider, {true, QString()}).isAvailable;
}

QString DailyPageModel::providerTooltip() const
{
    return tr("Daily recap provider: %1").arg(DailyRecapProviders::selectionLabel(m_provider));
}

void DailyPageModel::selectProvider(const QString& rawValue)
{
    const std::optional<DailyRecapProvider> chosen = DailyRecapProviders::fromRawValue(rawValue);
    if (!chosen || *chosen == m_provider || (*chosen == DailyRecapProvider::ombrix && !hostedServiceAvailable()))
        return;
    const DailyRecapProvider previous = m_provider;
    m_provider = *chosen;
    DailyRecapProviders::save(m_provider, *m_services.settings);
    cancelRegeneration();
    m_loadedDay.reset();
    m_loadedFallbackSourceDay.reset();
    const std::optional<QString> model = DailyRecapProviders::modelOrTool(m_provider, *m_services.settings);
    send(QStringLiteral("daily_provider_selected"),
         {{QStringLiteral("previous_daily_provider"), DailyRecapProviders::rawValue(previous)},
          {QStringLiteral("previous_daily_provider_label"), DailyRecapProviders::displayName(previous)},
          {QStringLiteral("daily_provider"), DailyRecapProviders::rawValue(m_provider)},
          {QStringLiteral("daily_provider_label"), DailyRecapProviders::displayName(m_provider)},
          {QStringLiteral("daily_runtime"), DailyRecapProviders::runtimeLabel(m_provider)},
          {QStringLiteral("daily_model_or_tool"), model ? QVariant(*model) : QVariant()}});
    emit providersChanged();
    refreshDay();
}

void DailyPageModel::finishProviderOnboarding()
{
    if (!canContinue())
        return;
    // Today, freshly loaded.
    cancelRegeneration();
    m_loadedDay.reset();
    m_loadedFallbackSourceDay.reset();
    const QDateTime today = now();
    if (m_services.selectDate)
        m_services.selectDate(today);
    setSelectedDate(today);
    refreshDay();
    completeUnlock();
    if (m_provider != DailyRecapProvider::none)
        regenerate();
}

void DailyPageModel::completeUnlock()
{
    send(QStringLiteral("daily_unlocked"), {});
    m_services.settings->setBool(DailyRecapProviders::unlockedKey(), true);
    emit gateChanged();
}

// MARK: Day

QDate DailyPageModel::displayDay(const QDateTime& date, const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime localDate = date.toTimeZone(zone);
    const QDateTime localNow = now.toTimeZone(zone);
    QDate day = localDate.date();
    if (localNow.time().hour() < 4 && day == localNow.date())
        day = day.addDays(-1);
    return day;
}

DailyStandupDayInfo DailyPageModel::shownDay() const
{
    const QDate day = displayDay(m_selectedDate, now(), m_services.zone);
    return dailyDayInfo(QDateTime(day, QTime(12, 0), m_services.zone), m_services.zone);
}

QString DailyPageModel::dayString() const { return shownDay().dayString; }

void DailyPageModel::setSelectedDate(const QDateTime& date)
{
    if (!date.isValid() || date == m_selectedDate)
        return;
    m_selectedDate = date;
    emit dayChanged();
    emit draftChanged();
    // Another time of the same logical day reloads it too; a running
    // regeneration goes on for the day it was started for.
    if (dayString() != m_shownDay)
        detachRegeneration();
    refreshDay();
}

QString DailyPageModel::dateTitle() const
{
    const QDateTime current = now();
    const QDate shown = displayDay(m_selectedDate, current, m_services.zone);
    if (shown == displayDay(current, current, m_services.zone))
        return tr("Today, %1").arg(formatDay(shown, QStringLiteral("MMMMd")));
    return formatDay(shown, QStringLiteral("EEEEMMMMd"));
}

bool DailyPageModel::canGoForward() const
{
    const QDateTime current = now();
    return m_selectedDate.toTimeZone(m_services.zone).date().addDays(1) <= displayDay(current, current, m_services.zone);
}

QString DailyPageModel::workflowTitle() const
{
    const QDateTime current = now();
    const QDate shown = displayDay(m_selectedDate, current, m_services.zone);
    const QDate today = displayDay(current, current, m_services.zone);
    if (shown == today)
        return tr("Today so far. Come back tomorrow for the full day view.");
    if (shown == today.addDays(-1))
        return tr("Your workflow yesterday");
    return tr("Your workflow on %1").arg(shortDayLabel(shown));
}

QString DailyPageModel::shortDayLabel(const QDate& day) { return formatDay(day, QStringLiteral("EEEMMMd")); }

QString DailyPageModel::standupHeading() const { return tr("Standup for %1").arg(dateTitle()); }

void DailyPageModel::shiftDate(int days)
{
    const QDateTime moved =
        QDateTime(m_selectedDate.toTimeZone(m_services.zone).date().addDays(days), QTime(12, 0), m_services.zone);
    if (m_services.selectDate)
        m_services.selectDate(moved);
    setSelectedDate(moved);
}

QString DailyPageModel::dayLabel(const QDateTime& date, const QDateTime& now, const QTimeZone& zone)
{
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = displayDay(now, now, zone);
    const qint64 back = day.daysTo(today);
    if (back == 0)
        return tr("Today");
    if (back == 1)
        return tr("Yesterday");
    if (back >= 2 && back <= 6)
        return QLocale().toString(day, QStringLiteral("dddd"));
    return formatDay(day, QStringLiteral("EEEEMMMMd"));
}

QString DailyPageModel::highlightsTitle() const
{
    if (!m_sourceDay)
        return tr("Recent highlights");
    return tr("Highlights from %1").arg(dayLabel(m_sourceDay->startOfDay, now(), m_services.zone));
}

QString DailyPageModel::tasksTitle() const
{
    return tr("Tasks for %1").arg(dayLabel(shownDay().startOfDay, now(), m_services.zone));
}

// MARK: Draft load and save

struct DailyPageModel::DayLoad {
    DailyStandupDayInfo day;
    std::optional<DailyStandupDayInfo> sourceDay;
    std::optional<DailyStandupEntry> entry;
    DailyWorkflowComputationResult workflow;
};

void DailyPageModel::refreshDay()
{
    // An edit still waiting for its 250 ms belongs to the day it was made on.
    flushPendingSave();
    const DailyStandupDayInfo day = shownDay();
    m_shownDay = day.dayString;
    const int generation = ++m_dayGeneration;
    m_dayLoading = true;
    emit dayChanged();
    QPointer<DailyPageModel> self(this);
    StorageManager* storage = m_services.storage;
    const QTimeZone zone = m_services.zone;
    const QList<TimelineCategory> categories = m_services.categories ? m_services.categories() : QList<TimelineCategory>();
    m_storageQueue->async([self, generation, storage, zone, categories, day] {
        DayLoad load{day, findRecapSourceDay(*storage, day, 120, zone), storage->fetchDailyStandup(day.dayString), {}};
        load.workflow = DailyWorkflow::compute(storage->fetchTimelineCards(day.dayString), categories);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, load] {
                // Only the newest load applies.
                if (self && generation == self->m_dayGeneration)
                    self->applyDayLoad(load);
            },
            Qt::QueuedConnection);
    });
}

bool DailyPageModel::isRelevantTimelineDayUpdate(const QString& day) const
{
    const DailyStandupDayInfo shown = shownDay();
    if (day == shown.dayString)
        return true;
    for (int back = 1; back <= 3; ++back)
        if (day == shown.startOfDay.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")))
            return true;
    return false;
}

void DailyPageModel::timelineDataUpdated(const QString& day)
{
    if (m_isShown && isRelevantTimelineDayUpdate(day))
        refreshDay();
}

void DailyPageModel::applyDayLoad(const DayLoad& load)
{
    if (m_loadedDay != m_shownDay && std::exchange(m_saveFailed, false))
        emit actionsChanged();
    m_sourceDay = load.sourceDay;
    const QString day = m_shownDay;
    const std::optional<QString> source = m_sourceDay ? std::optional<QString>(m_sourceDay->dayString) : std::nullopt;
    const bool sameDay = m_loadedDay == day;
    const bool sameSource = m_loadedFallbackSourceDay == source;
    const std::optional<DailyStandupEntry>& entry = load.entry;
    m_hasPersistedEntry = entry.has_value();
    if (entry) {
        if (!sameDay) {
            m_loadedDay = day;
            m_loadedFallbackSourceDay = source;
            std::optional<DailyStandupDraft> stored = DailyStandupDraft::fromPayloadJSON(entry->payloadJSON);
            if (stored && !stored->generation)
                stored->generation = DailyStandupGenerationMetadata::legacyOmbrix();
            m_draft = stored ? *stored
                             : (m_provider == DailyRecapProvider::none ? DailyStandupDraft::noProviderSelected()
                                : m_sourceDay                           ? DailyStandupDraft::defaultDraft()
                                                                        : DailyStandupDraft::insufficientHistory());
        }
    } else if (m_provider == DailyRecapProvider::none) {
        m_loadedDay = day;
        m_loadedFallbackSourceDay = source;
        m_draft = DailyStandupDraft::noProviderSelected();
    } else if (!(sameDay && sameSource)) {
        m_loadedDay = day;
        m_loadedFallbackSourceDay = source;
        m_draft = m_sourceDay ? DailyStandupDraft::defaultDraft() : DailyStandupDraft::insufficientHistory();
    }
    // Loading writes nothing: only the person's edits are saved.
    emit draftChanged();

    const QDateTime current = now();
    const QDate shown = displayDay(m_selectedDate, current, m_services.zone);
    const QDate today = displayDay(current, current, m_services.zone);
    m_workflow.setDay(load.workflow, shown == today, shown == today.addDays(-1), shortDayLabel(shown));
    m_dayLoading = false;
    emit dayChanged();
    if (std::exchange(m_regenerateAfterLoad, false))
        regenerate();
}

void DailyPageModel::editDraft(const std::function<void(DailyStandupDraft&)>& change, bool redraw)
{
    // Typing while a regeneration runs: the person's words win over the run's,
    // which may store only over the row as it was when it started.
    if (m_regeneration) {
        m_regenerationOnShownDay->store(false);
        cancelRegeneration();
    }
    change(m_draft);
    syncLists();
    if (redraw)
        emit draftChanged();
    if (!m_loadedDay)
        return;
    m_pendingSaveDay = *m_loadedDay;
    m_saveTimer.start();
}

void DailyPageModel::flushPendingSave()
{
    if (!m_saveTimer.isActive())
        return;
    m_saveTimer.stop();
    writeDraft(m_pendingSaveDay, m_draft);
}

void DailyPageModel::writeDraft(const QString& day, const DailyStandupDraft& draft)
{
    QPointer<DailyPageModel> self(this);
    StorageManager* storage = m_services.storage;
    m_storageQueue->async([self, storage, day, draft] {
        // Placeholders are not stored unedited; that is no failure.
        enum class Result { skipped, stored, failed };
        const Result result = [&] {
            if (draft == DailyStandupDraft::noProviderSelected())
                return Result::skipped;
            const std::optional<DailyStandupEntry> entry = storage->fetchDailyStandup(day);
            if (!entry && (draft == DailyStandupDraft::defaultDraft() || draft == DailyStandupDraft::insufficientHistory()))
                return Result::skipped;
            // A stored stand-up this version cannot read is never replaced.
            if (entry && !DailyStandupDraft::fromPayloadJSON(entry->payloadJSON))
                return Result::failed;
            return storage->saveDailyStandup(day, draft.toPayloadJSON()) ? Result::stored : Result::failed;
        }();
        QMetaObject::invokeMethod(
            qApp,
            [self, day, result] {
                if (!self)
                    return;
                const bool stored = result == Result::stored;
                if (self->m_loadedDay == day && result != Result::skipped) {
                    self->m_hasPersistedEntry = self->m_hasPersistedEntry || stored;
                    self->m_saveFailed = !stored;
                    emit self->draftChanged();
                    emit self->actionsChanged();
                }
                emit self->draftSaved(day, stored);
            },
            Qt::QueuedConnection);
    });
}

void DailyPageModel::waitForWrites() { m_storageQueue->waitUntilIdle(); }

// MARK: Bullets

QVariantList DailyPageModel::highlights() const { return itemsJson(m_draft.highlights); }
QVariantList DailyPageModel::tasks() const { return itemsJson(m_draft.tasks); }

QList<DailyBulletItem>* DailyPageModel::listFor(const QString& section)
{
    return section == kHighlights ? &m_draft.highlights : &m_draft.tasks;
}

void DailyPageModel::setBulletText(const QString& section, const QString& id, const QString& text)
{
    const qsizetype at = indexOf(*listFor(section), id);
    if (at < 0 || listFor(section)->at(at).text == text)
        return;
    // The field already shows the text: redrawing the rows would take its focus.
    editDraft([&](DailyStandupDraft&) { (*listFor(section))[at].text = text; }, false);
}

QString DailyPageModel::insertBulletAfter(const QString& section, const QString& id)
{
    const qsizetype at = indexOf(*listFor(section), id);
    const DailyBulletItem item{QUuid::createUuid(), QString()};
    editDraft([&](DailyStandupDraft&) { listFor(section)->insert(at < 0 ? listFor(section)->size() : at + 1, item); });
    return item.id.toString(QUuid::WithoutBraces);
}

void DailyPageModel::syncLists()
{
    m_highlightsList.sync(m_draft.highlights);
    m_tasksList.sync(m_draft.tasks);
}

bool DailyPageModel::backspaceInBullet(const QString& section, const QString& id, int modifiers)
{
    // Any modifier (Shift, Control, Alt, Meta, the keypad, AltGr) leaves the key to the field.
    if (Qt::KeyboardModifiers(modifiers) != Qt::NoModifier)
        return false;
    const QList<DailyBulletItem>& items = *listFor(section);
    const qsizetype at = indexOf(items, id);
    if (at < 0 || !items.at(at).text.trimmed().isEmpty())
        return false;
    // After the key: the row may have been typed into or gone meanwhile.
    QMetaObject::invokeMethod(this, [this, section, id] { removeBulletIfStillBlank(section, id); }, Qt::QueuedConnection);
    return true;
}

void DailyPageModel::removeBulletIfStillBlank(const QString& section, const QString& id)
{
    const qsizetype at = indexOf(*listFor(section), id);
    if (at < 0 || !listFor(section)->at(at).text.trimmed().isEmpty())
        return;
    editDraft([&](DailyStandupDraft&) { listFor(section)->removeAt(at); });
}

bool DailyPageModel::moveBullet(const QString& section, const QString& id, const QString& targetId)
{
    const qsizetype from = indexOf(*listFor(section), id);
    const qsizetype to = indexOf(*listFor(section), targetId);
    if (from < 0 || to < 0 || from == to)
        return false;
    editDraft([&](DailyStandupDraft&) { listFor(section)->move(from, to); });
    return true;
}

bool DailyPageModel::moveBulletToEnd(const QString& section, const QString& id)
{
    const qsizetype from = indexOf(*listFor(section), id);
    if (from < 0 || from == listFor(section)->size() - 1)
        return false;
    editDraft([&](DailyStandupDraft&) { listFor(section)->move(from, listFor(section)->size() - 1); });
    return true;
}

void DailyPageModel::setBlockersBody(const QString& text)
{
    if (text == m_draft.blockersBody)
        return;
    editDraft([&](DailyStandupDraft& draft) { draft.blockersBody = text; }, false);
}

void DailyPageModel::setBlockersTitle(const QString& text)
{
    if (text == m_draft.blockersTitle)
        return;
    editDraft([&](DailyStandupDraft& draft) { draft.blockersTitle = text; }, false);
}

QVariantMap DailyPageModel::bulletCardStyle(const QString& section)
{
    const bool highlights = section == kHighlights;
    return {{QStringLiteral("listMinHeight"), highlights ? 154 : 92},
            {QStringLiteral("listViewportHeight"), highlights ? 230 : 142},
            {QStringLiteral("addItemLeftInset"), highlights ? 16 : 26},
            {QStringLiteral("addItemBottomInset"), highlights ? 20 : 24},
            {QStringLiteral("showsBlockers"), !highlights}};
}

QString DailyPageModel::colorForDetail(bool available) const { return available ? QStringLiteral("textSecondary") : QStringLiteral("textMuted"); }

// MARK: Copy

std::optional<QString> DailyPageModel::sanitizedBulletText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const QString& message : DailyStandupPlaceholder::all())
        if (trimmed.compare(message, Qt::CaseInsensitive) == 0)
            return std::nullopt;
    return trimmed;
}

QStringList DailyPageModel::sanitizedBlockers(const QString& text)
{
    QStringList kept;
    for (const QString& line : DailyRecapPrompts::nonEmptyLines(text))
        if (const std::optional<QString> clean = sanitizedBulletText(line))
            kept.append(*clean);
    return kept;
}

QString DailyPageModel::copyText(const DailyStandupDraft& draft, const QString& highlightsTitle, const QString& tasksTitle)
{
    const auto section = [](const QString& title, const QStringList& items) {
        QStringList lines{title};
        for (const QString& item : items)
            lines.append(QStringLiteral("- ") + item);
        if (items.isEmpty())
            lines.append(QStringLiteral("- None right now"));
        return lines;
    };
    const auto clean = [](const QList<DailyBulletItem>& items) {
        QStringList texts;
        for (const DailyBulletItem& item : items)
            if (const std::optional<QString> text = sanitizedBulletText(item.text))
                texts.append(*text);
        return texts;
    };
    QStringList lines = section(highlightsTitle, clean(draft.highlights));
    lines << QString() << section(tasksTitle, clean(draft.tasks));
    lines << QString() << section(QStringLiteral("Blockers"), sanitizedBlockers(draft.blockersBody));
    return lines.join(QLatin1Char('\n'));
}

QString DailyPageModel::copyStandup()
{
    const QString text = copyText(m_draft, highlightsTitle(), tasksTitle());
    if (m_services.setClipboard)
        m_services.setClipboard(text);
    m_copied = true;
    m_copyReset.start();
    emit actionsChanged();
    send(QStringLiteral("daily_standup_copied"), {{QStringLiteral("timeline_day"), dayString()},
                                                  {QStringLiteral("highlights_count"), m_draft.highlights.size()},
                                                  {QStringLiteral("tasks_count"), m_draft.tasks.size()}});
    return text;
}

QString DailyPageModel::copyLabel() const { return m_copied ? tr("Copied") : tr("Copy standup update"); }

QString DailyPageModel::copyAccessibleName() const
{
    return m_copied ? tr("Copied standup update") : tr("Copy standup update");
}

// MARK: Regeneration

QString DailyPageModel::regenerateLabel() const
{
    switch (m_regenerateState) {
    case RegenerateState::regenerating: return tr("Regenerating") + QString(m_dotsPhase, QLatin1Char('.'));
    case RegenerateState::regenerated: return tr("Regenerated");
    case RegenerateState::noData: return tr("No data");
    case RegenerateState::idle: break;
    }
    return tr("Regenerate");
}

QString DailyPageModel::regenerateStateName() const
{
    switch (m_regenerateState) {
    case RegenerateState::idle: return QStringLiteral("idle");
    case RegenerateState::regenerating: return QStringLiteral("regenerating");
    case RegenerateState::regenerated: return QStringLiteral("regenerated");
    case RegenerateState::noData: return QStringLiteral("noData");
    }
    return {};
}

void DailyPageModel::setRegenerateState(RegenerateState state)
{
    m_regenerateState = state;
    if (state == RegenerateState::regenerating) {
        m_dotsPhase = 1;
        m_dots.start();
    } else {
        m_dots.stop();
        m_dotsPhase = 1;
    }
    emit actionsChanged();
}

void DailyPageModel::scheduleRegenerateReset() { m_regenerateReset.start(); }

void DailyPageModel::cancelRegeneration()
{
    if (m_regeneration)
        m_regeneration->cancel();
    forgetRegeneration();
}

void DailyPageModel::detachRegeneration()
{
    if (m_regeneration) {
        m_detachedRuns.removeIf([](const std::weak_ptr<CancellationToken>& run) { return run.expired(); });
        m_detachedRuns.append(m_regeneration);
        m_regenerationOnShownDay->store(false);
    }
    forgetRegeneration();
}

void DailyPageModel::forgetRegeneration()
{
    m_regenerateAfterLoad = false;
    m_regeneration.reset();
    m_regenerationOnShownDay.reset();
    ++m_regenerationGeneration;
    m_regenerateReset.stop();
    if (m_regenerateState != RegenerateState::idle)
        setRegenerateState(RegenerateState::idle);
}

DailyStandupRegenerationEnvironment DailyPageModel::regenerationEnvironment() const
{
    return {m_services.storage, m_services.zone, m_services.generate, m_services.capture, m_services.notifyReady};
}

void DailyPageModel::regenerate()
{
    if (m_regenerateState == RegenerateState::regenerating)
        return;
    const DailyStandupDayInfo target = shownDay();
    if (m_provider == DailyRecapProvider::none) {
        m_draft = DailyStandupDraft::noProviderSelected();
        emit draftChanged();
        setRegenerateState(RegenerateState::idle);
        return;
    }
    // The source day comes with the shown day's load.
    if (m_dayLoading) {
        m_regenerateAfterLoad = true;
        return;
    }
    const std::optional<QString> model = DailyRecapProviders::modelOrTool(m_provider, *m_services.settings);
    if (!m_sourceDay) {
        setRegenerateState(RegenerateState::noData);
        DailyStandupRegeneration::reportNoRecentActivity(
            regenerationEnvironment(), DailyStandupRegeneration::baseProperties(m_provider, model), target.dayString);
        scheduleRegenerateReset();
        return;
    }
    cancelRegeneration();
    const auto token = std::make_shared<CancellationToken>();
    m_regeneration = token;
    const auto onShownDay = std::make_shared<std::atomic<bool>>(true);
    m_regenerationOnShownDay = onShownDay;
    const int generation = m_regenerationGeneration;
    const DailyStandupDayInfo source = *m_sourceDay;
    // The person sees the new stand-up replace the old one; once they have
    // moved to another day, an edit of this day saved meanwhile is kept.
    const auto storeRule = [onShownDay] {
        return onShownDay->load() ? DailyRecapStoreRule::replace : DailyRecapStoreRule::replaceIfUnchanged;
    };
    const DailyRecapRunRequest request{target, source, m_provider, highlightsTitle(), tasksTitle(), blockersTitle(),
                                       storeRule, token};
    DailyStandupRegeneration::start(
        regenerationEnvironment(), request, model, this,
        [this, generation, target, source](const DailyStandupRegeneration::Finished& finished) {
            // Only the run the page waits for, while its day is shown.
            if (generation != m_regenerationGeneration || dayString() != target.dayString)
                return;
            m_regeneration.reset();
            switch (finished.outcome) {
            case DailyStandupRegeneration::Outcome::stored:
                m_saveTimer.stop(); // the stored draft replaces any pending edit
                m_draft = finished.draft;
                m_loadedDay = target.dayString;
                m_loadedFallbackSourceDay = source.dayString;
                m_sourceDay = source;
                m_hasPersistedEntry = true;
                m_saveFailed = false;
                emit draftChanged();
                setRegenerateState(RegenerateState::regenerated);
                scheduleRegenerateReset();
                break;
            case DailyStandupRegeneration::Outcome::noCards:
                setRegenerateState(RegenerateState::noData);
                scheduleRegenerateReset();
                break;
            case DailyStandupRegeneration::Outcome::failed:
            case DailyStandupRegeneration::Outcome::keptExistingRow: setRegenerateState(RegenerateState::idle); break;
            }
        });
    setRegenerateState(RegenerateState::regenerating);
}

void DailyPageModel::send(const QString& event, const QVariantMap& properties) const
{
    if (m_services.capture)
        m_services.capture(event, properties);
}
