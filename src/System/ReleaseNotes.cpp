#include "System/ReleaseNotes.h"

#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QUuid>

#ifndef OMBRIX_RELEASE_NOTE_VERSION
#define OMBRIX_RELEASE_NOTE_VERSION "0.0.0"
#endif

namespace {
QList<qint64> versionComponents(const QString& text)
{
    QList<qint64> components;
    for (const QString& piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        // A whole decimal number with an optional sign, nothing else.
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok, 10);
        if (ok && !piece.front().isSpace() && !piece.back().isSpace())
            components.append(value);
    }
    return components;
}
} // namespace

QVariantMap ReleaseNote::toVariantMap() const
{
    QVariantMap map{{QStringLiteral("id"), id},
                    {QStringLiteral("version"), version},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("highlights"), highlights},
                    {QStringLiteral("previewIntro"), trimmedPreviewIntro()},
                    {QStringLiteral("previewImageNames"), previewImageNames},
                    {QStringLiteral("showsWeeklyFeedbackSurvey"), showsWeeklyFeedbackSurvey}};
    if (socialPreview)
        map.insert(QStringLiteral("socialPreview"),
                   QVariantMap{{QStringLiteral("authorName"), socialPreview->authorName},
                               {QStringLiteral("authorHandle"), socialPreview->authorHandle},
                               {QStringLiteral("dateText"), socialPreview->dateText},
                               {QStringLiteral("body"), socialPreview->body},
                               {QStringLiteral("url"), socialPreview->url}});
    if (betaSignup)
        map.insert(QStringLiteral("betaSignup"), QVariantMap{{QStringLiteral("title"), betaSignup->title},
                                                             {QStringLiteral("description"), betaSignup->description},
                                                             {QStringLiteral("followUp"), betaSignup->followUp}});
    if (cta)
        map.insert(QStringLiteral("cta"), QVariantMap{{QStringLiteral("title"), cta->title},
                                                      {QStringLiteral("description"), cta->description},
                                                      {QStringLiteral("buttonTitle"), cta->buttonTitle},
                                                      {QStringLiteral("url"), cta->url}});
    if (githubStar)
        map.insert(QStringLiteral("githubStar"), QVariantMap{{QStringLiteral("title"), githubStar->title},
                                                             {QStringLiteral("description"), githubStar->description}});
    return map;
}

QString WhatsNewConfiguration::currentAppVersion()
{
    return QCoreApplication::applicationVersion();
}

QString WhatsNewConfiguration::buildVersion()
{
    return QStringLiteral(OMBRIX_RELEASE_NOTE_VERSION);
}

std::optional<ReleaseNote> WhatsNewConfiguration::builtInReleaseNote()
{
    ReleaseNote note;
    note.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    note.version = buildVersion();
    note.title = QCoreApplication::translate("WhatsNew", "Flow is in beta!");
    note.highlights = {
        QCoreApplication::translate("WhatsNew", "Meet Flow, in beta: a page of its own for your focused hours. Open "
                                                "the Flow tab to try it, and tell us how it goes."),
        QCoreApplication::translate("WhatsNew", "Your day, written for you: Ombrix turns what you worked on into "
                                                "timeline cards, a daily recap and a weekly view, all kept on this "
                                                "computer."),
    };
    return note;
}

bool WhatsNewConfiguration::isVersionLessThanOrEqual(const QString& a, const QString& b)
{
    const QList<qint64> left = versionComponents(a);
    const QList<qint64> right = versionComponents(b);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r;
    }
    return true;
}

WhatsNewConfiguration::WhatsNewConfiguration(SettingsStore& settings, QString runningVersion,
                                             std::optional<ReleaseNote> builtInNote)
    : m_settings(settings), m_runningVersion(std::move(runningVersion)), m_note(std::move(builtInNote))
{
}

std::optional<ReleaseNote> WhatsNewConfiguration::pendingReleaseForCurrentBuild() const
{
    if (!m_note)
        return std::nullopt;
    if (!isVersionLessThanOrEqual(m_note->version, m_runningVersion))
        return std::nullopt;
    const QString lastSeen = m_settings.stringValue(lastSeenVersionKey()).value_or(QString());
    if (lastSeen.isEmpty()) {
        markReleaseAsSeen(m_note->version);
        return std::nullopt;
    }
    if (lastSeen.normalized(QString::NormalizationForm_C) == m_note->version.normalized(QString::NormalizationForm_C))
        return std::nullopt;
    return m_note;
}

void WhatsNewConfiguration::markReleaseAsSeen(const QString& version) const
{
    m_settings.setString(lastSeenVersionKey(), version);
}
