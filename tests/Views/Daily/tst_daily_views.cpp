#include "Core/Storage/StorageManager.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Daily/DailyPageModel.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/QmlHarness.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QAccessible>
#include <QQuickItem>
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
        services.hostedServiceAvailable = [] { return false; };
        model = std::make_unique<DailyPageModel>(services);
    }
    // The model leaves its counts and regenerations on the global pool
    // running when it goes; they read the fixture's storage.
    ~Page()
    {
        model.reset();
        drainGlobalPool();
    }

    // Today's stand-up stored as given, Daily unlocked and today shown.
    void showStandup(const DailyStandupDraft& draft)
    {
        fixture->saveDailyStandup(kToday.toString(Qt::ISODate), draft.toPayloadJSON());
        fixture.settings.setBool(QStringLiteral("isDailyUnlocked"), true);
        model->setSelectedDate(at(kToday, 12));
    }
};

DailyStandupDraft standup(const QStringList& highlights, const QStringList& tasks)
{
    DailyStandupDraft draft;
    draft.highlightsTitle = QStringLiteral("Yesterday's highlights");
    draft.tasksTitle = QStringLiteral("Today's tasks");
    draft.blockersTitle = QStringLiteral("Blockers");
    for (const QString& text : highlights)
        draft.highlights.append({QUuid::createUuid(), text});
    for (const QString& text : tasks)
        draft.tasks.append({QUuid::createUuid(), text});
    return draft;
}

// The unlocked page in the harness, its day loaded.
QQuickItem* loadPage(QmlHarness& qml, Page& page, QSize size = QSize(1100, 1000))
{
    QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Daily/DailyPage.qml")),
                                {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.model.get())}}, size);
    if (!root)
        return nullptr;
    if (!QTest::qWaitFor([&] { return page.model->showsUnlockedContent() && page.model->isDayLoaded(); }))
        return nullptr;
    return root;
}

// A text field of the page that has the keyboard focus, if any.
bool anyBulletHasFocus(QmlHarness& qml, const QString& section)
{
    for (int i = 0; i < 10; ++i)
        if (QQuickItem* field = qml.find(QStringLiteral("bullet_%1_%2").arg(section).arg(i)); field && field->hasActiveFocus())
            return true;
    return false;
}

QStringList texts(const QList<DailyBulletItem>& items)
{
    QStringList list;
    for (const DailyBulletItem& item : items)
        list << item.text;
    return list;
}

// A table of the two appearances: light and dark.
void appearances()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

QPoint centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class DailyViewsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void lockScreenSteps_data()
    {
        appearances();
    }
    void lockScreenSteps()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Page page;
        page.status = NotificationService::AuthorizationStatus::notDetermined;
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Daily/DailyPage.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.model.get())}}, QSize(1100, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(page.model->accessStep(), QStringLiteral("intro"));
        QTRY_VERIFY(page.model->canRequestAccess());
        qml.saveScreenshot(QStringLiteral("daily/intro_") + appearance);
        // The preview lies under the steps, faint in the dark.
        QQuickItem* preview = qml.find(QStringLiteral("dailyAccessPreview"));
        QVERIFY(preview);
        QCOMPARE(preview->opacity(), dark ? 0.04 : 1.0);
        QCOMPARE(preview->property("status").toInt(), 1); // Image.Ready

        page.model->startAccessFlow();
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("notifications"));
        // The intro leaves to the leading edge while the step comes in.
        QQuickItem* intro = qml.find(QStringLiteral("dailyIntroStep"));
        QQuickItem* step = qml.find(QStringLiteral("dailyNotificationStep"));
        QVERIFY(intro && step);
        QTRY_VERIFY(!intro->isVisible());
        QTRY_COMPARE(step->opacity(), 1.0);
        QQuickItem* message = qml.find(QStringLiteral("notificationMessage"));
        QVERIFY(message);
        QVERIFY(!message->property("text").toString().contains(QLatin1String("System Settings")));
        qml.saveScreenshot(QStringLiteral("daily/notifications_") + appearance);

        page.status = NotificationService::AuthorizationStatus::authorized;
        page.model->handleNotificationAction();
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("provider"));
        QTRY_VERIFY(!page.model->isRefreshingProviders());
        QTRY_VERIFY(!step->isVisible());
        // No hosted service in this build: five providers, the local one chosen.
        QVERIFY(!qml.find(QStringLiteral("dailyProvider_ombrix")));
        QVERIFY(qml.find(QStringLiteral("dailyProvider_none")));
        qml.saveScreenshot(QStringLiteral("daily/provider_") + appearance);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A tap turns "Unlock Daily" into its granted look at once; the next
    // step follows later, and a second tap does nothing.
    void theRequestButtonShowsItsGrantedLook()
    {
        Page page;
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Daily/DailyPage.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(page.model.get())}}, QSize(1100, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QTRY_VERIFY(page.model->canRequestAccess());
        QQuickItem* button = qml.find(QStringLiteral("unlockDailyButton"));
        QQuickItem* granted = qml.find(QStringLiteral("dailyUnlockedLabel"));
        QVERIFY(button && granted);
        QCOMPARE(granted->opacity(), 0.0);
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre(button));
        QCOMPARE(page.model->confettiTrigger(), 1);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Daily Unlocked"));
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(granted->opacity(), 1.0);
        QTRY_COMPARE(button->scale(), 1.015);
        qml.saveScreenshot(QStringLiteral("daily/intro_granted_light"));
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre(button));
        QCOMPARE(page.model->confettiTrigger(), 1);
        QCOMPARE(page.model->accessStep(), QStringLiteral("intro"));
        QTRY_COMPARE(page.model->accessStep(), QStringLiteral("provider"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void unlockedPage_data()
    {
        appearances();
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
        // Unlocked, the lock screen and its page-sized preview are not built.
        QTRY_VERIFY(!qml.find(QStringLiteral("dailyAccessPreview")));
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

        // The copy button tells a screen reader what it did.
        QQuickItem* copy = qml.find(QStringLiteral("copyStandupButton"));
        QVERIFY(copy);
        const auto copyName = [copy] { return QAccessible::queryAccessibleInterface(copy)->text(QAccessible::Name); };
        QCOMPARE(copyName(), QStringLiteral("Copy standup update"));
        qml.click(copy);
        QTRY_COMPARE(copyName(), QStringLiteral("Copied standup update"));
        QCOMPARE(copy->property("text").toString(), QStringLiteral("Copied"));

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

    // A long bullet wraps over several lines and shows its beginning.
    void longBulletsWrapFromTheirBeginning()
    {
        Page page;
        const QString text = QStringLiteral("Fixed the capture tick that skipped a frame every few minutes when two displays "
                                            "with different refresh rates were attached, and wrote the regression test");
        page.showStandup(standup({text}, {QStringLiteral("Review")}));
        QmlHarness qml;
        QVERIFY2(loadPage(qml, page, QSize(900, 1000)), qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QQuickItem* field = qml.find(QStringLiteral("bullet_highlights_0"));
        QVERIFY(field);
        QTRY_VERIFY(field->property("lineCount").toInt() >= 3);
        // All of it shows: the field is as tall as its lines, from the first character on.
        QQuickItem* box = field->parentItem()->parentItem(); // the field's scrolling box
        QVERIFY(box->height() >= field->height() - 0.5);
        QRectF first;
        QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
        const QPointF topLeft = field->mapToItem(box, first.topLeft());
        QVERIFY2(topLeft.x() >= 0 && topLeft.y() >= 0 && topLeft.y() < box->height(),
                 qPrintable(QStringLiteral("%1, %2").arg(topLeft.x()).arg(topLeft.y())));
        qml.saveScreenshot(QStringLiteral("daily/long_bullet_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A bullet that just fits its field's width shows all of it, its final
    // full stop included, in both appearances: the text starts at the
    // field's left edge and wraps at its right edge, without insets.
    void aBulletThatJustFitsShowsItsLastCharacter_data() { appearances(); }
    void aBulletThatJustFitsShowsItsLastCharacter()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        Page page;
        const QString text = QStringLiteral("Reviewed the week grid layout and merged the spacing fixes.");
        page.showStandup(standup({text}, {QStringLiteral("Review")}));
        QmlHarness qml;
        // 1100 points wide: the highlights field is 412 points wide, and the
        // text takes all of it but a fraction of a point.
        QVERIFY2(loadPage(qml, page, QSize(1100, 1000)), qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QQuickItem* field = qml.find(QStringLiteral("bullet_highlights_0"));
        QVERIFY(field);
        QQuickItem* box = field->parentItem()->parentItem(); // the field's scrolling box
        QCOMPARE(int(box->width()), 412);
        QCOMPARE(field->property("lineCount").toInt(), 1);
        const auto shown = [&](int position) {
            QRectF rect;
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
            return field->mapRectToItem(box, rect);
        };
        const QRectF last = shown(text.size() - 1);
        QVERIFY2(last.right() <= box->width() && last.bottom() <= box->height(),
                 qPrintable(QStringLiteral("%1 × %2 at %3, %4 in %5 × %6")
                                .arg(last.width()).arg(last.height()).arg(last.x()).arg(last.y()).arg(box->width()).arg(box->height())));
        QCOMPARE(shown(0).x(), 0.0);
        qml.saveScreenshot(QStringLiteral("daily/bullet_just_fits_") + (dark ? "dark" : "light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A generated stand-up without tasks: "Add item" gives the list its first
    // row, which takes the typing; Backspace in it once empty removes it and
    // leaves no row focused. With Shift held it stays.
    void anEmptyListTakesItsFirstRow()
    {
        Page page;
        page.showStandup(standup({QStringLiteral("Shipped the release notes")}, {}));
        QmlHarness qml;
        QVERIFY2(loadPage(qml, page), qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QVERIFY(!qml.find(QStringLiteral("bullet_tasks_0")));
        QQuickItem* list = qml.find(QStringLiteral("bulletList_tasks"));
        QVERIFY(list);
        QCOMPARE(list->height(), 92 * 1.1); // the list area at its least height
        QQuickItem* add = qml.find(QStringLiteral("addItem_tasks"));
        QVERIFY(add);
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre(add));
        QTRY_VERIFY(qml.find(QStringLiteral("bullet_tasks_0")) && qml.find(QStringLiteral("bullet_tasks_0"))->hasActiveFocus());
        for (const char key : QByteArray("Plan"))
            QTest::keyClick(qml.window(), key);
        QCOMPARE(texts(page.model->draft().tasks), QStringList{QStringLiteral("Plan")});
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(qml.window(), Qt::Key_Backspace);
        QCOMPARE(texts(page.model->draft().tasks), QStringList{QString()});
        QTest::keyClick(qml.window(), Qt::Key_Backspace, Qt::ShiftModifier);
        QCOMPARE(page.model->draft().tasks.size(), 1);
        QTest::keyClick(qml.window(), Qt::Key_Space);
        QTest::keyClick(qml.window(), Qt::Key_Space);
        QTest::keyClick(qml.window(), Qt::Key_Backspace);
        // The spaces are not taken one by one: the row goes at once.
        QTRY_VERIFY(page.model->draft().tasks.isEmpty());
        QTRY_VERIFY(!qml.find(QStringLiteral("bullet_tasks_0")));
        QVERIFY(!anyBulletHasFocus(qml, QStringLiteral("tasks")));
        QVERIFY(!anyBulletHasFocus(qml, QStringLiteral("highlights")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Dragging a row's handle moves it live over the other rows, and below
    // the last row to the end.
    void draggingAHandleMovesTheRow()
    {
        Page page;
        page.showStandup(standup({QStringLiteral("h")}, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        QmlHarness qml;
        QVERIFY2(loadPage(qml, page), qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QQuickItem* handle = qml.find(QStringLiteral("bulletHandle_tasks_0"));
        QQuickItem* third = qml.find(QStringLiteral("bullet_tasks_2"));
        QQuickItem* list = qml.find(QStringLiteral("bulletList_tasks"));
        QVERIFY(handle && third && list);
        const QPoint start = centre(handle);
        const QPoint overThird(start.x(), centre(third).y());
        const QPoint belowRows(start.x(), int(list->mapToScene(QPointF(0, list->height() - 4)).y()));
        QTest::mousePress(qml.window(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(qml.window(), start + (overThird - start) * step / 10);
        QTRY_COMPARE(texts(page.model->draft().tasks), (QStringList{"B", "C", "A"}));
        // The row now under the pointer is the dragged one: nothing more moves.
        QTest::mouseMove(qml.window(), overThird + QPoint(0, 2));
        QCOMPARE(texts(page.model->draft().tasks), (QStringList{"B", "C", "A"}));
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(qml.window(), overThird + (start - overThird) * step / 10);
        QTRY_COMPARE(texts(page.model->draft().tasks), (QStringList{"A", "B", "C"}));
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(qml.window(), start + (belowRows - start) * step / 10);
        QTRY_COMPARE(texts(page.model->draft().tasks), (QStringList{"B", "C", "A"}));
        QTest::mouseRelease(qml.window(), Qt::LeftButton, {}, belowRows);
        QCOMPARE(texts(page.model->draft().tasks), (QStringList{"B", "C", "A"}));
        QCOMPARE(texts(page.model->draft().highlights), QStringList{QStringLiteral("h")});
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The blockers: an editable title and a text of one to four lines that
    // scrolls beyond, with their placeholders while empty.
    void blockersTitleAndTextEdit()
    {
        Page page;
        DailyStandupDraft draft = standup({QStringLiteral("h")}, {QStringLiteral("t")});
        draft.blockersTitle = QString();
        page.showStandup(draft);
        QmlHarness qml;
        QVERIFY2(loadPage(qml, page), qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QQuickItem* title = qml.find(QStringLiteral("blockersTitle"));
        QQuickItem* body = qml.find(QStringLiteral("blockersBody"));
        QVERIFY(title && body);
        QVERIFY(title->isVisible() && body->isVisible());
        QCOMPARE(title->property("placeholderText").toString(), QStringLiteral("Blockers"));
        QCOMPARE(body->property("placeholderText").toString(), QStringLiteral("Fill in any blockers you may have"));
        QCOMPARE(title->property("text").toString(), QString());
        qml.saveScreenshot(QStringLiteral("daily/blockers_empty_light"));

        title->forceActiveFocus();
        for (const char key : QByteArray("Waiting on"))
            QTest::keyClick(qml.window(), key);
        QCOMPARE(page.model->draft().blockersTitle, QStringLiteral("Waiting on"));

        QQuickItem* box = body->parentItem()->parentItem();
        const double oneLine = box->height();
        body->forceActiveFocus();
        for (int line = 1; line <= 6; ++line) {
            for (const char key : QByteArray("legal"))
                QTest::keyClick(qml.window(), key);
            if (line < 6)
                QTest::keyClick(qml.window(), Qt::Key_Return);
        }
        QCOMPARE(page.model->draft().blockersBody, QStringLiteral("legal\nlegal\nlegal\nlegal\nlegal\nlegal"));
        QCOMPARE(body->property("lineCount").toInt(), 6);
        // Four lines show; the rest scrolls.
        QVERIFY2(qAbs(box->height() - (oneLine + 3 * (body->height() - oneLine) / 5)) < 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(box->height()).arg(body->height())));
        QVERIFY(box->property("contentHeight").toDouble() > box->height());
        // Both texts start at their field's left edge, without the style's
        // inset, as the bullets' do.
        const auto firstCharacterAt = [](QQuickItem* field, QQuickItem* in) {
            QRectF rect;
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, 0));
            return field->mapRectToItem(in, rect).x();
        };
        QCOMPARE(firstCharacterAt(body, box), 0.0);
        QCOMPARE(firstCharacterAt(title, title), 0.0);
        qml.saveScreenshot(QStringLiteral("daily/blockers_filled_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The stand-up editor as a whole, in both appearances.
    void standupEditorScreens_data()
    {
        appearances();
    }
    void standupEditorScreens()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        Page page;
        QStringList many;
        for (int i = 1; i <= 7; ++i)
            many << QStringLiteral("Task number %1 for the day ahead").arg(i);
        DailyStandupDraft draft = standup({QStringLiteral("Finished the pricing page FAQ and got sign-off from the team lead "
                                                          "after two rounds of review"),
                                           QStringLiteral("Fixed the webhook retry bug")},
                                          many);
        draft.blockersBody = QStringLiteral("Waiting on legal review");
        page.showStandup(draft);
        QmlHarness qml;
        QQuickItem* root = loadPage(qml, page, QSize(1100, 900));
        QVERIFY2(root, qPrintable(qml.warnings().join(QLatin1Char('\n'))));
        QQuickItem* tasks = qml.find(QStringLiteral("bulletList_tasks"));
        QVERIFY(tasks);
        QCOMPARE(tasks->height(), 142 * 1.1); // seven rows: the list scrolls
        QVERIFY(tasks->property("interactive").toBool());
        QQuickItem* highlights = qml.find(QStringLiteral("highlightsCard"));
        QQuickItem* tasksCard = qml.find(QStringLiteral("tasksCard"));
        QCOMPARE(highlights->height(), tasksCard->height());
        // The page scrolled down to the stand-up for the picture.
        QQuickItem* content = qml.find(QStringLiteral("dailyPageContent"));
        QVERIFY(content);
        content->setProperty("contentY", content->property("contentHeight").toDouble() - content->height());
        qml.saveScreenshot(QStringLiteral("daily/standup_") + (dark ? "dark" : "light"));
        // The provider picker over the page.
        content->setProperty("contentY", 0);
        QQuickItem* gear = qml.find(QStringLiteral("providerPickerButton"));
        QVERIFY(gear);
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centre(gear));
        QTRY_VERIFY(qml.findItem(QStringLiteral("dailyProvider_local")));
        QTRY_VERIFY(!page.model->isRefreshingProviders());
        qml.saveScreenshot(QStringLiteral("daily/picker_") + (dark ? "dark" : "light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(DailyViewsTest)
#include "tst_daily_views.moc"
