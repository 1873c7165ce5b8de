// The Providers tab of the running program, driven over AT-SPI: making the
// backup the primary swaps the two in the settings file, and when the settings
// file cannot be written the routing stays as it was and the tab says so.

#include "helpers/AppSandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

namespace {

QByteArray routingBytes(const QString& primary, const QString& secondary)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 2},
                                     {QStringLiteral("primary"), primary},
                                     {QStringLiteral("secondary"), secondary}})
        .toJson(QJsonDocument::Compact);
}

// "primary/secondary" as the settings file holds it.
QString storedRouting(const AppSandbox& sandbox)
{
    const QJsonObject wrapped = sandbox.settings().value(QStringLiteral("llmProviderRoutingV2")).toObject();
    const QByteArray bytes = QByteArray::fromBase64(wrapped.value(QStringLiteral("$data")).toString().toLatin1());
    const QJsonObject routing = QJsonDocument::fromJson(bytes).object();
    return routing.value(QStringLiteral("primary")).toString() + QLatin1Char('/')
        + routing.value(QStringLiteral("secondary")).toString(QStringLiteral("-"));
}

// Makes the file impossible to replace, for root too: the immutable flag where
// the file system has it, else a folder in its place (the program keeps what
// it read).
bool makeUnwritable(const QString& path)
{
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0)
        return true;
    return QFile::remove(path) && QDir().mkdir(path);
}

void makeWritable(const QString& path)
{
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
}

} // namespace

class ProvidersTabTest : public QObject {
    Q_OBJECT

private slots:
    void swappingPrimaryAndBackupIsStoredAndAFailedWriteChangesNothing()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), QStringLiteral("e2e-providers-key")));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("llmLocalBaseURL"), QStringLiteral("http://127.0.0.1:9")},
                               {QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b")},
                               {QStringLiteral("llmProviderRoutingV2"),
                                AppSandbox::dataValue(routingBytes(QStringLiteral("gemini"), QStringLiteral("local")))}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] {
            makeWritable(sandbox.settingsFile());
            sandbox.kill();
        });

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Set primary Local"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Set primary Local"), QStringLiteral("push button")));
        QTRY_COMPARE_WITH_TIMEOUT(storedRouting(sandbox), QStringLiteral("local/gemini"), 20000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Set primary Gemini"), QStringLiteral("push button")));

        QVERIFY(makeUnwritable(sandbox.settingsFile()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Set primary Gemini"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(
                     QStringLiteral("Ombrix couldn't save your provider routing. Your previous selection is still active.")),
                 qPrintable(sandbox.accessibleTree()));
        makeWritable(sandbox.settingsFile());
        if (QFileInfo(sandbox.settingsFile()).isFile())
            QCOMPARE(storedRouting(sandbox), QStringLiteral("local/gemini"));
        // The tab still shows Local as the primary: Gemini can still be made primary.
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Set primary Gemini"), QStringLiteral("push button")));
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        sandbox.kill();
    }
};

QTEST_GUILESS_MAIN(ProvidersTabTest)
#include "tst_x11_providers_tab.moc"
