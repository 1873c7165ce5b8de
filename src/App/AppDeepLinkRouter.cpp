#include "App/AppDeepLinkRouter.h"

#include "Platform/Logging.h"
#include "System/RecordingControl.h"

#include <QUrlQuery>

namespace {

const QString deepLinkReason = QStringLiteral("deeplink");

} // namespace

std::optional<AppDeepLinkRouter::Action> AppDeepLinkRouter::actionFromIdentifier(const QString& identifier)
{
    const QString id = identifier.toLower();
    if (id == QLatin1String("start-recording") || id == QLatin1String("start") || id == QLatin1String("resume"))
        return Action::startRecording;
    if (id == QLatin1String("stop-recording") || id == QLatin1String("stop") || id == QLatin1String("pause"))
        return Action::stopRecording;
    return std::nullopt;
}

std::optional<AppDeepLinkRouter::Action> AppDeepLinkRouter::resolveAction(const QUrl& url)
{
    if (!hasDeepLinkScheme(url))
        return std::nullopt;

    std::optional<QString> candidate;
    if (const QString host = url.host(QUrl::FullyDecoded); !host.isEmpty()) {
        candidate = host;
    } else {
        const QStringList components = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!components.isEmpty())
            candidate = components.first();
    }
    if (!candidate) {
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        const auto first = std::find_if(items.begin(), items.end(), [](const auto& item) {
            return item.first.toLower() == QLatin1String("action");
        });
        if (first != items.end() && !first->second.isEmpty())
            candidate = first->second;
    }
    return candidate ? actionFromIdentifier(*candidate) : std::nullopt;
}

bool AppDeepLinkRouter::hasDeepLinkScheme(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("ombrix"), Qt::CaseInsensitive) == 0;
}

QList<QUrl> AppDeepLinkRouter::deepLinks(const QStringList& arguments)
{
    QList<QUrl> urls;
    for (const QString& argument : arguments) {
        if (const QUrl url(argument); hasDeepLinkScheme(url))
            urls.append(url);
    }
    return urls;
}

QStringList AppDeepLinkRouter::linksWorthKeeping(const QStringList& arguments)
{
    QStringList links;
    for (const QString& argument : arguments) {
        if (resolveAction(QUrl(argument)))
            links.append(argument);
    }
    return links;
}

std::optional<AppDeepLinkRouter::Action> AppDeepLinkRouter::lastAction(const QList<QUrl>& urls)
{
    for (auto url = urls.crbegin(); url != urls.crend(); ++url) {
        if (const auto action = resolveAction(*url))
            return action;
    }
    return std::nullopt;
}

AppDeepLinkRouter::AppDeepLinkRouter(RecordingControl& control) : m_control(control) {}

AppDeepLinkRouter::AppDeepLinkRouter() : AppDeepLinkRouter(RecordingControl::shared()) {}

namespace {

std::optional<AppDeepLinkRouter::Action> supportedAction(const QUrl& url)
{
    const auto action = AppDeepLinkRouter::resolveAction(url);
    if (!action) {
        // A password in a link has no place in the console.
        qCInfo(lcDeepLink).noquote() << QStringLiteral("[DeepLink] Unsupported URL: ")
                                        + url.toString(QUrl::FullyEncoded | QUrl::RemovePassword);
    }
    return action;
}

} // namespace

bool AppDeepLinkRouter::keepForNextLaunch(const QUrl& url, RecordingControl& control)
{
    const auto action = supportedAction(url);
    if (!action)
        return true;
    const bool recording = *action == Action::startRecording;
    const QString wanted = recording ? QStringLiteral("record") : QStringLiteral("not record");
    if (control.keepForNextLaunch(recording)) {
        qCInfo(lcDeepLink).noquote() << QStringLiteral("[DeepLink] Came as Ombrix quits: kept, the next launch will %1").arg(wanted);
        return true;
    }
    qCWarning(lcDeepLink).noquote()
        << QStringLiteral("[DeepLink] Came as Ombrix quits, and not kept: the settings could not be written; the next launch may not %1")
               .arg(wanted);
    return false;
}

void AppDeepLinkRouter::stopAtLaunch(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls)
        supportedAction(url);
    qCInfo(lcDeepLink).noquote() << QStringLiteral("[DeepLink] Told to stop as Ombrix launches: recording does not start");
    m_control.stop(deepLinkReason);
}

void AppDeepLinkRouter::handle(const QUrl& url)
{
    const auto action = supportedAction(url);
    if (!action)
        return;
    switch (*action) {
    case Action::startRecording:
        startRecording();
        break;
    case Action::stopRecording:
        stopRecording();
        break;
    }
}

void AppDeepLinkRouter::startRecording()
{
    if (m_control.currentMode() == RecordingControlMode::active()) {
        qCInfo(lcDeepLink).noquote() << QStringLiteral("[DeepLink] Recording already active; ignoring start request");
        return;
    }
    m_control.start(deepLinkReason);
}

void AppDeepLinkRouter::stopRecording()
{
    if (m_control.currentMode() == RecordingControlMode::stopped()) {
        qCInfo(lcDeepLink).noquote() << QStringLiteral("[DeepLink] Recording already stopped; ignoring stop request");
        return;
    }
    m_control.stop(deepLinkReason);
}
