#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class AnnouncementListener;
class AppSandbox;
class GeminiStandIn;

// The Gemini set-up driven from the keyboard through the built program, in
// onboarding and in Settings, for road tests of what a screen reader hears
// on the way. Each step is a Qt Test check: the caller returns when the test
// has failed.
namespace GeminiSetupRoad {

// "role\tname", as AppSandbox::focusedAccessible() gives a node.
QString node(const char* role, const char* name);

// Presses Space on the control named, reached with Tab.
bool tabAndPress(const AppSandbox& sandbox, const QString& control);

// Where the set-up is opened: in onboarding, at its choice of provider; or
// onboarded, with Gemini the primary provider, from Settings > Providers >
// "Edit configuration".
enum class Host { onboarding, settings };

// Launches the program, with `gemini` standing in for Gemini, into Gemini's
// set-up in `host`, on to its key step with the keyboard. There `key` is
// typed, then on to the test, which is run twice from the keyboard, against
// a Gemini that fails every call, then one that answers. A screen reader is
// told each verdict as it comes, in the words shown, while the keyboard
// stays on the test button, where it ends.
void openTheSetUpAndTestTheKey(AppSandbox& sandbox, GeminiStandIn& gemini, Host host, const QString& key);

// Ends the program, which must still run, in order; `key` is not in its output.
void endWithTheKeyUnprinted(AppSandbox& sandbox, const QString& key);

// From the test step whose test has passed: Next pressed with Space, which
// reaches the last step. A screen reader is told so, as `announcements`
// (listening since the test passed) hears, and nothing else, the keyboard
// staying on the button, now "Complete setup".
void reachTheLastStep(const AppSandbox& sandbox, AnnouncementListener& announcements);

// What the set-up's last step is told as, reached: the step and the button
// that saves.
QString lastStepReached();
// What a screen reader is told once Gemini's set-up has saved: the last
// step's own words.
QString geminiSetUpSaved();

// What a screen reader could have read that says the set-up is done (the
// last step's "All set!" or its "… ready to use …"): the name or
// description of a node the focus went to or of one it lay in (Orca reads
// the set-up's sheet, its name and its texts, as the focus comes back into
// it), an announcement, or a node that shows in `tree`. Each as "where:
// role\tname".
QStringList claimsOfSuccess(const QList<QJsonObject>& heard, const QStringList& announced, const QString& tree);

} // namespace GeminiSetupRoad
