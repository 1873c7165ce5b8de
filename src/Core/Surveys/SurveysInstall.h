#pragma once

#include "Core/Surveys/SurveyCenter.h"
#include "Core/Surveys/SurveyEventReporter.h"

#include <memory>

class AnalyticsService;
class SettingsStore;
class StorageManager;

// What the in-app surveys are made with.
struct SurveysInstallServices {
    SettingsStore& settings;
    StorageManager& storage;
    AnalyticsService& analytics;
    // Where the hosted service's answers are delivered (the application object).
    QObject* context = nullptr;
};

// In-app surveys: the live queue from the hosted service, events queued in
// the settings. The center is the process's shared one.
struct SurveyServices {
    std::unique_ptr<SurveyEventReporter> reporter;
    std::unique_ptr<SurveyCenter> center;
};
SurveyServices installSurveys(const SurveysInstallServices& services);
