// The floating prompt cards of the built program (the star prompt and an
// in-app survey), from the keyboard and over AT-SPI, from outside, in the
// light and the dark appearance: their controls are in the Tab order after
// the page and before the sidebar; Escape on a card puts it off as "Later"
// (the star prompt) or closes it (a survey), recorded as such; an answer
// given from the keyboard leaves it on the next question's first choice,
// with the questions' texts in the tree; a card that goes with the keyboard
// leaves it on the page. The cards stand over the layers of the main view
// (the category editor, the timeline review) and beneath the sheets over the
// window (a card's slideshow, its video player, the release notes), which
// hide them.

#include "Core/Recording/FrameStore.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/OmbrixStandIn.h"
#include "helpers/PromptRoadSeed.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <optional>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kStarCard = QStringLiteral("Star Ombrix on GitHub");
const QString kSurveyCard = QStringLiteral("Ombrix survey");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }
QString button(const QString& name) { return node(kButton, name); }

void saveWindow(const AppSandbox& sandbox, const QString& name)
{
    const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
    QDir().mkpath(TestPaths::screenshots());
    QGuiApplication::primaryScreen()
        ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
        .save(TestPaths::screenshots("/prompt_cards_") + name + QStringLiteral(".png"));
}

QJsonObject appearance(bool dark)
{
    return dark ? QJsonObject{{u"ombrixAppearance"_qs, u"dark"_qs}} : QJsonObject{};
}

// The launch animation covers the window until it has played.
bool launchHasPlayed(const AppSandbox& sandbox)
{
    return !sandbox.accessibleTree().contains(u"Ombrix is starting"_qs);
}

QStringList ghCalls(const AppSandbox& sandbox)
{
    QFile log(sandbox.homeFolder() + u"/gh-calls.log"_qs);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The survey events posted to the stand-in ("eligible" aside), each as
// "event question_id".
QStringList surveyEvents(const OmbrixStandIn& service)
{
    QStringList events;
    for (const LoopbackRequest& request : service.requestsTo(u"/v1/surveys/events"_qs))
        for (const QJsonValue& value : QJsonDocument::fromJson(request.body).object().value(u"events"_qs).toArray()) {
            const QJsonObject event = value.toObject();
            if (event.value(u"event"_qs).toString() != u"eligible")
                events.append((event.value(u"event"_qs).toString() + u' ' + event.value(u"question_id"_qs).toString()).trimmed());
        }
    return events;
}

// The states of the showing node of that role and name; none when there is none.
std::optional<QStringList> statesOf(const AppSandbox& sandbox, const QString& role, const QString& name)
{
    return AccessibleTree::statesOf(sandbox.accessibleTree(), name, role, AccessibleTree::Match::showing);
}

// How warm the screen is over `area`: the mean of red less blue, high over
// the star card's orange button, near none over the grey and white page.
int warmth(const QRect& area)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qRed(image.pixel(x, y)) - qBlue(image.pixel(x, y));
    return image.isNull() ? 0 : int(sum / (qint64(image.width()) * image.height()));
}

// The part of the star card's orange button (`star`, read while nothing
// covered it) that a sheet whose right edge is at `sheetRight` leaves
// uncovered, clear of the sheet's border. Drawn under the sheet's scrim, the button is as warm there as
// shown, dimmed; not drawn, that part has the page's colours. (A screen
// reader's states cannot tell: the nodes behind a modal sheet are neither
// showing nor visible to it, drawn or not.)
QRect besideSheet(const QRect& star, int sheetRight)
{
    QRect uncovered = star;
    uncovered.setLeft(std::max(star.left(), sheetRight + 3));
    return uncovered;
}

// Presses `key` and returns the node that has the keyboard then (another
// than `before`).
QString after(const AppSandbox& sandbox, const char* key, const QString& before)
{
    if (!AppSandbox::pressKey(QLatin1String(key)))
        return {};
    return sandbox.focusedAccessible(before, 10000);
}

void addAppearanceRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

} // namespace

class PromptCardsKeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void starPromptFromTheKeyboard_data() { addAppearanceRows(); }
    void starPromptFromTheKeyboard()
    {
        QFETCH(bool, dark);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedStarPrompt(sandbox, appearance(dark));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kStarCard, {}, 90000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);

        // After the page's last control, its two buttons; then the sidebar.
        // The day panel's last control, "Edit distraction categories", lies
        // under the card even with the panel scrolled to its end: Tab passes
        // it by.
        QVERIFY(sandbox.tabTo(button(u"Give a star on GitHub"_qs), 60));
        QString focused = after(sandbox, "shift+Tab", button(u"Give a star on GitHub"_qs));
        QVERIFY2(!focused.isEmpty() && focused != button(u"Edit distraction categories"_qs)
                     && !sandbox.focusPath().contains(node(u"alert"_qs, kStarCard)),
                 qPrintable(focused));
        for (const QString& next : {u"Give a star on GitHub"_qs, u"Later"_qs, u"Timeline"_qs}) {
            focused = after(sandbox, "Tab", focused);
            QCOMPARE(focused, button(next));
        }
        // And back.
        focused = after(sandbox, "shift+Tab", focused);
        QCOMPARE(focused, button(u"Later"_qs));
        focused = after(sandbox, "shift+Tab", focused);
        QCOMPARE(focused, button(u"Give a star on GitHub"_qs));
        QVERIFY(sandbox.focusPath().contains(node(u"alert"_qs, kStarCard)));
        // The card's texts are read with it.
        QVERIFY(sandbox.waitForAccessible(u"Enjoying Ombrix?"_qs, u"label"_qs, 5000));
        QTest::qWait(300);
        saveWindow(sandbox, dark ? u"star_focused_dark"_qs : u"star_focused_light"_qs);

        // Escape puts it off as "Later" does: the card goes, nothing is
        // starred and the prompt is not done (it may come back in three
        // days); the keyboard is on the page's first control.
        QVERIFY(AppSandbox::pressKey(u"Escape"_qs));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kStarCard), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), button(u"Previous"_qs), 20000);
        QVERIFY(!sandbox.settings().value(u"gitHubStarPromptDone"_qs).toBool());
        QCOMPARE(sandbox.settings().value(u"gitHubStarPromptShownCount"_qs).toInt(), 1);
        QVERIFY(!ghCalls(sandbox).contains(u"api -X PUT user/starred/ombrix/ombrix"_qs));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void surveyFromTheKeyboard_data() { addAppearanceRows(); }
    void surveyFromTheKeyboard()
    {
        QFETCH(bool, dark);
        OmbrixStandIn service;
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedSurvey(sandbox, service, appearance(dark));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kSurveyCard, {}, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);
        // The question is read with the card.
        QVERIFY2(sandbox.waitForAccessible(u"How much do you enjoy your timeline?"_qs, u"label"_qs, 5000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(u"Quick question · 1 of 3"_qs, u"label"_qs, 5000));

        // After the page's last control: the close button, then the ratings.
        QVERIFY(sandbox.tabTo(button(u"Edit distraction categories"_qs), 60));
        QString focused = after(sandbox, "Tab", button(u"Edit distraction categories"_qs));
        QCOMPARE(focused, button(u"Close survey"_qs));
        for (int rating = 1; rating <= 4; ++rating) {
            focused = after(sandbox, "Tab", focused);
            QCOMPARE(focused, button(u"%1 out of 5"_qs.arg(rating)));
        }
        QVERIFY(sandbox.focusPath().contains(node(u"alert"_qs, kSurveyCard)));
        saveWindow(sandbox, dark ? u"survey_focused_dark"_qs : u"survey_focused_light"_qs);

        // Each answer leaves the keyboard on the next question's first choice.
        focused = after(sandbox, "space", focused);
        QCOMPARE(focused, button(u"Billing"_qs));
        QVERIFY2(sandbox.waitForAccessible(u"What should we look at first?"_qs, u"label"_qs, 5000),
                 qPrintable(sandbox.accessibleTree()));
        focused = after(sandbox, "space", focused);
        QCOMPARE(focused, node(u"check box"_qs, u"Speed"_qs));
        QVERIFY(sandbox.waitForAccessible(u"What would you like more of?"_qs, u"label"_qs, 5000));
        // A choice ticked keeps it.
        QVERIFY(AppSandbox::pressKey(u"space"_qs));
        BOUNDED_TRY_VERIFY(statesOf(sandbox, u"check box"_qs, u"Speed"_qs).value_or(QStringList()).contains(u"checked"_qs), 20000);
        QCOMPARE(sandbox.focusedAccessible({}, 2000), node(u"check box"_qs, u"Speed"_qs));
        for (const QString& next : {node(u"check box"_qs, u"Design"_qs), node(u"check box"_qs, u"Price"_qs), button(u"Continue"_qs)}) {
            focused = after(sandbox, "Tab", focused);
            QCOMPARE(focused, next);
        }
        saveWindow(sandbox, dark ? u"survey_multi_dark"_qs : u"survey_multi_light"_qs);
        // The last answer: the thanks has it, and once the card has gone, the page.
        focused = after(sandbox, "space", focused);
        QCOMPARE(focused, node(u"label"_qs, u"Thank you!"_qs));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kSurveyCard), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), button(u"Previous"_qs), 20000);
        QCOMPARE(surveyEvents(service), (QStringList{u"shown"_qs, u"answered enjoy"_qs, u"answered topic"_qs,
                                                     u"answered wishes"_qs, u"completed"_qs}));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Escape on the survey closes it as its close button does: a dismissal
    // on the question shown, the survey finished, the card gone and the
    // keyboard on the page.
    void escapeClosesTheSurvey()
    {
        OmbrixStandIn service;
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedSurvey(sandbox, service);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kSurveyCard, {}, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);
        QVERIFY(sandbox.tabTo(button(u"2 out of 5"_qs), 60));
        QVERIFY(AppSandbox::pressKey(u"Escape"_qs));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kSurveyCard), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), button(u"Previous"_qs), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(surveyEvents(service), (QStringList{u"shown"_qs, u"dismissed enjoy"_qs}), 30000);
        QCOMPARE(sandbox.settings().value(u"surveyFinishedIds"_qs).toArray(), QJsonArray{u"keys-survey"_qs});

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The star prompt over the category editor and the timeline review
    // (layers of the main view), hidden beneath a card's slideshow and its
    // video player (sheets over the window) and back once they close.
    void cardsStandOverTheLayersAndBeneathTheSheets_data() { addAppearanceRows(); }
    void cardsStandOverTheLayersAndBeneathTheSheets()
    {
        QFETCH(bool, dark);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.installOnLoginPath(u"gh"_qs, TestPaths::source("/fixtures/gh/fake-gh"));
        // Today at 14:00: a card over captures an hour before (its slideshow)
        // and one half an hour before with its timelapse video.
        const QDateTime clock(QDate::currentDate(), QTime(14, 0));
        sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, clock.toString(Qt::ISODate));
        QJsonObject settings = appearance(dark);
        settings.insert(u"didOnboard"_qs, true);
        settings.insert(u"isRecording"_qs, false);
        settings.insert(u"saveAllTimelapsesToDisk"_qs, true);
        sandbox.writeSettings(settings);
        const QDateTime slides = clock.addSecs(-3600);
        TimelineSeed(sandbox.storage())
            .cardOverCaptures(sandbox.seedCaptures(slides, 31, 10), slides, slides.addSecs(300), u"Drafting the plan"_qs, u"Work"_qs);
        const QDateTime filmed = clock.addSecs(-1800);
        const qint64 card = TimelineSeed(sandbox.storage())
            .cardOverCaptures(sandbox.seedCaptures(filmed, 31, 10), filmed, filmed.addSecs(300), u"Recording the demo"_qs, u"Work"_qs);
        {
            FrameStore frames(sandbox.storage());
            VideoProcessingService video(&frames, sandbox.applicationFolder() + u"/timelapses"_qs);
            const QString path = video.generatePersistentTimelapseURL(filmed, QString::number(card));
            const auto shots = sandbox.storage().fetchScreenshotsInTimeRange(filmed.toSecsSinceEpoch(),
                                                                             filmed.addSecs(300).toSecsSinceEpoch());
            QVERIFY(!video.generateVideoFromScreenshots(shots, path, 2, true, {}));
            sandbox.storage().updateTimelineCardVideoURL(card, path);
        }
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(kStarCard, {}, 90000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(launchHasPlayed(sandbox), 30000);
        const QString theme = dark ? u"dark"_qs : u"light"_qs;

        // Over the category editor and the review, whose Escape closes them.
        struct Layer {
            QString opener;
            QString dialog;
            QString shot;
        };
        for (const Layer& layer : {Layer{u"Edit categories"_qs, u"Customize your categories"_qs, u"over_editor_"_qs},
                                   Layer{u"2 cards to review"_qs, u"Timeline review"_qs, u"over_review_"_qs}}) {
            QVERIFY2(sandbox.pressAccessible(layer.opener, kButton), qPrintable(sandbox.accessibleTree()));
            QVERIFY2(sandbox.waitForAccessible(layer.dialog, u"dialog"_qs), qPrintable(sandbox.accessibleTree()));
            QTest::qWait(500);
            QVERIFY2(sandbox.isShowing(kStarCard), qPrintable(layer.dialog));
            saveWindow(sandbox, layer.shot + theme);
            QVERIFY(AppSandbox::pressKey(u"Escape"_qs));
            BOUNDED_TRY_VERIFY(!statesOf(sandbox, u"dialog"_qs, layer.dialog), 20000);
        }

        // Beneath a card's slideshow and its video player; back once they
        // close. Where the sheets leave the card's corner uncovered, its star
        // button is not drawn.
        const QRect star = sandbox.settledExtents(u"Give a star on GitHub"_qs, kButton);
        QVERIFY(star.isValid());
        const int starWarmth = warmth(star);
        QVERIFY2(starWarmth > 60, qPrintable(QString::number(starWarmth)));
        struct Sheet {
            QString card;
            QString player;
        };
        for (const Sheet& sheet : {Sheet{u"Drafting the plan"_qs, u"Play slideshow"_qs},
                                   Sheet{u"Recording the demo"_qs, u"Play video summary"_qs}}) {
            QVERIFY2(sandbox.pressAccessible(sheet.card, kButton), qPrintable(sandbox.accessibleTree()));
            QVERIFY2(sandbox.pressAccessible(sheet.player, kButton), qPrintable(sandbox.accessibleTree()));
            QVERIFY2(sandbox.waitForAccessible(sheet.card, u"dialog"_qs), qPrintable(sandbox.accessibleTree()));
            BOUNDED_TRY_VERIFY2(!sandbox.isShowing(kStarCard), qPrintable(sheet.player), 20000);
            const QRect beside = besideSheet(star, sandbox.settledExtents(sheet.card, u"dialog"_qs).right());
            QVERIFY2(beside.width() >= 8, qPrintable(sheet.player));
            BOUNDED_TRY_VERIFY2(warmth(beside) < starWarmth / 4, qPrintable(sheet.player), 20000);
            saveWindow(sandbox, u"beneath_"_qs + sheet.player.section(u' ', 1, 1) + u'_' + theme);
            QVERIFY(AppSandbox::pressKey(u"Escape"_qs));
            BOUNDED_TRY_VERIFY(!statesOf(sandbox, u"dialog"_qs, sheet.card), 20000);
            QVERIFY2(sandbox.waitForAccessible(kStarCard, {}, 20000), qPrintable(sheet.player));
        }

        // Beneath the release notes, a sheet over the window too.
        QVERIFY(AppSandbox::pressKey(u"shift+ctrl+n"_qs));
        QVERIFY2(sandbox.waitForAccessible(u"Close"_qs, kButton), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kStarCard), 20000);
        const QRect beside = besideSheet(star, sandbox.settledExtents(u"Close"_qs, kButton).right());
        QVERIFY(beside.width() >= 8);
        BOUNDED_TRY_VERIFY(warmth(beside) < starWarmth / 4, 20000);
        QVERIFY(AppSandbox::pressKey(u"Escape"_qs));
        QVERIFY2(sandbox.waitForAccessible(kStarCard, {}, 20000), qPrintable(sandbox.accessibleTree()));

        // Over the editor the card takes the pointer: "Later" clicked puts
        // the card off and leaves the editor open.
        QVERIFY(sandbox.pressAccessible(u"Edit categories"_qs, kButton));
        QVERIFY(sandbox.waitForAccessible(u"Customize your categories"_qs, u"dialog"_qs));
        const QRect later = sandbox.settledExtents(u"Later"_qs, kButton);
        QVERIFY(later.isValid());
        QVERIFY(AppSandbox::clickAt(later.center()));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(kStarCard), 20000);
        QVERIFY(statesOf(sandbox, u"dialog"_qs, u"Customize your categories"_qs));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(PromptCardsKeyboardRoadTest)
#include "tst_x11_prompt_cards_keyboard_road.moc"
