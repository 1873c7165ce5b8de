// The release note's versions: the numeric comparison, and when the note is
// pending on this machine (first runs, updates, downgrades, notes ahead of
// their build).

#include "Platform/SettingsStore.h"
#include "System/ReleaseNotes.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
ReleaseNote note(const QString& version)
{
    return {u"id"_qs, version, u"Title"_qs, {}};
}
} // namespace

class ReleaseNotesTest : public QObject {
    Q_OBJECT

private slots:
    void comparesVersionsNumerically_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("lessOrEqual");
        QTest::newRow("trailing zero") << u"2.6.0"_qs << u"2.6"_qs << true;
        QTest::newRow("trailing zero, other way") << u"2.6"_qs << u"2.6.0"_qs << true;
        QTest::newRow("patch above") << u"2.6.1"_qs << u"2.6"_qs << false;
        QTest::newRow("numeric, not text") << u"2.10"_qs << u"2.9"_qs << false;
        QTest::newRow("against empty") << u"2.6.0"_qs << u""_qs << false;
        QTest::newRow("zeros against empty") << u"0.0"_qs << u""_qs << true;
        QTest::newRow("both without numbers") << u"beta"_qs << u""_qs << true;
        QTest::newRow("suffix piece dropped") << u"2.6.0-beta"_qs << u"2.6"_qs << true;
        QTest::newRow("dropped piece moves the rest up") << u"2.x.1"_qs << u"2.1"_qs << true;
        QTest::newRow("empty pieces add nothing") << u".2..6."_qs << u"2.6"_qs << true;
        QTest::newRow("signed piece") << u"2.+7"_qs << u"2.6"_qs << false;
        QTest::newRow("older") << u"2.5.9"_qs << u"2.6.0"_qs << true;
    }
    void comparesVersionsNumerically()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QTEST(WhatsNewConfiguration::isVersionLessThanOrEqual(a, b), "lessOrEqual");
    }

    void pendingNoteFollowsTheStoredVersion_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QVariant>("storedAfter");
        QTest::newRow("fresh install") << u"2.6.0"_qs << QVariant() << false << QVariant(u"2.6.0"_qs);
        QTest::newRow("empty stored value") << u"2.6.0"_qs << QVariant(u""_qs) << false << QVariant(u"2.6.0"_qs);
        QTest::newRow("already seen") << u"2.6.0"_qs << QVariant(u"2.6.0"_qs) << false << QVariant(u"2.6.0"_qs);
        QTest::newRow("update") << u"2.6.1"_qs << QVariant(u"2.5.3"_qs) << true << QVariant(u"2.5.3"_qs);
        QTest::newRow("after a downgrade") << u"2.6.0"_qs << QVariant(u"2.7.0"_qs) << true << QVariant(u"2.7.0"_qs);
        QTest::newRow("note ahead of its build") << u"2.5.9"_qs << QVariant(u"2.5.0"_qs) << false << QVariant(u"2.5.0"_qs);
        QTest::newRow("note ahead, nothing stored") << u"2.5.9"_qs << QVariant() << false << QVariant();
        QTest::newRow("build without a version") << u""_qs << QVariant(u"1.0"_qs) << false << QVariant(u"1.0"_qs);
    }
    void pendingNoteFollowsTheStoredVersion()
    {
        QFETCH(QString, running);
        QFETCH(QVariant, stored);
        QFETCH(bool, pending);
        QFETCH(QVariant, storedAfter);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(u"settings.json"_qs));
        if (stored.isValid())
            settings.setString(WhatsNewConfiguration::lastSeenVersionKey(), stored.toString());
        const WhatsNewConfiguration configuration(settings, running, note(u"2.6.0"_qs));
        // The answer holds on every check until the version is marked as seen.
        for (int check = 0; check < 2; ++check)
            QCOMPARE(configuration.pendingReleaseForCurrentBuild().has_value(), pending);
        const std::optional<QString> after = settings.stringValue(WhatsNewConfiguration::lastSeenVersionKey());
        QCOMPARE(after.has_value(), storedAfter.isValid());
        if (after)
            QCOMPARE(*after, storedAfter.toString());

        configuration.markReleaseAsSeen(u"2.6.0"_qs);
        QVERIFY(!configuration.pendingReleaseForCurrentBuild());
    }

    void builtInNoteAnnouncesThisBuild()
    {
        const std::optional<ReleaseNote> builtIn = WhatsNewConfiguration::builtInReleaseNote();
        QVERIFY(builtIn);
        QCOMPARE(builtIn->version, WhatsNewConfiguration::buildVersion());
        QVERIFY(!builtIn->version.isEmpty() && builtIn->version != u"0.0.0"_qs);
        QCOMPARE(builtIn->highlights.size(), 2);
        QVERIFY(!builtIn->githubStar && !builtIn->socialPreview && !builtIn->betaSignup && !builtIn->cta);
        QVERIFY(!builtIn->showsWeeklyFeedbackSurvey);
        // A fresh identity each time.
        QVERIFY(builtIn->id != WhatsNewConfiguration::builtInReleaseNote()->id);
    }
};

QTEST_MAIN(ReleaseNotesTest)
#include "tst_release_notes.moc"
