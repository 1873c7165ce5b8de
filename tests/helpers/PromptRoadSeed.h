#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

class AppSandbox;

// What the prompts over the main window wait for, seeded before a launch: an
// onboarded person who is not recording, with `titles` as half-hour "Work"
// cards an hour apart from `firstStart`. `settings` are written beside those
// two keys. The sandbox's storage is closed afterwards.
void seedOnboardedTimeline(AppSandbox& sandbox, const QDateTime& firstStart, const QStringList& titles,
                           QJsonObject settings = {});
