#include "Core/Storage/StorageManager.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Daily/DailyPageModel.h"
#include "helpers/QmlHarness.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QTest>

namespace {

QDateTime at(QDate day, int hour) { return QDateTime(day, QTime(hour, 0)); }
const QDate kToday = QDate::currentDate().addDays(-1);

struct Page {
    StorageFixture fixture;
    ManualClock clock;
    NotificationService::AuthorizationStatus status = NotificationService::AuthorizationStatus::authorized;
    std::unique_ptr<DailyPageModel> model;

    Page()
    {
        fixture.open();
        clock.set(double(at(kToday, 10).toMSecsSinceEpoch()) / 1000.0);
        DailyRecapProviders::save(DailyRecapProvider::local, fixture.settings);
        for (int i = 0; i < 20; ++i)
            TimelineSeed(fixture.storage()).card(at(kToday.addDays(-1), 9).addSecs(i * 900),
                                                 at(kToday.addDays(-1), 9).addSecs((i + 1) * 900),
                                                 QStringLiteral("Wrote the plan"), QStringLiteral("Work"));
        QTRY_COMPARE(fixture->countCompletedAnalysisBatchesForWeeklyAccess(), 20);
        DailyPageServices services;
        services.storage = &fixture.storage();
        services.settings = &fixture.settings;
        services.clock = &clock;
        services.zone = QTimeZone::systemTimeZone();
        services.availability = [] {
            DailyRecapAvailabilityMap map;
            map.insert(DailyRecapProvider::chatgpt, {false, QStringLiteral("Install Codex CLI before using this provider")});
            map.insert(DailyRecapProvider::claude, {false, QStringLiteral("Install Claude Code before using this provider")});
            return map;
        };
        services.generate = [](const DailyRecapGenerationContext&, const std::shared_ptr<CancellationToken>&) -> DailyStandupDraft {
            throw DailyRecapGeneratorError(DailyRecapGeneratorError::Kind::emptyGeneratedContent, QStringLiteral("x"));
        };
        services.authorizationStatus = [this](const std::function<void(NotificationService::AuthorizationStatus)>& done) { done(status); };
        model = std::make_unique<DailyPageModel>(services);
    }
};

} // namespace

class DailyViewsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void lockScreenSteps_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void lockScreenSteps()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        Page page;
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Daily/DailyPage.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.model.get())}}, QSize(1100, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(page.model->accessStep(), QStringLiteral("intro"));
        qml.saveScreenshot(QStringLiteral("daily/intro_") + (dark ? "dark" : "light"));
        page.model->startAccessFlow();
        QCOMPARE(page.model->accessStep(), QStringLiteral("provider"));
        QTRY_VERIFY(!page.model->isRefreshingProviders());
        qml.saveScreenshot(QStringLiteral("daily/provider_") + (dark ? "dark" : "light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void unlockedPage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void unlockedPage()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        Page page;
        DailyStandupDraft draft;
        draft.highlightsTitle = QStringLiteral("Yesterday's highlights");
        draft.tasksTitle = QStringLiteral("Today's tasks");
        draft.blockersTitle = QStringLiteral("Blockers");
        draft.highlights = {{QUuid::createUuid(), QStringLiteral("Finished the pricing page FAQ and got sign-off")},
                            {QUuid::createUuid(), QStringLiteral("Fixed the webhook retry bug dropping 12% of callbacks")}};
        draft.tasks = {{QUuid::createUuid(), QStringLiteral("Send the partner agreement")}};
        draft.blockersBody = QStringLiteral("Waiting on legal review");
        page.fixture->saveDailyStandup(kToday.toString(Qt::ISODate), draft.toPayloadJSON());
        page.fixture.settings.setBool(QStringLiteral("isDailyUnlocked"), true);
        page.model->setSelectedDate(at(kToday, 12));
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Daily/DailyPage.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.model.get())}}, QSize(1100, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QVERIFY(page.model->showsUnlockedContent());
        QCOMPARE(page.model->highlights().size(), 2);
        qml.saveScreenshot(QStringLiteral("daily/unlocked_") + (dark ? "dark" : "light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(DailyViewsTest)
#include "tst_daily_views.moc"
