#include "App/StartupAlert.h"

#include "Views/Components/ComponentsInstall.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "Platform/UnixSignals.h"
#include "Views/Components/ThemeSingleton.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {

void writeToStandardError(const CriticalAlert::Alert& alert)
{
    const QByteArray text = (alert.message + u'\n' + alert.informativeText + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

CriticalAlert::Outcome presentStartupAlert(const CriticalAlert::Alert& alert, QObject* appearance,
                                           const UnixSignals* quitRequests)
{
    const auto outcome = [quitRequests] {
        return quitRequests && quitRequests->quitRequested() ? CriticalAlert::Outcome::quitRequested
                                                             : CriticalAlert::Outcome::dismissed;
    };
    // What it says also goes to the log, where a person who started the
    // program from a terminal or a service manager looks.
    writeToStandardError(alert);
    if (outcome() == CriticalAlert::Outcome::quitRequested
        || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return outcome();
    if (appearance)
        ThemeSingleton::instance().follow(appearance);

    QQmlEngine engine;
    installOmbrixQml(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Main/StartupAlertWindow.qml")));
    std::unique_ptr<QObject> window(component.createWithInitialProperties({
        {QStringLiteral("message"), alert.message},
        {QStringLiteral("informativeText"), alert.informativeText},
        {QStringLiteral("buttonTitle"), alert.buttonTitle},
    }));
    auto* shown = qobject_cast<QWindow*>(window.get());
    if (!shown) {
        qCWarning(lcApp, "ombrix: the alert window could not be made: %s", qPrintable(component.errorString()));
        return outcome();
    }
    QEventLoop loop;
    QObject::connect(window.get(), SIGNAL(dismissed()), &loop, SLOT(quit()));
    // The alert's loop is the one running: a quit asked for now ends it.
    if (quitRequests)
        QObject::connect(quitRequests, &UnixSignals::terminationRequested, &loop, &QEventLoop::quit);
    shown->show();
    shown->raise();
    shown->requestActivate();
    if (outcome() == CriticalAlert::Outcome::dismissed) // none came while the window was made
        loop.exec();
    shown->hide();
    return outcome();
}

void alertWhenSettingsCannotBeKept(const SettingsStore& settings)
{
    // A folder there, or where its link leads.
    if (!QFileInfo(settings.filePath()).isDir())
        return;
    CriticalAlert::Alert alert;
    alert.message = QCoreApplication::translate("StartupAlert", "Ombrix Can't Keep Its Settings");
    alert.informativeText =
        QCoreApplication::translate("StartupAlert",
                                    "%1 is a folder, where Ombrix keeps its settings file. Ombrix starts with its "
                                    "usual settings and can't keep any change to them. Move the folder elsewhere and "
                                    "open Ombrix again.")
            .arg(QDir::toNativeSeparators(settings.filePath()));
    alert.buttonTitle = QCoreApplication::translate("StartupAlert", "Continue");
    CriticalAlert::show(alert);
}
