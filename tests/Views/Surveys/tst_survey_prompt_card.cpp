#include "helpers/TestPaths.h"

#include "Core/Surveys/SurveyCenter.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Surveys/SurveyPromptCardModel.h"
#include "helpers/QmlHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QQmlListReference>
#include <QTest>

namespace {

SurveyQuestion question(const QString& id, SurveyQuestion::Kind kind, const QString& prompt, QStringList choices = {},
                        std::optional<bool> optional = std::nullopt)
{
    return {id, kind, prompt, choices.isEmpty() ? std::nullopt : std::optional<QStringList>(choices), optional};
}

// A centre whose events stay queued (no address): the test reads them there.
struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock;
    SurveyEventReporter reporter{{&settings, &clock, {}, {}}};
    SurveyCenter center{SurveyCenter::Dependencies{&settings, &clock, &reporter, {}, [] { return true; }, {}, {},
                                                   [] { return true; }, {}, {}, {}}};
    SurveyPromptCardModel card{&center};

    void show(QList<SurveyQuestion> questions, const QString& id = QStringLiteral("s1"))
    {
        center.present({id, questions, QStringLiteral("everyone"), QStringLiteral("any"), false},
                       QStringLiteral("launch"));
    }
    QList<SurveyEvent> events(const QString& name) const
    {
        QList<SurveyEvent> found;
        for (const SurveyEvent& event : reporter.pendingEvents())
            if (event.event == name)
                found.append(event);
        return found;
    }
};

const QList<SurveyQuestion> kThree = {
    question(QStringLiteral("pick"), SurveyQuestion::Kind::multi, QStringLiteral("Which parts do you use?"),
             {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
    question(QStringLiteral("why"), SurveyQuestion::Kind::open, QStringLiteral("What would you change?"), {}, true),
    question(QStringLiteral("rate"), SurveyQuestion::Kind::rating, QStringLiteral("How much do you like Ombrix?")),
};

} // namespace

class SurveyPromptCardTest : public QObject {
    Q_OBJECT

private slots:
    void headerCountsQuestions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("header");
        QTest::newRow("one question") << 0 << 1 << QStringLiteral("Quick question");
        QTest::newRow("second of three") << 1 << 3 << QStringLiteral("Quick question · 2 of 3");
    }
    void headerCountsQuestions()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QTEST(SurveyPromptCardModel::headerText(index, count), "header");
    }

    void stepsThroughTheQuestionsAndClosesAfterThanks()
    {
        Fixture f;
        f.card.setCloseDelayMs(50);
        f.show(kThree);
        QVERIFY(f.card.isShowing());
        QVERIFY(!f.card.canContinue());
        f.card.continueWithPicked(); // nothing ticked: nothing happens
        QCOMPARE(f.card.questionType(), QStringLiteral("multi"));
        f.card.togglePicked(QStringLiteral("C"));
        f.card.togglePicked(QStringLiteral("B"));
        f.card.togglePicked(QStringLiteral("A"));
        f.card.togglePicked(QStringLiteral("B")); // unticked
        f.card.continueWithPicked();
        QCOMPARE(f.events(QStringLiteral("answered")).first().answer,
                 std::optional<SurveyJSONValue>(SurveyJSONValue::array(
                     {SurveyJSONValue::string(QStringLiteral("A")), SurveyJSONValue::string(QStringLiteral("C"))})));

        // Open and optional: skip records nothing; text is capped and trimmed.
        QCOMPARE(f.card.headerText(), QStringLiteral("Quick question · 2 of 3"));
        QVERIFY(f.card.showsSkip());
        f.card.setWrittenAnswer(QStringLiteral(" \n "));
        QVERIFY(!f.card.canSend());
        f.card.setWrittenAnswer(QString(2500, QLatin1Char('x')));
        QCOMPARE(f.card.writtenAnswer().size(), 2000);
        f.card.skip();
        QCOMPARE(f.events(QStringLiteral("answered")).size(), 1);
        QVERIFY(f.card.writtenAnswer().isEmpty());

        // The rating finishes the survey: completed once, thanks, then closed.
        QVERIFY(!f.card.showsSkip());
        f.card.rate(4);
        QCOMPARE(f.events(QStringLiteral("answered")).last().answer, std::optional<SurveyJSONValue>(SurveyJSONValue::integer(4)));
        QVERIFY(f.card.isFinished());
        QCOMPARE(f.events(QStringLiteral("completed")).size(), 1);
        f.card.rate(5); // nothing after the thanks
        QCOMPARE(f.events(QStringLiteral("answered")).size(), 2);
        QVERIFY(f.center.isShowingSurvey());
        QTRY_VERIFY(!f.center.isShowingSurvey());
        QVERIFY(!f.card.isShowing());
    }

    void cardSlidesInFromTheTrailingEdgeAndOut()
    {
        ThemeSingleton::instance().setDark(false);
        Fixture f;
        f.show(kThree);
        QmlHarness qml;
        qml.setContextObject(QStringLiteral("cardModel"), &f.card);
        QQuickItem* root = qml.loadText("import QtQuick\nimport \""
                                            + QUrl::fromLocalFile(TestPaths::source("/../src/Views/Surveys"))
                                                  .toString()
                                                  .toUtf8()
                                            + "\"\nSurveyPromptCard { model: cardModel }\n",
                                        {}, QSize(360, 400));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        const auto offset = [root] {
            return QQmlListReference(root, "transform").at(0)->property("x").toReal();
        };
        QVERIFY(!root->isVisible());
        QCOMPARE(offset(), 384.0);
        root->setProperty("shown", true);
        // It slides from where it was: no frame has moved it yet, however
        // slowly (or quickly) the frames then come.
        QCOMPARE(offset(), 384.0);
        QTRY_VERIFY(root->isVisible());
        QTRY_COMPARE(offset(), 0.0);
        QTRY_COMPARE(root->opacity(), 1.0);
        root->setProperty("shown", false);
        QVERIFY(root->isVisible()); // still leaving
        QTRY_VERIFY(!root->isVisible());
        QCOMPARE(offset(), 384.0);
    }

    void closingOnTheSecondQuestionDismissesThere()
    {
        Fixture f;
        f.show({question(QStringLiteral("one"), SurveyQuestion::Kind::single, QStringLiteral("First?"),
                         {QStringLiteral("Yes"), QStringLiteral("No")}),
                question(QStringLiteral("two"), SurveyQuestion::Kind::open, QStringLiteral("Second?"))});
        f.card.togglePicked(QStringLiteral("Yes")); // single choices never look ticked
        QCOMPARE(f.card.choices().size(), 2);
        QVERIFY(!f.card.choices().first().toMap().value(QStringLiteral("picked")).toBool());
        f.card.choose(QStringLiteral("Yes"));
        QCOMPARE(f.card.questionType(), QStringLiteral("open"));
        QVERIFY(!f.card.showsSkip()); // not optional
        f.card.setWrittenAnswer(QStringLiteral("  fine \n"));
        f.card.dismiss();
        QVERIFY(!f.center.isShowingSurvey());
        QCOMPARE(f.events(QStringLiteral("dismissed")).first().questionId, std::optional<QString>(QStringLiteral("two")));
        QVERIFY(f.events(QStringLiteral("completed")).isEmpty());
        QVERIFY(f.settings.value(SurveyCenter::finishedIdsKey()).toArray().contains(QStringLiteral("s1")));
    }

    void cardOfEachKindInBothAppearances_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("multi") << 0;
        QTest::newRow("open") << 1;
        QTest::newRow("rating") << 2;
        QTest::newRow("single") << 3;
        QTest::newRow("thanks") << 4;
    }
    void cardOfEachKindInBothAppearances()
    {
        QFETCH(int, step);
        for (const bool dark : {false, true}) {
            ThemeSingleton::instance().setDark(dark);
            Fixture f;
            f.card.setCloseDelayMs(60000);
            QList<SurveyQuestion> questions = kThree;
            questions.append(question(QStringLiteral("one"), SurveyQuestion::Kind::single,
                                      QStringLiteral("Where did you hear about Ombrix?"),
                                      {QStringLiteral("A friend"), QStringLiteral("A search"), QStringLiteral("Somewhere else")}));
            f.show(questions);
            if (step >= 1) {
                f.card.togglePicked(QStringLiteral("B"));
                f.card.continueWithPicked();
            }
            if (step == 1)
                f.card.setWrittenAnswer(QStringLiteral("Longer days in the week view."));
            if (step >= 2)
                f.card.skip();
            if (step >= 3)
                f.card.rate(4);
            if (step >= 4)
                f.card.choose(QStringLiteral("A friend"));
            QmlHarness qml;
            QQuickItem* card = qml.load(QmlHarness::viewUrl(QStringLiteral("Surveys/SurveyPromptCard.qml")),
                                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&f.card)},
                                         {QStringLiteral("shown"), true}});
            QVERIFY2(card, qPrintable(qml.warnings().join(u'\n')));
            QCOMPARE(card->width(), 360.0);
            const QString name = QStringLiteral("surveys/survey_card_%1_%2")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            QVERIFY(!qml.saveScreenshot(name).isEmpty());
            QVERIFY_NO_QML_WARNINGS(qml);
        }
    }
};

QTEST_MAIN(SurveyPromptCardTest)
#include "tst_survey_prompt_card.moc"
