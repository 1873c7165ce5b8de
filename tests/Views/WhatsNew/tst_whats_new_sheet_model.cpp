// The release-notes sheet's model with a fake star checker and a fake survey
// service: the star block's states and outcomes, the embedded post's events
// and time-out, the weekly survey and the sign-up with their stored answers,
// and the events the sheet sends.

#include "Views/WhatsNew/WhatsNewSheetModel.h"
#include "Models/WhatsNew/WhatsNewSurveyRules.h"
#include "Platform/SettingsStore.h"
#include "helpers/GlobalPoolDrain.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class FakeStarChecker : public GitHubStarChecker {
public:
    GitHubStarCheck answer;
    bool starSucceeds = false;
    std::atomic<int> checks = 0;
    std::atomic<int> stars = 0;

    GitHubStarCheck check() override
    {
        ++checks;
        return answer;
    }
    std::optional<int> stargazerCount() override { return std::nullopt; }
    bool starOmbrix() override
    {
        ++stars;
        return starSucceeds;
    }
    bool shouldUseBrowser() override { return false; }
};

struct Event {
    QString name;
    QVariantMap properties;
};

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    std::shared_ptr<FakeStarChecker> checker = std::make_shared<FakeStarChecker>();
    QList<Event> events;
    QStringList screens;
    QList<QUrl> opened;
    int markedDone = 0;
    bool serviceAccepts = true;
    QMutex sentLock;
    QList<ReleaseSurveyPayload> sent;
    std::optional<QString> webPagesBlocked; // why no web page can be made

    // A survey answer is sent on the global pool into `sent`; the sheet does
    // not wait for it when it goes.
    ~Fixture() { drainGlobalPool(); }

    std::unique_ptr<WhatsNewSheetModel> make(const ReleaseNote& note, int embedTimeoutMs = 10000)
    {
        WhatsNewSheetModel::Dependencies deps;
        deps.settings = &settings;
        deps.capture = [this](const QString& event, const QVariantMap& properties) { events.append({event, properties}); };
        deps.screen = [this](const QString& name) { screens.append(name); };
        deps.providerLabel = [] { return std::optional<QString>(QStringLiteral("gemini")); };
        deps.isAnalyticsOptedIn = [] { return false; };
        deps.appVersion = QStringLiteral("2.6.1");
        deps.starChecker = checker;
        deps.markStarPromptDone = [this] { ++markedDone; };
        deps.submitSurvey = [this](const ReleaseSurveyPayload& payload) {
            QMutexLocker locker(&sentLock);
            sent.append(payload);
            return ReleaseSurveyResult{serviceAccepts ? ReleaseSurveyResult::Outcome::accepted
                                                      : ReleaseSurveyResult::Outcome::networkError,
                                       {}};
        };
        deps.openURL = [this](const QUrl& url) { opened.append(url); };
        deps.embedTimeoutMs = embedTimeoutMs;
        deps.webPagesBlocked = [this] { return webPagesBlocked; };
        return std::make_unique<WhatsNewSheetModel>(note, std::move(deps));
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const Event& event : events)
            names.append(event.name);
        return names;
    }
    Event last(const QString& name) const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->name == name)
                return *it;
        return {};
    }
    qsizetype sentCount()
    {
        QMutexLocker locker(&sentLock);
        return sent.size();
    }
};

ReleaseNote plainNote()
{
    return {QStringLiteral("n"), QStringLiteral("2.6.0"), QStringLiteral("Flow is in beta!"), {QStringLiteral("One")}};
}

ReleaseNote starNote()
{
    ReleaseNote note = plainNote();
    note.githubStar = ReleaseNoteGitHubStar{QStringLiteral("Star us"), QStringLiteral("It helps.")};
    return note;
}

ReleaseNote surveyNote()
{
    ReleaseNote note = plainNote();
    note.showsWeeklyFeedbackSurvey = true;
    note.betaSignup = ReleaseNoteBetaSignup{QStringLiteral("Agents beta"), QStringLiteral("Join."), QStringLiteral("Soon.")};
    return note;
}

ReleaseNote postNote(const QString& url = QStringLiteral("https://x.com/ombrix/status/1"))
{
    ReleaseNote note = plainNote();
    note.socialPreview = ReleaseNoteSocialPreview{QStringLiteral("Ombrix"), QStringLiteral("@ombrix"),
                                                  QStringLiteral("Dec 1"), QStringLiteral("Hello"), url};
    return note;
}

QVariantMap message(const QString& event, const QVariant& height = {})
{
    QVariantMap map{{QStringLiteral("event"), event}};
    if (height.isValid())
        map.insert(QStringLiteral("height"), height);
    return map;
}

} // namespace

class WhatsNewSheetModelTest : public QObject {
    Q_OBJECT

private slots:
    void noteWithoutSectionsClosesWithNoPrompt()
    {
        Fixture f;
        auto sheet = f.make(plainNote());
        QSignalSpy closed(sheet.get(), &WhatsNewSheetModel::closeRequested);
        sheet->appeared();
        QCOMPARE(f.screens, QStringList{u"whats_new"_qs});
        QVERIFY(!sheet->showsStarBlock());
        QCOMPARE(sheet->headerTitle(), u"What's New in 2.6.0 \U0001F389"_qs);
        sheet->dismiss();
        QCOMPARE(closed.size(), 1);
        const Event dismissed = f.last(u"whats_new_dismissed"_qs);
        QCOMPARE(dismissed.properties,
                 (QVariantMap{{u"version"_qs, u"2.6.0"_qs}, {u"provider_label"_qs, u"gemini"_qs},
                              {u"github_star_outcome"_qs, u"no_prompt"_qs}}));
        QTest::qWait(50);
        QCOMPARE(f.checker->checks.load(), 0);
    }

    void closingDuringTheCheckSendsCheckPending()
    {
        Fixture f;
        auto sheet = f.make(starNote());
        sheet->appeared(); // the check's answer comes back queued
        sheet->dismiss();
        QCOMPARE(f.last(u"whats_new_dismissed"_qs).properties.value(u"github_star_outcome"_qs).toString(),
                 u"check_pending"_qs);
    }

    void starCheckDecidesTheBlock_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("ombrixStarred"); // invalid: no answer for the repository
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("markedDone");
        QTest::newRow("already starred") << int(GitHubStarCheck::Status::starred) << QVariant(true) << u"starred"_qs
                                         << false << u"already_starred"_qs << 1;
        QTest::newRow("own repository starred, status not") << int(GitHubStarCheck::Status::notStarred) << QVariant(true)
                                                            << u"starred"_qs << false << u"already_starred"_qs << 1;
        QTest::newRow("not starred") << int(GitHubStarCheck::Status::notStarred) << QVariant(false) << u"readyToStar"_qs
                                     << true << u"shown_not_clicked"_qs << 0;
        QTest::newRow("tool unavailable") << int(GitHubStarCheck::Status::unavailable) << QVariant() << u"browser"_qs
                                          << true << u"shown_not_clicked"_qs << 0;
    }
    void starCheckDecidesTheBlock()
    {
        QFETCH(int, status);
        QFETCH(QVariant, ombrixStarred);
        QFETCH(QString, state);
        QFETCH(bool, shown);
        Fixture f;
        f.checker->answer.status = GitHubStarCheck::Status(status);
        if (ombrixStarred.isValid())
            f.checker->answer.starredByRepo.insert(u"Ombrix"_qs, ombrixStarred.toBool());
        auto sheet = f.make(starNote());
        sheet->appeared();
        QTRY_COMPARE(sheet->githubStarState(), state);
        QCOMPARE(sheet->showsStarBlock(), shown);
        QTEST(sheet->githubStarOutcome(), "outcome");
        QTEST(f.markedDone, "markedDone");
        const Event checked = f.last(u"whats_new_github_star_checked"_qs);
        QCOMPARE(checked.properties.value(u"prompt_shown"_qs).toBool(), shown);
        QCOMPARE(checked.properties.value(u"version"_qs).toString(), u"2.6.0"_qs);
    }

    void browserStarOpensThePageEachPress()
    {
        Fixture f;
        auto sheet = f.make(starNote());
        sheet->appeared();
        QTRY_COMPARE(sheet->githubStarState(), u"browser"_qs);
        sheet->starTapped();
        sheet->starTapped();
        QCOMPARE(f.opened.size(), 2);
        QCOMPARE(f.opened.first(), QUrl(GitHubStarPromptState::repositoryURL()));
        QCOMPARE(f.eventNames().count(u"whats_new_github_star_clicked"_qs), 2);
        QCOMPARE(f.last(u"whats_new_github_star_clicked"_qs).properties.value(u"method"_qs).toString(), u"browser"_qs);
        QCOMPARE(sheet->githubStarOutcome(), u"browser_opened"_qs);
        QCOMPARE(sheet->githubStarState(), u"browser"_qs);
        QCOMPARE(f.markedDone, 2);
        QCOMPARE(f.checker->stars.load(), 0);
    }

    void starThroughTheTool_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("opened");
        QTest::newRow("starred") << true << u"starred"_qs << u"starred_via_gh"_qs << 0;
        QTest::newRow("failed, browser") << false << u"browser"_qs << u"gh_failed_browser_opened"_qs << 1;
    }
    void starThroughTheTool()
    {
        QFETCH(bool, succeeds);
        Fixture f;
        f.checker->answer.status = GitHubStarCheck::Status::notStarred;
        f.checker->answer.starredByRepo.insert(u"Ombrix"_qs, false);
        f.checker->starSucceeds = succeeds;
        auto sheet = f.make(starNote());
        sheet->appeared();
        QTRY_COMPARE(sheet->githubStarState(), u"readyToStar"_qs);
        sheet->starTapped();
        QCOMPARE(sheet->githubStarState(), u"starring"_qs);
        QCOMPARE(sheet->starButtonTitle(), u"Starring..."_qs);
        sheet->starTapped(); // ignored while starring
        QTRY_VERIFY(sheet->githubStarState() != u"starring"_qs);
        QCOMPARE(f.checker->stars.load(), 1);
        QTEST(sheet->githubStarState(), "state");
        QTEST(sheet->githubStarOutcome(), "outcome");
        QTEST(int(f.opened.size()), "opened");
        QCOMPARE(f.last(u"whats_new_github_star_result"_qs).properties.value(u"primary_starred"_qs).toBool(), succeeds);
        QVERIFY(!sheet->showsStarBlock() == succeeds);
    }

    void embeddedPostEvents()
    {
        Fixture f;
        auto sheet = f.make(postNote());
        sheet->appeared();
        sheet->embedMessage(message(u"height"_qs, 500));
        QCOMPARE(sheet->embedState(), u"loading"_qs); // a height before the post rendered is ignored
        QCOMPARE(sheet->embedHeight(), 0.0);
        sheet->embedMessage(message(u"rendered"_qs, 0));
        QCOMPARE(sheet->embedState(), u"ready"_qs);
        QCOMPARE(sheet->embedHeight(), 0.0);
        sheet->embedMessage(message(u"height"_qs, 312.5));
        QCOMPARE(sheet->embedHeight(), 312.5);
        sheet->embedMessage(message(u"failed"_qs));
        QCOMPARE(sheet->embedState(), u"ready"_qs); // a failure after rendering leaves the post
        // Malformed messages change nothing.
        for (const QVariant& body : {QVariant(u"rendered"_qs), QVariant(QVariantMap{}), QVariant(message(u"resize"_qs, 90)),
                                     QVariant(QVariantMap{{u"event"_qs, 3}})})
            sheet->embedMessage(body);
        QCOMPARE(sheet->embedState(), u"ready"_qs);
        QCOMPARE(sheet->embedHeight(), 312.5);
    }

    // The post's address comes from the release feed: the page holds it as
    // the link's text, with its markup characters as entities, so that it
    // ends no attribute and starts no element or script.
    void postAddressIsWrittenAsText_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("href");
        QTest::newRow("quote") << u"https://x.com/a/status/1\" onmouseover=\"post(1)"_qs
                               << u"https://twitter.com/a/status/1&quot; onmouseover=&quot;post(1)"_qs;
        QTest::newRow("angle brackets") << u"https://x.com/a/status/1\"></a><script>post(1)</script>"_qs
                                        << u"https://twitter.com/a/status/1&quot;&gt;&lt;/a&gt;&lt;script&gt;post(1)&lt;/script&gt;"_qs;
        QTest::newRow("ampersand") << u"https://x.com/a/status/1?s=20&t=x"_qs << u"https://twitter.com/a/status/1?s=20&amp;t=x"_qs;
    }
    void postAddressIsWrittenAsText()
    {
        QFETCH(QString, address);
        QFETCH(QString, href);
        Fixture f;
        const QString plain = f.make(postNote())->embedHTML();
        const QString page = f.make(postNote(address))->embedHTML();
        QVERIFY2(page.contains(u"<a href=\""_qs + href + u"\"></a></blockquote>"_qs), qPrintable(page));
        QCOMPARE(page.count(u"<script"_qs), plain.count(u"<script"_qs));
        QCOMPARE(page.count(u"</a>"_qs), plain.count(u"</a>"_qs));
    }

    void silentPostFallsBackAndALateRenderShowsIt()
    {
        Fixture f;
        auto sheet = f.make(postNote(), 50);
        sheet->appeared();
        QTRY_COMPARE(sheet->embedState(), u"failed"_qs);
        sheet->embedMessage(message(u"rendered"_qs, u"tall"_qs)); // not a number: height 0
        QCOMPARE(sheet->embedState(), u"ready"_qs);
        QCOMPARE(sheet->embedHeight(), 0.0);
    }

    // Run as root with Chromium's sandbox on, a web view would end the whole
    // program: the post's card shows at once with the reason, for good.
    void postCannotBeEmbeddedAsRoot()
    {
        Fixture f;
        f.webPagesBlocked = u"web pages cannot be shown while Ombrix runs as root"_qs;
        auto sheet = f.make(postNote(), 50);
        QCOMPARE(sheet->embedState(), u"failed"_qs);
        QCOMPARE(sheet->embedUnavailableDetail(), *f.webPagesBlocked);
        sheet->appeared();
        sheet->embedMessage(message(u"rendered"_qs, 300));
        QCOMPARE(sheet->embedState(), u"failed"_qs);
        // A note without a post has nothing to explain.
        QVERIFY(f.make(plainNote())->embedUnavailableDetail().isEmpty());
    }

    void postLinksOpenOutsideOnlyForWebAddresses()
    {
        Fixture f;
        auto sheet = f.make(postNote());
        sheet->embedLinkRequested(QUrl(u"https://x.com/ombrix"_qs));
        sheet->embedLinkRequested(QUrl(u"file:///etc/passwd"_qs));
        sheet->embedLinkRequested(QUrl(u"javascript:alert(1)"_qs));
        QCOMPARE(f.opened, (QList<QUrl>{QUrl(u"https://x.com/ombrix"_qs)}));
        QCOMPARE(f.last(u"whats_new_social_preview_opened"_qs).properties.value(u"preview_url"_qs).toString(),
                 u"https://x.com/ombrix"_qs);
        sheet->openSocialPreview();
        QCOMPARE(f.opened.size(), 2);

        Fixture g;
        auto broken = g.make(postNote(u"not an address"_qs));
        broken->openSocialPreview();
        QVERIFY(g.opened.isEmpty() && g.events.isEmpty());
    }

    void failedAnswerGoesBackToTheOneBefore()
    {
        Fixture f;
        const QString answerKey = WhatsNewSurveyRules::selectedFeedbackStorageKey(u"2.6.0"_qs);
        auto sheet = f.make(surveyNote());
        sheet->appeared();
        sheet->setWeeklyImprovementText(u"  More charts\n"_qs);
        sheet->selectWeeklyFeedback(u"valuable"_qs);
        QTRY_VERIFY(sheet->hasSubmittedWeeklyFeedback());
        QCOMPARE(f.sent.last().improvementText, std::optional<QString>(u"More charts"_qs));
        QCOMPARE(f.settings.stringValue(WhatsNewSurveyRules::improvementStorageKey(u"2.6.0"_qs)),
                 std::optional<QString>(u"  More charts\n"_qs));

        f.serviceAccepts = false;
        sheet->selectWeeklyFeedback(u"useful_needs_work"_qs);
        QCOMPARE(sheet->isSubmittingWeeklyFeedback(), true);
        QTRY_VERIFY(!sheet->isSubmittingWeeklyFeedback());
        QCOMPARE(sheet->surveyErrorText(), u"Could not submit. Please try again."_qs);
        QCOMPARE(sheet->selectedWeeklyFeedback(), u"valuable"_qs);
        QCOMPARE(f.settings.stringValue(answerKey), std::optional<QString>(u"valuable"_qs));
        QCOMPARE(f.sent.last().selectedOption, std::optional<QString>(u"useful_needs_work"_qs));

        // A fresh sheet for the same release: the first answer, and the same identifier.
        f.serviceAccepts = true;
        auto again = f.make(surveyNote());
        again->appeared();
        QCOMPARE(again->selectedWeeklyFeedback(), u"valuable"_qs);
        QCOMPARE(again->weeklyImprovementText(), u"  More charts\n"_qs);
        again->submitWeeklyFeedbackFromButton();
        QTRY_COMPARE(f.sentCount(), 3);
        QCOMPARE(f.sent.last().responseID, f.sent.first().responseID);
        QCOMPARE(f.sent.last().surveyKey, u"weekly_feedback"_qs);
        QCOMPARE(f.sent.last().appVersion, u"2.6.1"_qs);
        QCOMPARE(f.sent.last().analyticsOptIn, false);
        QCOMPARE(f.sent.last().providerLabel, u"gemini"_qs);
    }

    void emptyFeedbackFromTheButton()
    {
        Fixture f;
        f.settings.setString(WhatsNewSurveyRules::selectedFeedbackStorageKey(u"2.6.0"_qs), u"meh"_qs);
        auto sheet = f.make(surveyNote());
        sheet->appeared();
        QCOMPARE(sheet->selectedWeeklyFeedback(), QString()); // an unknown stored answer is none
        sheet->setWeeklyImprovementText(u" \n "_qs);
        f.serviceAccepts = false;
        sheet->submitWeeklyFeedbackFromButton();
        QTRY_VERIFY(!sheet->isSubmittingWeeklyFeedback());
        QVERIFY(!sheet->hasSubmittedWeeklyFeedback());
        QCOMPARE(sheet->surveyErrorText(), u"Could not submit. Please try again."_qs);
        f.serviceAccepts = true;
        sheet->submitWeeklyFeedbackFromButton();
        QCOMPARE(sheet->surveyErrorText(), QString()); // a new press clears the message
        QTRY_VERIFY(sheet->hasSubmittedWeeklyFeedback());
        QCOMPARE(f.sent.last().selectedOption, std::nullopt);
        QCOMPARE(f.sent.last().improvementText, std::nullopt);
        QVERIFY(!f.settings.contains(WhatsNewSurveyRules::selectedFeedbackStorageKey(u"2.6.0"_qs)));
    }

    void signupChecksSendsAndRemembers()
    {
        Fixture f;
        auto sheet = f.make(surveyNote());
        sheet->appeared();
        QVERIFY(!sheet->agentsBetaResponseID().isEmpty()); // made as the section shows
        sheet->setAgentsBetaEmail(u"Ana@Example.com"_qs);
        sheet->submitAgentsBeta();
        QCOMPARE(sheet->agentsBetaErrorText(), u"Choose how many agents you launch per day."_qs);
        sheet->selectAgentsPerDay(u"3-5"_qs);
        QCOMPARE(sheet->agentsBetaErrorText(), QString());

        f.serviceAccepts = false;
        sheet->submitAgentsBeta();
        QVERIFY(sheet->isSubmittingAgentsBeta());
        QTRY_VERIFY(!sheet->isSubmittingAgentsBeta());
        QCOMPARE(sheet->agentsBetaErrorText(), u"Could not join the beta. Please try again."_qs);
        QCOMPARE(sheet->agentsBetaEmail(), u"Ana@Example.com"_qs);

        f.serviceAccepts = true;
        sheet->submitAgentsBeta();
        QTRY_VERIFY(sheet->hasSubmittedAgentsBeta());
        QCOMPARE(sheet->agentsBetaEmail(), QString());
        QCOMPARE(f.sent.last().surveyKey, u"agents_beta"_qs);
        QCOMPARE(f.sent.last().selectedOption, std::optional<QString>(u"3-5"_qs));
        QCOMPARE(f.sent.last().improvementText, std::optional<QString>(u"ana@example.com"_qs));
        QCOMPARE(f.sent.last().responseID, sheet->agentsBetaResponseID());
        QVERIFY(f.make(surveyNote())->hasSubmittedAgentsBeta());
        ReleaseNote later = surveyNote();
        later.version = u"2.7.0"_qs;
        QVERIFY(!f.make(later)->hasSubmittedAgentsBeta());
    }

    void callToActionOpensOnlyAWebAddress()
    {
        Fixture f;
        ReleaseNote note = plainNote();
        note.cta = ReleaseNoteCTA{u"Book a call"_qs, u"Talk to us."_qs, u"Pick a time"_qs, u"https://example.com/call"_qs};
        f.make(note)->openCTA();
        QCOMPARE(f.opened, (QList<QUrl>{QUrl(u"https://example.com/call"_qs)}));
        QCOMPARE(f.last(u"whats_new_cta_opened"_qs).properties.value(u"cta_title"_qs).toString(), u"Book a call"_qs);
        note.cta->url = u"no address"_qs;
        f.make(note)->openCTA();
        QCOMPARE(f.opened.size(), 1);
    }
};

QTEST_MAIN(WhatsNewSheetModelTest)
#include "tst_whats_new_sheet_model.moc"
