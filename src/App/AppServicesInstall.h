#pragma once

#include <memory>

class AnalyticsService;
class UpdaterManager;
struct AppBuild;

// What the storage asks of the recorder, the timelapses and the provider
// routing, and where the category store's events go; installed before the
// storage first opens.
void installStorageHooks();

// The shared analytics service with the build's version, sending only when
// the build names an analytics key.
AnalyticsService& installAnalytics(const AppBuild& build);

// The updater over the build's feed, started.
std::unique_ptr<UpdaterManager> installUpdater(const AppBuild& build, AnalyticsService& analytics);
