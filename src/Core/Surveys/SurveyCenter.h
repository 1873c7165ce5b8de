#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class SettingsStore;

// Decides when an in-app survey comes up and holds the one on screen. Main
// thread only. There is no survey queue yet, so a check finds nothing to show.
class SurveyCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeSurvey READ activeSurveyText NOTIFY activeSurveyChanged)
    Q_PROPERTY(bool isShowingSurvey READ isShowingSurvey NOTIFY activeSurveyChanged)

public:
    static QString lastShownAtKey() { return QStringLiteral("surveyLastShownAt"); }

    static SurveyCenter& shared();
    SurveyCenter(SettingsStore& settings, const Clock& clock, std::function<bool()> hasAnyTimelineCards,
                 QObject* parent = nullptr);

    std::optional<QString> activeSurvey() const { return m_activeSurvey; }
    bool isShowingSurvey() const { return m_activeSurvey.has_value(); }

    // When a survey was last shown, or none.
    static std::optional<QDateTime> lastShownAt(const SettingsStore& settings);

    // When no survey is active, no check runs, `canShow()` is true and a
    // timeline card exists, starts a check on the main thread; returns at once.
    // `canShow` is asked again before a survey is presented.
    void checkForSurvey(const QString& source, std::function<bool()> canShow);

    // The last call of checkForSurvey: its source and whether a check started.
    struct CheckRequest {
        QString source;
        bool started = false;
    };
    std::optional<CheckRequest> lastCheckRequest() const { return m_lastCheckRequest; }

    // Puts a survey on screen and records when.
    void present(const QString& surveyId);

signals:
    void activeSurveyChanged();

private:
    QString activeSurveyText() const { return m_activeSurvey.value_or(QString()); }

    SettingsStore& m_settings;
    const Clock& m_clock;
    std::function<bool()> m_hasAnyTimelineCards;
    std::optional<QString> m_activeSurvey;
    bool m_isChecking = false;
    std::optional<CheckRequest> m_lastCheckRequest;
};
