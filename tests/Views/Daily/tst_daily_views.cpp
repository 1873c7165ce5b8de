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
        services.categories = [] {
            QList<TimelineCategory> list;
            for (const auto& [name, colour] : {std::pair{"Work", "4F80FF"}, std::pair{"Personal", "DE9DFC"}, std::pair{"Distraction", "FF5950"}}) {
                TimelineCategory category;
                category.name = QString::fromLatin1(name);
                category.colorHex = QString::fromLatin1(colour);
                category.order = list.size();
                list.append(category);
            }
            return list;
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
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("provider"));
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
        // Today's workflow: two categories, a distraction and a break.
        TimelineSeed seed(page.fixture.storage());
        seed.card(at(kToday, 9), at(kToday, 10).addSecs(900), QStringLiteral("Spec review for the billing service"), QStringLiteral("Work"));
        seed.card(at(kToday, 10).addSecs(900), at(kToday, 10).addSecs(2700), QStringLiteral("Video site"), QStringLiteral("Distraction"));
        seed.card(at(kToday, 16), at(kToday, 17), QStringLiteral("Groceries and errands"), QStringLiteral("Personal"));
        page.fixture.settings.setBool(QStringLiteral("isDailyUnlocked"), true);
        page.model->setSelectedDate(at(kToday, 12));
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Daily/DailyPage.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.model.get())}}, QSize(1100, 900));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QTRY_VERIFY(page.model->showsUnlockedContent());
        QTRY_VERIFY(page.model->isDayLoaded());
        QTRY_COMPARE(page.model->highlights().size(), 2);
        DailyWorkflowCardModel* card = page.model->workflow();
        QCOMPARE(card->rows().size(), 2); // Work, Personal; the distraction has its lane
        QVERIFY(card->showsLane());
        QCOMPARE(card->totals().size(), 3);
        qml.saveScreenshot(QStringLiteral("daily/unlocked_") + (dark ? "dark" : "light"));
        // A hovered Personal cell shows its card above it.
        const double s = DailyWorkflowCardModel::pageScale;
        card->pointerMoved(29 * 20 * s + 9 * s, 25 * s + 20 * s + 9 * s);
        QCOMPARE(card->hoveredCellKey(), QStringLiteral("1-29"));
        QQuickItem* tooltip = qml.find(QStringLiteral("dailyWorkflowTooltip"));
        QVERIFY(tooltip);
        QQuickItem* grid = qml.find(QStringLiteral("dailyWorkflowCells"));
        QVERIFY(grid);
        const QPointF cellTop = grid->mapToScene(QPointF(29 * 20 * s + 9 * s, 25 * s + 20 * s));
        const QRectF tip = tooltip->mapRectToScene(QRectF(0, 0, tooltip->width(), tooltip->height()));
        QTRY_VERIFY(qAbs(tip.center().x() - cellTop.x()) < 1);
        QVERIFY(qAbs(tip.bottom() - (cellTop.y() - 4 * s + 0.5)) < 1);
        qml.saveScreenshot(QStringLiteral("daily/unlocked_hover_") + (dark ? "dark" : "light"));

        // Typing into a bullet keeps its field (and focus) while the model takes each key.
        QQuickItem* field = qml.find(QStringLiteral("bullet_highlights_1"));
        QVERIFY(field);
        field->forceActiveFocus();
        QTest::keyClick(qml.window(), Qt::Key_End);
        for (const char key : QByteArray(" today"))
            QTest::keyClick(qml.window(), key);
        QCOMPARE(qml.find(QStringLiteral("bullet_highlights_1")), field);
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(page.model->draft().highlights.at(1).text, QStringLiteral("Fixed the webhook retry bug dropping 12% of callbacks today"));
        QVERIFY(page.model->hasPendingSave());
        // Return: a new row after it, which takes the typing.
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QTRY_VERIFY(qml.find(QStringLiteral("bullet_highlights_2")) && qml.find(QStringLiteral("bullet_highlights_2"))->hasActiveFocus());
        for (const char key : QByteArray("next"))
            QTest::keyClick(qml.window(), key);
        QCOMPARE(page.model->draft().highlights.size(), 3);
        QCOMPARE(page.model->draft().highlights.at(2).text, QStringLiteral("next"));
        // A bullet longer than its card wraps onto more lines, its first words in view.
        for (const char key : QByteArray(", then the release notes for the team and the changelog of the importer"))
            QTest::keyClick(qml.window(), key);
        QQuickItem* longRow = qml.find(QStringLiteral("bullet_highlights_2"));
        QTRY_VERIFY2(longRow->property("lineCount").toInt() > 1, qPrintable(QString::number(longRow->width())));
        qml.saveScreenshot(QStringLiteral("daily/long_bullet_") + (dark ? "dark" : "light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(DailyViewsTest)
#include "tst_daily_views.moc"
