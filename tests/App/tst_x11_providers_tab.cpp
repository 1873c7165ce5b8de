// The Providers tab of the running program, driven over AT-SPI: making the
// backup the primary swaps the two in the settings file, and when the settings
// file cannot be written the routing stays as it was and the tab says so; with
// a Secret Service that does not answer, the window keeps answering and the
// tab shows the stored key as being checked.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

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

        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Providers"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        if (!sandbox.waitForScrolledAccessible(QStringLiteral("Set primary Local"), QStringLiteral("push button"))) {
            QFile dump(QDir::temp().filePath(QStringLiteral("providers_tab_tree.txt")));
            if (dump.open(QIODevice::WriteOnly))
                dump.write(sandbox.accessibleTree().toUtf8() + "\n----\n" + sandbox.output());
            QFAIL("no \"Set primary Local\" button; tree and output in providers_tab_tree.txt");
        }

        QVERIFY(sandbox.pressScrolledAccessible(QStringLiteral("Set primary Local"), QStringLiteral("push button")));
        BOUNDED_TRY_COMPARE(storedRouting(sandbox), QStringLiteral("local/gemini"), 20000);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Primary provider: Local"), QStringLiteral("label")));

        QVERIFY(makeUnwritable(sandbox.settingsFile()));
        QVERIFY(sandbox.pressScrolledAccessible(QStringLiteral("Set primary Gemini"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(
                     QStringLiteral("Ombrix couldn't save your provider routing. Your previous selection is still active.")),
                 qPrintable(sandbox.accessibleTree()));
        makeWritable(sandbox.settingsFile());
        if (QFileInfo(sandbox.settingsFile()).isFile())
            QCOMPARE(storedRouting(sandbox), QStringLiteral("local/gemini"));
        // The tab still shows Local as the primary.
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Primary provider: Local"), QStringLiteral("label")));
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        sandbox.kill();
    }

    void windowKeepsAnsweringWhileTheSecretServiceDoesNot()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), QStringLiteral("e2e-silent-keyring-key")));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("llmProviderRoutingV2"),
                                AppSandbox::dataValue(routingBytes(QStringLiteral("gemini"), QStringLiteral("local")))}});
        // From now on the Secret Service holds its name on the bus and answers nothing.
        QVERIFY(sandbox.pauseSecretService());
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000),
                 qPrintable(QString::fromUtf8(sandbox.output().right(4000))));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Providers"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        // The stored key shows as being checked...
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("API key: Checking…"), QStringLiteral("label")),
                 qPrintable(sandbox.accessibleTree()));
        // ...while the window answers at once, again and again.
        for (int i = 0; i < 10; ++i) {
            const int latency = sandbox.accessibleLatencyMs();
            QVERIFY2(latency >= 0 && latency < 1000, qPrintable(QStringLiteral("answered after %1 ms").arg(latency)));
            QTest::qWait(300);
        }
        QVERIFY(sandbox.isRunning());

        // Once the Secret Service answers (or its requests time out) the row shows a result.
        sandbox.resumeSecretService();
        const auto settled = [&] {
            return sandbox.waitForAccessible(QStringLiteral("API key: Stored safely in the system keyring"), QStringLiteral("label"), 2000)
                || sandbox.waitForAccessible(QStringLiteral("API key: Not set"), QStringLiteral("label"), 2000);
        };
        BOUNDED_TRY_VERIFY(settled(), 150000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(ProvidersTabTest)
#include "tst_x11_providers_tab.moc"
