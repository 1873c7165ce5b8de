#include "App/AppCommands.h"

#include "System/AppNotifications.h"
#include "Platform/SettingsStore.h"

#include <QKeySequence>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class AppCommandsTests : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_commands.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_terminations = m_activations = 0;
        m_commands = std::make_unique<AppCommands>(AppCommands::Dependencies{
            *m_settings, [this] { ++m_terminations; }, [this] { ++m_activations; }, {}, {}});
    }

    // The result of a check the person asked for shows in the window; with
    // an update, where its download lies and a way to open that folder.
    void updateResultShowsAndCloses()
    {
        int shown = 0;
        AppCommands commands(AppCommands::Dependencies{*m_settings, {}, {}, {}, {}, [&shown] { ++shown; }});
        QSignalSpy changed(&commands, &AppCommands::updateResultChanged);
        QVERIFY(!commands.showsUpdateResult());
        commands.presentUpdateResult(QStringLiteral("Ombrix is up to date."), false, QStringLiteral("/d"));
        QVERIFY(commands.showsUpdateResult());
        QCOMPARE(commands.updateResultText(), QStringLiteral("Ombrix is up to date."));
        QCOMPARE(commands.updateResultDetail(), QString());
        QVERIFY(!commands.updateResultCanShowFolder());
        commands.showUpdateFolder(); // nothing to show: it only closes
        QCOMPARE(shown, 0);
        QVERIFY(!commands.showsUpdateResult());

        commands.presentUpdateResult(QStringLiteral("Ombrix 2.0 is available."), true, QStringLiteral("/home/u/Downloads/Ombrix Updates"));
        QCOMPARE(commands.updateResultDetail(), QStringLiteral("The verified download is in /home/u/Downloads/Ombrix Updates."));
        QVERIFY(commands.updateResultCanShowFolder());
        commands.showUpdateFolder();
        QCOMPARE(shown, 1);
        QVERIFY(!commands.showsUpdateResult());
        commands.dismissUpdateResult(); // already closed
        QCOMPARE(changed.size(), 4);
    }

    void shortcutTextsReadAsTheKeysToPress_data()
    {
        QTest::addColumn<QVariant>("shortcut");
        QTest::addColumn<QString>("text");
        QTest::newRow("quit") << QVariant(QStringLiteral("Ctrl+Q")) << QStringLiteral("Ctrl+Q");
        QTest::newRow("written") << QVariant(QStringLiteral("Shift+Ctrl+N")) << QStringLiteral("Ctrl+Shift+N");
        QTest::newRow("sequence") << QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+D"))) << QStringLiteral("Ctrl+D");
        QTest::newRow("none") << QVariant() << QString();
        QTest::newRow("empty") << QVariant(QString()) << QString();
    }

    void shortcutTextsReadAsTheKeysToPress()
    {
        QFETCH(QVariant, shortcut);
        QFETCH(QString, text);
        QCOMPARE(AppCommands::shortcutText(shortcut), text);
    }

    void nudgeStyleCyclesThroughTheThreeStyles()
    {
        QSignalSpy titleChanged(m_commands.get(), &AppCommands::nudgeStyleMenuTitleChanged);
        QCOMPARE(m_commands->nudgeStyleMenuTitle(), QStringLiteral("Flow: Nudge Style — Side"));

        const QList<QPair<QString, QString>> expected = {
            {QStringLiteral("top"), QStringLiteral("Flow: Nudge Style — Drop from top")},
            {QStringLiteral("peek"), QStringLiteral("Flow: Nudge Style — Peek from top")},
            {QStringLiteral("side"), QStringLiteral("Flow: Nudge Style — Side")},
        };
        for (const auto& [stored, title] : expected) {
            m_commands->cycleNudgeStyle();
            QCOMPARE(m_settings->stringValue(QStringLiteral("flowNudgeVariant")), std::optional<QString>(stored));
            QCOMPARE(m_commands->nudgeStyleMenuTitle(), title);
        }
        QCOMPARE(titleChanged.count(), 3);
    }

    void unknownNudgeStyleReadsAsSideAndOutsideChangesUpdateTheTitle()
    {
        QSignalSpy titleChanged(m_commands.get(), &AppCommands::nudgeStyleMenuTitleChanged);
        m_settings->setString(QStringLiteral("flowNudgeVariant"), QStringLiteral("zigzag"));
        QCOMPARE(m_commands->nudgeStyleMenuTitle(), QStringLiteral("Flow: Nudge Style — Side"));
        QCOMPARE(titleChanged.count(), 1);
        m_settings->setString(QStringLiteral("ombrixAppearance"), QStringLiteral("dark"));
        QCOMPARE(titleChanged.count(), 1);

        m_commands->cycleNudgeStyle();
        QCOMPARE(m_settings->stringValue(QStringLiteral("flowNudgeVariant")), std::optional<QString>(QStringLiteral("top")));
    }

    void resetOnboardingRewritesTheOnboardingKeysThenQuits()
    {
        const QStringList removed = {QStringLiteral("onboardingHasPaidAI"), QStringLiteral("onboardingSelectedRole"),
                                     QStringLiteral("onboardingAppliedCategoryPreset"),
                                     QStringLiteral("onboardingCategoriesCustomized"),
                                     QStringLiteral("onboardingSelectedProviderID")};
        m_settings->setBool(QStringLiteral("didOnboard"), true);
        m_settings->setInt64(QStringLiteral("onboardingStep"), 7);
        for (const QString& key : removed)
            m_settings->setString(key, QStringLiteral("x"));
        m_settings->setString(QStringLiteral("ombrixAppearance"), QStringLiteral("dark"));
        m_settings->setInt64(QStringLiteral("onboardingStepSchemaVersion"), 6);
        const QStringList untouched = {QStringLiteral("ombrixAppearance"), QStringLiteral("onboardingStepSchemaVersion")};
        const QJsonObject before = m_settings->snapshot();

        m_commands->resetOnboarding();
        // The menu action returns before the application quits.
        QCOMPARE(m_terminations, 0);

        QCOMPARE(m_settings->value(QStringLiteral("didOnboard")), QJsonValue(false));
        QCOMPARE(m_settings->value(QStringLiteral("onboardingStep")), QJsonValue(0));
        for (const QString& key : removed)
            QVERIFY2(!m_settings->contains(key), qPrintable(key));
        for (const QString& key : untouched)
            QCOMPARE(m_settings->value(key), before.value(key));
        QCOMPARE(m_settings->snapshot().size(), 2 + untouched.size());

        QTRY_COMPARE(m_terminations, 1);
    }

    void viewReleaseNotesBringsTheAppForwardAndAsksForWhatsNew()
    {
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::posted);
        m_commands->viewReleaseNotes();
        QCOMPARE(m_activations, 1);
        QTRY_COMPARE(posted.count(), 1);
        QCOMPARE(posted.at(0).at(0).toString(), QStringLiteral("showWhatsNew"));
        QVERIFY(posted.at(0).at(1).toMap().isEmpty());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AppCommands> m_commands;
    int m_terminations = 0;
    int m_activations = 0;
};

QTEST_GUILESS_MAIN(AppCommandsTests)
#include "tst_app_commands.moc"
