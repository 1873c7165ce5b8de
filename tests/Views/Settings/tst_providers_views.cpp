// The Providers tab, the upgrade banner and the upgrade sheet in the real QML
// engine over a real providers model: which sections show for which primary,
// the failover buttons reaching the model, the prompt editors writing through,
// and the sheet's runtime picker (screenshots in build/tests/screenshots/).

#include "Core/AI/Gemini/GeminiPromptPreferences.h"
#include "Core/AI/Local/LocalModelPreset.h"
#include "Views/Settings/LocalModelUpgradeSheetModel.h"
#include "helpers/ProvidersSettingsFixture.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QTest>

namespace {

// The visible button of a routing row ("Set primary" of "local").
QQuickItem* rowButton(QmlHarness& qml, const QString& provider, const QString& title)
{
    QQuickItem* row = qml.find(QStringLiteral("routingRow_") + provider);
    if (!row)
        return nullptr;
    QList<QQuickItem*> pending{row};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && item->property("title").toString() == title)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

bool shown(QmlHarness& qml, const char* name)
{
    QQuickItem* item = qml.find(QLatin1String(name));
    return item && item->isVisible();
}

} // namespace

class ProvidersViewsTests : public QObject {
    Q_OBJECT

private slots:
    void sectionsFollowThePrimary_data()
    {
        QTest::addColumn<QString>("routing");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<bool>("geminiSections");
        QTest::addColumn<bool>("localPrompts");
        QTest::addColumn<bool>("agentPrompts");
        QTest::newRow("gemini with claude backup") << "gemini/claude" << false << true << false << true;
        QTest::newRow("local on the older model") << "local/-" << true << false << true << false;
        QTest::newRow("compatible endpoint") << "openai_compatible/-" << false << false << false << false;
    }

    void sectionsFollowThePrimary()
    {
        QFETCH(QString, routing);
        QFETCH(bool, banner);
        QFETCH(bool, geminiSections);
        QFETCH(bool, localPrompts);
        QFETCH(bool, agentPrompts);
        ProvidersSettingsFixture f;
        f.configureAll();
        f.settings->setString(QStringLiteral("llmLocalModelId"), QStringLiteral("qwen2.5vl:3b"));
        f.storeRouting(routing);
        auto model = f.model();
        f.appear(*model);

        QmlHarness qml;
        QQuickItem* tab = qml.load(QmlHarness::viewUrl(QStringLiteral("Settings/SettingsProvidersTabView.qml")),
                                   {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())},
                                    {QStringLiteral("width"), 640}},
                                   QSize(680, 2600));
        QVERIFY(tab);
        QTRY_COMPARE_WITH_TIMEOUT(shown(qml, "upgradeBanner"), banner, 5000);
        QCOMPARE(shown(qml, "geminiModelSection"), geminiSections);
        QCOMPARE(shown(qml, "geminiPromptSection"), geminiSections);
        QCOMPARE(shown(qml, "localPromptSection"), localPrompts);
        QCOMPARE(shown(qml, "agentPromptSection"), agentPrompts);
        qml.saveScreenshot(QStringLiteral("providers/tab_") + routing.section(QLatin1Char('/'), 0, 0));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void routingButtonsReachTheModel()
    {
        ProvidersSettingsFixture f;
        f.configureAll();
        f.storeRouting(QStringLiteral("gemini/local"));
        auto model = f.model();
        f.appear(*model);
        QmlHarness qml;
        QVERIFY2(qml.load(QmlHarness::viewUrl(QStringLiteral("Settings/SettingsProvidersTabView.qml")),
                         {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())},
                          {QStringLiteral("width"), 640}},
                         QSize(680, 2600)), qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QVERIFY(!rowButton(qml, QStringLiteral("gemini"), QStringLiteral("Set primary")));
        QQuickItem* setPrimary = rowButton(qml, QStringLiteral("local"), QStringLiteral("Set primary"));
        QVERIFY(setPrimary);
        QMetaObject::invokeMethod(setPrimary, "triggered");
        QCOMPARE(f.storedRouting(), QStringLiteral("local/gemini"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(qml, "localPromptSection"), 5000);

        QQuickItem* unset = rowButton(qml, QStringLiteral("gemini"), QStringLiteral("Unset secondary"));
        QVERIFY(unset);
        QMetaObject::invokeMethod(unset, "triggered");
        QCOMPARE(f.storedRouting(), QStringLiteral("local/-"));

        // A failed write shows the message and keeps the routing.
        QVERIFY(f.breakSettingsFile());
        QMetaObject::invokeMethod(rowButton(qml, QStringLiteral("claude"), QStringLiteral("Set primary")), "triggered");
        QTRY_VERIFY_WITH_TIMEOUT(shown(qml, "routingErrorMessage"), 5000);
        QCOMPARE(model->primaryProviderText(), QStringLiteral("local"));
        qml.saveScreenshot(QStringLiteral("providers/tab_failed_write"));
        // The reports of the failed write are the only warnings.
        const QStringList warnings = qml.warnings();
        QVERIFY2(std::all_of(warnings.begin(), warnings.end(),
                             [](const QString& warning) { return warning.startsWith(QLatin1String("[Settings] Cannot write"))
                                 || warning.startsWith(QLatin1String("[Settings] Settings are not saved: not a regular file"))
                                 || warning.startsWith(QLatin1String("[ProvidersSettings] Could not save")); }),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // While the Secret Service has not answered, the tab is drawn with the key
    // rows checking; a build without a hosted service says so on its row.
    void silentKeyringAndNoHostedService()
    {
        ProvidersSettingsFixture f;
        f.hostedServiceAvailable = false;
        f.storeRouting(QStringLiteral("gemini/-"));
        f.gate.close();
        auto model = f.model();
        model->handleOnAppear();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isCheckingCLIReadiness(), 10000);
        QVERIFY(model->isCheckingStoredKeys());

        QmlHarness qml;
        QVERIFY(qml.load(QmlHarness::viewUrl(QStringLiteral("Settings/SettingsProvidersTabView.qml")),
                         {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())},
                          {QStringLiteral("width"), 640}},
                         QSize(680, 2600)));
        QQuickItem* hostedPrimary = rowButton(qml, QStringLiteral("ombrix"), QStringLiteral("Set primary"));
        QVERIFY(hostedPrimary);
        QVERIFY(!hostedPrimary->isEnabled());
        qml.saveScreenshot(QStringLiteral("providers/tab_keyring_silent"));
        f.gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isCheckingStoredKeys(), 5000);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void bannerAndSheet()
    {
        QmlHarness qml;
        QQuickItem* banner = qml.load(QmlHarness::viewUrl(QStringLiteral("Settings/LocalModelUpgradeBanner.qml")),
                                      {{QStringLiteral("width"), 600},
                                       {QStringLiteral("title"), ProvidersSettingsViewModel::upgradeTitle()},
                                       {QStringLiteral("highlights"), ProvidersSettingsViewModel::upgradeHighlights()}});
        QVERIFY(banner);
        qml.saveScreenshot(QStringLiteral("providers/upgrade_banner"));
        QVERIFY_NO_QML_WARNINGS(qml);

        QmlHarness sheetQml;
        QQuickItem* sheet = sheetQml.load(QmlHarness::viewUrl(QStringLiteral("Settings/LocalModelUpgradeSheet.qml")),
                                          {{QStringLiteral("initialEngine"), QStringLiteral("ollama")},
                                           {QStringLiteral("initialModelId"), QStringLiteral("qwen2.5vl:3b")}},
                                          QSize(720, 900));
        QVERIFY(sheet);
        auto* sheetModel = sheet->property("sheetModel").value<LocalModelUpgradeSheetModel*>();
        QVERIFY(sheetModel);
        QTRY_COMPARE_WITH_TIMEOUT(sheetModel->candidateBaseURL(), QStringLiteral("http://127.0.0.1:11434"), 5000);
        QVERIFY(shown(sheetQml, "commandBlock"));
        sheetQml.saveScreenshot(QStringLiteral("providers/upgrade_sheet_ollama"));
        sheetModel->setSelectedEngine(LocalEngine::lmstudio);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(sheetQml, "commandBlock"), 5000);
        sheetQml.saveScreenshot(QStringLiteral("providers/upgrade_sheet_lmstudio"));
        QVERIFY_NO_QML_WARNINGS(sheetQml);
    }
};

QTEST_MAIN(ProvidersViewsTests)
#include "tst_providers_views.moc"
