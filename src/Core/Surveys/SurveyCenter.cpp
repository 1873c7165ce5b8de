#include "Core/Surveys/SurveyCenter.h"

#include "Core/Storage/StorageManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QTimer>

SurveyCenter& SurveyCenter::shared()
{
    static SurveyCenter* center = [] {
        auto* created = new SurveyCenter(SettingsStore::standard(), Clock::system(),
                                         [] { return StorageManager::shared().hasAnyTimelineCards(); });
        if (QCoreApplication* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *center;
}

SurveyCenter::SurveyCenter(SettingsStore& settings, const Clock& clock, std::function<bool()> hasAnyTimelineCards,
                           QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock), m_hasAnyTimelineCards(std::move(hasAnyTimelineCards))
{
}

std::optional<QDateTime> SurveyCenter::lastShownAt(const SettingsStore& settings)
{
    return settings.dateValue(lastShownAtKey());
}

void SurveyCenter::checkForSurvey(const QString& source, std::function<bool()> canShow)
{
    const bool starts = !m_activeSurvey && !m_isChecking && canShow() && m_hasAnyTimelineCards
        && m_hasAnyTimelineCards();
    m_lastCheckRequest = CheckRequest{source, starts};
    if (!starts)
        return;
    m_isChecking = true;
    QTimer::singleShot(0, this, [this] {
        // No survey queue yet: nothing is eligible, so nothing is presented.
        m_isChecking = false;
    });
}

void SurveyCenter::present(const QString& surveyId)
{
    m_activeSurvey = surveyId;
    m_settings.setDate(lastShownAtKey(), m_clock.now());
    emit activeSurveyChanged();
}
