// The referral answers and the survey's rules: the table of answers, the
// shuffle (Other never in it), when an answer is complete, what a submit
// reports, and what selecting and typing do to the detail and the
// thank-you state.

#include "Core/Onboarding/ReferralOption.h"
#include "Views/Onboarding/ReferralSurveyModel.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

class ReferralSurveyTest : public QObject {
    Q_OBJECT

private slots:
    void theAnswersInTheirOrder()
    {
        QStringList values;
        QStringList detailed;
        for (ReferralOption option : Referral::allOptions()) {
            values.append(Referral::analyticsValue(option));
            QCOMPARE(Referral::fromAnalyticsValue(values.last()), option);
            if (Referral::requiresDetail(option)) {
                detailed.append(values.last());
                QVERIFY(!Referral::detailPlaceholder(option).isEmpty());
            } else {
                QVERIFY(Referral::detailPlaceholder(option).isEmpty());
            }
        }
        QCOMPARE(values, (QStringList{u"hacker_news"_qs, u"x"_qs, u"friend"_qs, u"youtube"_qs, u"newsletter_blog"_qs,
                                      u"chatgpt_claude_ai"_qs, u"other"_qs}));
        QCOMPARE(detailed, (QStringList{u"youtube"_qs, u"newsletter_blog"_qs, u"chatgpt_claude_ai"_qs, u"other"_qs}));
        QCOMPARE(Referral::displayName(ReferralOption::x), u"X / Twitter"_qs);
        QCOMPARE(Referral::displayName(ReferralOption::other), u"Other (please specify)"_qs);
        QCOMPARE(Referral::detailPlaceholder(ReferralOption::youtube), u"Which channel?"_qs);
        QVERIFY(!Referral::fromAnalyticsValue(u"Hacker News"_qs));
    }

    void theShuffleIsUniformAndLeavesOtherOut()
    {
        // Every option lands in every place about equally often.
        QRandomGenerator random(2024);
        int counts[6][7] = {};
        const int draws = 6000;
        for (int i = 0; i < draws; ++i) {
            const QList<ReferralOption> order = Referral::randomizedConcreteOptions(random);
            QCOMPARE(order.size(), 6);
            QVERIFY(!order.contains(ReferralOption::other));
            QCOMPARE(QSet<ReferralOption>(order.begin(), order.end()).size(), 6);
            for (int place = 0; place < 6; ++place)
                ++counts[place][static_cast<int>(order.at(place))];
        }
        for (int place = 0; place < 6; ++place) {
            for (int option = 0; option < 6; ++option)
                QVERIFY2(counts[place][option] > 850 && counts[place][option] < 1150,
                         qPrintable(QStringLiteral("place %1 option %2: %3").arg(place).arg(option).arg(counts[place][option])));
        }
    }

    void rowsOfTwoWithOtherAloneAtTheEnd()
    {
        ReferralSurveyModel survey;
        survey.setSeed(5);
        const QVariantList rows = survey.rows();
        QCOMPARE(rows.size(), 4);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(rows.at(r).toList().size(), 2);
        const QVariantList last = rows.at(3).toList();
        QCOMPARE(last.size(), 1);
        QCOMPARE(last.at(0).toMap().value(u"value"_qs).toString(), u"other"_qs);
        QCOMPARE(last.at(0).toMap().value(u"displayName"_qs).toString(), u"Other (please specify)"_qs);

        // The order is drawn once per survey: two surveys differ (for these
        // seeds), one survey keeps its order through selections and typing.
        ReferralSurveyModel another;
        another.setSeed(6);
        QVERIFY(another.rows() != rows);
        survey.select(u"youtube"_qs);
        survey.setDetail(u"a channel"_qs);
        survey.select(u"x"_qs);
        QCOMPARE(survey.rows(), rows);
        // Unseeded surveys draw their own orders (three alike: one chance in
        // 518 400).
        ReferralSurveyModel a;
        ReferralSurveyModel b;
        ReferralSurveyModel c;
        QVERIFY(a.rows() != b.rows() || a.rows() != c.rows());
    }

    void completeAnswers_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("reported");
        QTest::newRow("nothing selected") << QString() << u"text"_qs << false << QString();
        QTest::newRow("friend, no text") << u"friend"_qs << QString() << true << QString();
        QTest::newRow("hacker news ignores text") << u"hacker_news"_qs << u"typed"_qs << true << QString();
        QTest::newRow("youtube, empty") << u"youtube"_qs << QString() << false << QString();
        QTest::newRow("other, spaces and line breaks") << u"other"_qs << u"  \n \t "_qs << false << QString();
        QTest::newRow("other, a word among them") << u"other"_qs << u" \n podcast \n"_qs << true << u"podcast"_qs;
        QTest::newRow("ai, a question") << u"chatgpt_claude_ai"_qs << u"best journal app "_qs << true << u"best journal app"_qs;
    }

    void completeAnswers()
    {
        QFETCH(QString, option);
        QFETCH(QString, detail);
        QFETCH(bool, complete);
        QFETCH(QString, reported);
        const std::optional<ReferralOption> chosen = Referral::fromAnalyticsValue(option);
        QCOMPARE(Referral::isComplete(chosen, detail), complete);
        if (complete)
            QCOMPARE(Referral::reportedDetail(*chosen, detail).value_or(QString()), reported);
        if (chosen && !Referral::requiresDetail(*chosen))
            QVERIFY(!Referral::reportedDetail(*chosen, detail).has_value());
    }

    void selectingAnAnswerWithoutDetailClearsTheText()
    {
        ReferralSurveyModel survey;
        QVERIFY(!survey.canSubmit());
        QVERIFY(!survey.detailShown());
        survey.select(u"newsletter_blog"_qs);
        QVERIFY(survey.detailShown());
        QCOMPARE(survey.detailPlaceholder(), u"Which newsletter or blog?"_qs);
        QVERIFY(!survey.canSubmit());
        survey.setDetail(u"  Weekly Dev  "_qs);
        QVERIFY(survey.canSubmit());

        // Another answer with a detail keeps the text (and its new question).
        survey.select(u"youtube"_qs);
        QCOMPARE(survey.detail(), u"  Weekly Dev  "_qs);
        QCOMPARE(survey.detailPlaceholder(), u"Which channel?"_qs);
        QCOMPARE(survey.reportedDetail(), u"Weekly Dev"_qs);
        survey.select(u"other"_qs);
        QCOMPARE(survey.detailPlaceholder(), u"Where did you hear about Ombrix?"_qs);
        QCOMPARE(survey.detail(), u"  Weekly Dev  "_qs);

        // One without drops it and is complete at once.
        survey.select(u"x"_qs);
        QCOMPARE(survey.detail(), QString());
        QVERIFY(!survey.detailShown());
        QVERIFY(survey.canSubmit());
        QCOMPARE(survey.reportedDetail(), QString());

        // Back to one with a detail and an empty text: not complete again.
        QSignalSpy canSubmit(&survey, &ReferralSurveyModel::canSubmitChanged);
        survey.select(u"youtube"_qs);
        QVERIFY(!survey.canSubmit());
        QCOMPARE(canSubmit.count(), 1);
        survey.select(u"no_such_answer"_qs);
        QCOMPARE(survey.selectedOption(), u"youtube"_qs);
    }

    void submitReportsTheTrimmedAnswerAndAnyChangeResetsTheThanks()
    {
        ReferralSurveyModel survey;
        QSignalSpy submitted(&survey, &ReferralSurveyModel::submitted);
        survey.submit();
        QCOMPARE(submitted.count(), 0);
        QVERIFY(!survey.hasSubmitted());

        survey.select(u"youtube"_qs);
        survey.setDetail(u" \n  Fireship \n"_qs);
        survey.submit();
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.at(0), (QVariantList{u"youtube"_qs, u"Fireship"_qs}));
        QCOMPARE(survey.detail(), u" \n  Fireship \n"_qs); // the field keeps what was typed
        QVERIFY(survey.hasSubmitted());
        survey.submit(); // repeated submits report again
        QCOMPARE(submitted.count(), 2);

        survey.setDetail(u"Fireship!"_qs);
        QVERIFY(!survey.hasSubmitted());
        survey.submit();
        QVERIFY(survey.hasSubmitted());
        survey.select(u"youtube"_qs); // even the selected card
        QVERIFY(!survey.hasSubmitted());

        survey.select(u"friend"_qs);
        survey.submit();
        QCOMPARE(submitted.last(), (QVariantList{u"friend"_qs, QString()}));
    }
};

QTEST_MAIN(ReferralSurveyTest)
#include "tst_referral_survey.moc"
