#include "Models/WhatsNew/WhatsNewSurveyRules.h"

#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <QVariantMap>

namespace WhatsNewSurveyRules {

QStringList weeklyFeedbackIDs()
{
    return {QStringLiteral("valuable"), QStringLiteral("useful_needs_work"), QStringLiteral("not_useful_yet")};
}

QString weeklyFeedbackTitle(const QString& id)
{
    if (id == QLatin1String("valuable"))
        return QCoreApplication::translate("WhatsNew", "It feels valuable");
    if (id == QLatin1String("useful_needs_work"))
        return QCoreApplication::translate("WhatsNew", "Useful, but needs work");
    if (id == QLatin1String("not_useful_yet"))
        return QCoreApplication::translate("WhatsNew", "Not useful yet");
    return {};
}

QStringList agentsPerDayIDs()
{
    return {QStringLiteral("1-2"), QStringLiteral("3-5"), QStringLiteral("6-10"), QStringLiteral("11-20"),
            QStringLiteral("20+")};
}

QString agentsPerDayTitle(const QString& id)
{
    if (!agentsPerDayIDs().contains(id))
        return {};
    QString title = id;
    return title.replace(QLatin1Char('-'), QChar(0x2013));
}

namespace {
QVariantList options(const QStringList& ids, QString (*title)(const QString&))
{
    QVariantList list;
    for (const QString& id : ids)
        list.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), title(id)}});
    return list;
}
} // namespace

QVariantList weeklyFeedbackOptions() { return options(weeklyFeedbackIDs(), &weeklyFeedbackTitle); }
QVariantList agentsPerDayOptions() { return options(agentsPerDayIDs(), &agentsPerDayTitle); }

QString selectedFeedbackStorageKey(const QString& version)
{
    return QStringLiteral("whatsNewWeeklyFeedback_") + weeklySurveyKey() + QLatin1Char('_') + version;
}

QString improvementStorageKey(const QString& version)
{
    return QStringLiteral("whatsNewWeeklyImprovement_") + weeklySurveyKey() + QLatin1Char('_') + version;
}

QString responseIDStorageKey(const QString& surveyKey, const QString& version)
{
    return QStringLiteral("whatsNewReleaseSurveyResponseID_") + surveyKey + QLatin1Char('_') + version;
}

QString loadResponseID(SettingsStore& settings, const QString& surveyKey, const QString& version)
{
    const QString key = responseIDStorageKey(surveyKey, version);
    const QString stored = settings.stringValue(key).value_or(QString());
    if (!stored.isEmpty())
        return stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    settings.setString(key, made);
    return made;
}

qsizetype perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isLikelyValidEmail(const QString& text)
{
    if (perceivedLength(text) > emailLengthLimit)
        return false;
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
    }
    const QStringList pieces = text.split(QLatin1Char('@'), Qt::KeepEmptyParts);
    if (pieces.size() != 2 || pieces[0].isEmpty())
        return false;
    const QString& domain = pieces[1];
    return domain.contains(QLatin1Char('.')) && !domain.startsWith(QLatin1Char('.')) && !domain.endsWith(QLatin1Char('.'));
}

std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

SignupCheck checkSignup(const std::optional<QString>& agentsPerDay, const QString& email, const QString& company)
{
    if (!agentsPerDay || !agentsPerDayIDs().contains(*agentsPerDay))
        return {std::nullopt, QCoreApplication::translate("WhatsNew", "Choose how many agents you launch per day.")};
    const QString address = email.trimmed().toLower();
    if (!isLikelyValidEmail(address))
        return {std::nullopt, QCoreApplication::translate("WhatsNew", "Enter a valid email address.")};
    const QString firm = company.trimmed();
    const QString contact = firm.isEmpty() ? address : address + QStringLiteral(" | ") + firm;
    if (perceivedLength(contact) > contactTextLimit)
        return {std::nullopt,
                QCoreApplication::translate("WhatsNew", "Email and company must be under 200 characters combined.")};
    return {contact, {}};
}

} // namespace WhatsNewSurveyRules
