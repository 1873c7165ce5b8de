// The release-notes sheet's survey rules: the sign-up's e-mail and contact
// checks, the options' texts and the per-release keys and identifiers.

#include "Models/WhatsNew/WhatsNewSurveyRules.h"
#include "Platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

namespace Rules = WhatsNewSurveyRules;

class WhatsNewSurveyRulesTest : public QObject {
    Q_OBJECT

private slots:
    void checksEmailAddresses_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << u"ana@example.com"_qs << true;
        QTest::newRow("space inside") << u"ana m@example.com"_qs << false;
        QTest::newRow("line end inside") << u"ana@exam\nple.com"_qs << false;
        QTest::newRow("no-break space") << u"ana\u00A0@example.com"_qs << false;
        QTest::newRow("no @") << u"ana.example.com"_qs << false;
        QTest::newRow("two @") << u"ana@b@example.com"_qs << false;
        QTest::newRow("nothing before @") << u"@example.com"_qs << false;
        QTest::newRow("domain without dot") << u"ana@example"_qs << false;
        QTest::newRow("domain begins with dot") << u"ana@.example.com"_qs << false;
        QTest::newRow("domain ends with dot") << u"ana@example.com."_qs << false;
        const QString domain = u"@example.com"_qs;
        QTest::newRow("254 characters") << QString(254 - domain.size(), u'a') + domain << true;
        QTest::newRow("255 characters") << QString(255 - domain.size(), u'a') + domain << false;
    }
    void checksEmailAddresses()
    {
        QFETCH(QString, email);
        QTEST(Rules::isLikelyValidEmail(email), "valid");
    }

    void checksTheSignup_data()
    {
        QTest::addColumn<QVariant>("agents"); // invalid: none chosen
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QVariant>("contact"); // invalid: refused
        QTest::addColumn<QString>("error");
        const QString noOption = u"Choose how many agents you launch per day."_qs;
        const QString badEmail = u"Enter a valid email address."_qs;
        const QString tooLong = u"Email and company must be under 200 characters combined."_qs;
        QTest::newRow("no option") << QVariant() << u"ana@example.com"_qs << u""_qs << QVariant() << noOption;
        QTest::newRow("unknown option") << QVariant(u"4-7"_qs) << u"ana@example.com"_qs << u""_qs << QVariant() << noOption;
        QTest::newRow("bad e-mail") << QVariant(u"3-5"_qs) << u"ana@example"_qs << u"Acme"_qs << QVariant() << badEmail;
        QTest::newRow("trimmed and lower-cased, no company")
            << QVariant(u"20+"_qs) << u"  Ana@Example.COM \n"_qs << u"  "_qs << QVariant(u"ana@example.com"_qs) << u""_qs;
        QTest::newRow("with company, case kept")
            << QVariant(u"1-2"_qs) << u"ana@example.com"_qs << u" Acme Labs "_qs
            << QVariant(u"ana@example.com | Acme Labs"_qs) << u""_qs;
        const QString email = u"ana@example.com"_qs; // 15 characters, then " | " and the company
        QTest::newRow("exactly 200") << QVariant(u"6-10"_qs) << email << QString(182, u'c')
                                     << QVariant(email + u" | "_qs + QString(182, u'c')) << u""_qs;
        QTest::newRow("201") << QVariant(u"6-10"_qs) << email << QString(183, u'c') << QVariant() << tooLong;
        // Characters as a person counts them: an accented letter made of two code points is one.
        QTest::newRow("200 perceived") << QVariant(u"6-10"_qs) << email << QString(181, u'c') + u"e\u0301"_qs
                                       << QVariant(email + u" | "_qs + QString(181, u'c') + u"e\u0301"_qs) << u""_qs;
    }
    void checksTheSignup()
    {
        QFETCH(QVariant, agents);
        QFETCH(QString, email);
        QFETCH(QString, company);
        QFETCH(QVariant, contact);
        const Rules::SignupCheck check = Rules::checkSignup(
            agents.isValid() ? std::optional(agents.toString()) : std::nullopt, email, company);
        QCOMPARE(check.contactText.has_value(), contact.isValid());
        if (contact.isValid())
            QCOMPARE(*check.contactText, contact.toString());
        QTEST(check.errorText, "error");
    }

    void optionsAndKeys()
    {
        QCOMPARE(Rules::agentsPerDayTitle(u"11-20"_qs), u"11\u201320"_qs);
        QCOMPARE(Rules::agentsPerDayTitle(u"20+"_qs), u"20+"_qs);
        QCOMPARE(Rules::agentsPerDayTitle(u"21+"_qs), QString());
        QCOMPARE(Rules::weeklyFeedbackTitle(u"useful_needs_work"_qs), u"Useful, but needs work"_qs);
        QCOMPARE(Rules::weeklyFeedbackTitle(u"meh"_qs), QString());
        QCOMPARE(Rules::selectedFeedbackStorageKey(u"2.6.0"_qs), u"whatsNewWeeklyFeedback_weekly_feedback_2.6.0"_qs);
        QCOMPARE(Rules::improvementStorageKey(u"2.6.0"_qs), u"whatsNewWeeklyImprovement_weekly_feedback_2.6.0"_qs);
        QCOMPARE(Rules::responseIDStorageKey(u"agents_beta"_qs, u"2.6.0"_qs),
                 u"whatsNewReleaseSurveyResponseID_agents_beta_2.6.0"_qs);
    }

    void responseIdentifiersAreKeptPerSurveyAndRelease()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(u"settings.json"_qs));
        const QString first = Rules::loadResponseID(settings, u"weekly_feedback"_qs, u"2.6.0"_qs);
        QCOMPARE(first, first.toLower());
        QCOMPARE(first.size(), 36);
        QCOMPARE(Rules::loadResponseID(settings, u"weekly_feedback"_qs, u"2.6.0"_qs), first);
        QVERIFY(Rules::loadResponseID(settings, u"weekly_feedback"_qs, u"2.7.0"_qs) != first);
        QVERIFY(Rules::loadResponseID(settings, u"agents_beta"_qs, u"2.6.0"_qs) != first);
        // An empty stored identifier is replaced.
        settings.setString(Rules::responseIDStorageKey(u"weekly_feedback"_qs, u"2.8.0"_qs), QString());
        QVERIFY(!Rules::loadResponseID(settings, u"weekly_feedback"_qs, u"2.8.0"_qs).isEmpty());
    }
};

QTEST_MAIN(WhatsNewSurveyRulesTest)
#include "tst_whats_new_survey_rules.moc"
