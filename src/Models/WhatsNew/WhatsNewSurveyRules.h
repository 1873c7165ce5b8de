#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class SettingsStore;

// The rules of the release-notes sheet's two small surveys: the weekly
// feedback answers, the agents-per-day options, the sign-up's e-mail and
// contact checks, and the settings keys each release keeps its answers under.
namespace WhatsNewSurveyRules {

inline QString weeklySurveyKey() { return QStringLiteral("weekly_feedback"); }
inline QString agentsBetaSurveyKey() { return QStringLiteral("agents_beta"); }
inline QString weeklySubmittedVersionKey() { return QStringLiteral("whatsNewWeeklyFeedbackSubmittedVersion"); }
inline QString agentsBetaSubmittedVersionKey() { return QStringLiteral("whatsNewAgentsBetaSubmittedVersion"); }
constexpr int contactTextLimit = 200;
constexpr int emailLengthLimit = 254;

// "valuable", "useful_needs_work", "not_useful_yet", in order.
QStringList weeklyFeedbackIDs();
// The answer's label, or "" for an unknown id.
QString weeklyFeedbackTitle(const QString& id);
// "1-2", "3-5", "6-10", "11-20", "20+", in order.
QStringList agentsPerDayIDs();
// The id with its hyphens as en dashes, or "" for an unknown id.
QString agentsPerDayTitle(const QString& id);
// [{id, title}] for the view.
QVariantList weeklyFeedbackOptions();
QVariantList agentsPerDayOptions();

QString selectedFeedbackStorageKey(const QString& version);
QString improvementStorageKey(const QString& version);
QString responseIDStorageKey(const QString& surveyKey, const QString& version);

// The stored identifier of that survey for that release; a new lower-case
// UUID is made and stored the first time (or when the stored one is empty).
QString loadResponseID(SettingsStore& settings, const QString& surveyKey, const QString& version);

// At most 254 characters, no white space, exactly one "@" with something
// before it, and a domain that holds a "." but neither begins nor ends with one.
bool isLikelyValidEmail(const QString& text);

// The text trimmed of white space and line ends; none when nothing is left.
std::optional<QString> trimmedOrNone(const QString& text);

// What the sign-up sends, or the message that refuses it.
struct SignupCheck {
    std::optional<QString> contactText; // set when the sign-up may be sent
    QString errorText;
};
// The option must be chosen, the e-mail (trimmed, lower-cased) likely valid,
// and "e-mail" or "e-mail | company" at most 200 characters.
SignupCheck checkSignup(const std::optional<QString>& agentsPerDay, const QString& email, const QString& company);

// Characters as a person counts them (grapheme clusters).
qsizetype perceivedLength(const QString& text);

} // namespace WhatsNewSurveyRules
