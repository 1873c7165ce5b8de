#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

class AppSandbox;
class OmbrixStandIn;

// What the prompts over the main window wait for, seeded before a launch: an
// onboarded person who is not recording, with `titles` as half-hour "Work"
// cards an hour apart from `firstStart`. `settings` are written beside those
// two keys. The sandbox's storage is closed afterwards.
void seedOnboardedTimeline(AppSandbox& sandbox, const QDateTime& firstStart, const QStringList& titles,
                           QJsonObject settings = {});

// The star prompt comes up after launch: a fake `gh` on the login shell's
// path, signed in and without the project starred, and a card yesterday.
void seedStarPrompt(AppSandbox& sandbox, const QJsonObject& settings = {});

// A survey comes up after launch: the stand-in's survey for everyone (a
// rating, a single choice and a multiple choice), cards from eight days ago,
// the star prompt done.
void seedSurvey(AppSandbox& sandbox, OmbrixStandIn& service, QJsonObject settings = {});
