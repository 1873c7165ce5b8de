// The Support tab's model: which contact buttons show and what they open, the
// chat card's state from the page's reports, and the two copy buttons with
// their confirmations, the debug log masked and built once per click.

#include "Utilities/SecretScrubber.h"
#include "Core/Notifications/NotificationBadgeManager.h"
#include "Core/Notifications/NotificationService.h"
#include "Core/Support/SupportChatSession.h"
#include "Views/Support/FeedbackPageModel.h"
#include "Views/Support/SupportChatConnection.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/SettingsStore.h"
#include "helpers/GlobalPoolDrain.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kSecret = QStringLiteral("ghp-feedback-test-987654321");
const QUrl kIssues(QStringLiteral("https://github.com/ombrix/ombrix/issues/new"));

struct Fixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    DesktopNotifications desktop{QDBusConnection::sessionBus()};
    NotificationBadgeManager badges{settings};
    NotificationService notifications{{&desktop, {}, {}, {}, [this] { return badges.supportUnreadCount(); }}};
    SupportChatSession session{settings, badges, notifications,
                               SupportChatSession::Dependencies{QUrl(QStringLiteral("https://support.example.com/chat")),
                                                                {}, [] { return true; }, 60'000}};
    QList<QPair<QString, QVariantMap>> events;
    QStringList screens;
    QList<QUrl> opened;
    QStringList clipboard;
    std::atomic<int> logsBuilt = 0;
    // Held by a test to keep a log "preparing".
    QSemaphore logGate{1000};
    // A debug log is built on the global pool and handed to the clipboard and
    // the analytics here even after its page has gone. A test that stopped
    // while it held the gate lets that build end first.
    ~Fixture()
    {
        logGate.release(1000);
        drainGlobalPool();
    }

    FeedbackPageModel::Dependencies deps(SupportContacts contacts = {QStringLiteral("team@ombrix.app"),
                                                                     QStringLiteral("https://discord.gg/ombrix"),
                                                                     QStringLiteral("https://cal.example.com/ombrix"), kIssues})
    {
        return {&session,
                contacts,
                [this](const QString& event, const QVariantMap& properties) { events.append({event, properties}); },
                [this](const QString& screen) { screens.append(screen); },
                [this](const QUrl& url) { opened.append(url); },
                [this](const QString& text) { clipboard.append(text); },
                [this] {
                    logGate.acquire();
                    logGate.release();
                    ++logsBuilt;
                    return DebugLogSnapshot{QStringLiteral("token=") + kSecret, {{QStringLiteral("batch_count"), 2}}};
                },
                150,
                [this] { return webPagesBlocked; }};
    }
    std::optional<QString> webPagesBlocked; // why no web page can be made
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : events)
            names.append(event.first);
        return names;
    }
};

} // namespace

class FeedbackPageModelTest : public QObject {
    Q_OBJECT

private slots:
    void contactsWithoutAValueAreHidden()
    {
        Fixture f;
        FeedbackPageModel full(f.deps());
        QCOMPARE(full.emailButtonTitle(), QStringLiteral("Email"));
        QVERIFY(full.hasDiscord() && full.hasCallBooking() && full.canCopyEmail());
        full.composeEmail();
        full.openDiscord();
        full.bookCall();
        QCOMPARE(f.opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:team@ombrix.app?subject=Ombrix%20feedback")),
                                        QUrl(QStringLiteral("https://discord.gg/ombrix")),
                                        QUrl(QStringLiteral("https://cal.example.com/ombrix"))}));
        QCOMPARE(f.eventNames(), (QStringList{QStringLiteral("bug_report_email_tapped"), QStringLiteral("bug_report_discord_tapped"),
                                              QStringLiteral("bug_report_call_tapped")}));
        QCOMPARE(f.events.first().second.value(QStringLiteral("destination")).toString(), QStringLiteral("team@ombrix.app"));

        // No e-mail: the first button reports an issue; a link that is not a
        // web address counts as none.
        f.opened.clear();
        FeedbackPageModel bare(f.deps({{}, QStringLiteral("discord invite"), QStringLiteral("javascript:alert(1)"), kIssues}));
        QCOMPARE(bare.emailButtonTitle(), QStringLiteral("Report an issue"));
        QVERIFY(!bare.hasDiscord() && !bare.hasCallBooking() && !bare.canCopyEmail());
        bare.composeEmail();
        bare.bookCall();
        bare.copyEmail();
        QCOMPARE(f.opened, QList<QUrl>{kIssues});
        QVERIFY(f.clipboard.isEmpty());
    }

    void theChatCardFollowsThePage()
    {
        Fixture f;
        FeedbackPageModel page(f.deps());
        QCOMPARE(page.chatState(), QStringLiteral("loading"));
        page.pageShown();
        QVERIFY(f.session.isStarted());
        QCOMPARE(f.screens, QStringList{QStringLiteral("support_chat")});
        emit f.session.bridge()->pageUnavailable(QStringLiteral("load_failed"));
        QCOMPARE(page.chatState(), QStringLiteral("unavailable"));
        emit f.session.bridge()->pageReady();
        QCOMPARE(page.chatState(), QStringLiteral("ready"));

        // A later visit to a page that is ready already turns ready at once.
        f.session.didBecomeReady();
        FeedbackPageModel again(f.deps());
        again.pageShown();
        QTRY_COMPARE(again.chatState(), QStringLiteral("ready"));

        // Without a configured page the card says so from the start.
        SupportChatSession none(f.settings, f.badges, f.notifications);
        FeedbackPageModel::Dependencies deps = f.deps();
        deps.session = &none;
        FeedbackPageModel unconfigured(deps);
        unconfigured.pageShown();
        QCOMPARE(unconfigured.chatState(), QStringLiteral("unavailable"));
        QVERIFY(!none.isStarted());

        // Where no web page can be made (run as root with Chromium's sandbox
        // on), the card says why and the page's view is never made.
        f.webPagesBlocked = QStringLiteral("web pages cannot be shown while Ombrix runs as root");
        FeedbackPageModel blocked(f.deps());
        QCOMPARE(blocked.chatState(), QStringLiteral("unavailable"));
        QCOMPARE(blocked.chatUnavailableDetail(), *f.webPagesBlocked);
        const SupportChatConnection connection(&f.session, QString(), nullptr, [&f] { return f.webPagesBlocked; });
        QVERIFY(f.session.isStarted());
        QVERIFY(!connection.isActive());
    }

    // The words speak only of what the page shows: the chat's note box and
    // checkbox while the chat can show, e-mail only with an address.
    void theWordsFollowWhatThePageHas()
    {
        Fixture f;
        FeedbackPageModel page(f.deps());
        QVERIFY(page.introText().contains(QStringLiteral("uncheck the box")));
        emit f.session.bridge()->pageUnavailable(QStringLiteral("load_failed"));
        QVERIFY(!page.introText().contains(QStringLiteral("box")));
        QVERIFY(page.introText().contains(QStringLiteral("Email us")));
        QVERIFY(page.unavailableText().startsWith(QStringLiteral("Email works just as well")));

        SupportChatSession none(f.settings, f.badges, f.notifications);
        FeedbackPageModel::Dependencies deps = f.deps({{}, {}, {}, kIssues});
        deps.session = &none;
        FeedbackPageModel bare(deps);
        for (const QString& text : {bare.introText(), bare.unavailableText()}) {
            QVERIFY2(!text.contains(QStringLiteral("mail"), Qt::CaseInsensitive) && !text.contains(QStringLiteral("box")),
                     qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Report an issue")), qPrintable(text));
        }
    }

    void copyingTheDebugLogRunsOnceAtATimeAndMasksSecrets()
    {
        SecretScrubber::registerSecret(kSecret);
        Fixture f;
        FeedbackPageModel page(f.deps());
        f.logGate.acquire(1000); // the log is still being built
        page.copyDebugLogs();
        QCOMPARE(page.copyDebugLogsTitle(), QStringLiteral("Preparing…"));
        page.copyDebugLogs(); // ignored while preparing
        f.logGate.release(1000);
        QTRY_COMPARE(page.copyDebugLogsTitle(), QStringLiteral("Copied!"));
        QCOMPARE(f.logsBuilt.load(), 1);
        QCOMPARE(f.clipboard, QStringList{QStringLiteral("token=<redacted>")});
        QCOMPARE(f.eventNames(), QStringList{QStringLiteral("bug_report_debug_logs_copied")});
        QCOMPARE(f.events.first().second.value(QStringLiteral("batch_count")).toInt(), 2);
        // "Copied!" ends after its period; a copy while it shows starts a new one.
        page.copyDebugLogs();
        QTRY_COMPARE(f.logsBuilt.load(), 2);
        QTRY_COMPARE(page.copyDebugLogsTitle(), QStringLiteral("Copy debug logs"));
        QCOMPARE(f.clipboard.size(), 2);
    }

    void aCopyThatEndsAfterThePageHasGoneStillReachesTheClipboard()
    {
        Fixture f;
        auto page = std::make_unique<FeedbackPageModel>(f.deps());
        f.logGate.acquire(1000);
        page->copyDebugLogs();
        page.reset();
        f.logGate.release(1000);
        QTRY_COMPARE(f.clipboard.size(), 1);
        QCOMPARE(f.eventNames(), QStringList{QStringLiteral("bug_report_debug_logs_copied")});
    }

    void copyingTheAddressAgainKeepsTheConfirmation()
    {
        Fixture f;
        FeedbackPageModel::Dependencies deps = f.deps();
        deps.confirmationMs = 2000;
        FeedbackPageModel page(deps);
        page.copyEmail();
        QCOMPARE(page.copyEmailTitle(), QStringLiteral("Copied!"));
        QTest::qWait(1500); // partway through the first period
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        page.copyEmail(); // a new period starts
        QCOMPARE(page.copyEmailTitle(), QStringLiteral("Copied!"));
        QTRY_COMPARE_WITH_TIMEOUT(page.copyEmailTitle(), QStringLiteral("Copy email"), 10000);
        // Ended by the second period, not by the first one's end half a second in.
        QVERIFY2(sinceSecond.elapsed() >= 1000, qPrintable(QStringLiteral("reset after %1 ms").arg(sinceSecond.elapsed())));
        QCOMPARE(f.clipboard, (QStringList{QStringLiteral("team@ombrix.app"), QStringLiteral("team@ombrix.app")}));
        QCOMPARE(f.eventNames(), (QStringList{QStringLiteral("bug_report_email_copied"), QStringLiteral("bug_report_email_copied")}));
    }

    void theButtonBorderFollowsTheStyleAndAppearance_data()
    {
        QTest::addColumn<bool>("after");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("after, dark") << true << true << QColor(QStringLiteral("#777777"));
        QTest::newRow("after, light") << true << false << QColor(QStringLiteral("#D0D0D0"));
        QTest::newRow("before") << false << true << QColor(Qt::red);
    }
    void theButtonBorderFollowsTheStyleAndAppearance()
    {
        QFETCH(bool, after);
        QFETCH(bool, dark);
        QTEST(FeedbackPageModel::buttonBorderColor(after, dark, Qt::red), "expected");
    }
};

QTEST_GUILESS_MAIN(FeedbackPageModelTest)
#include "tst_feedback_page_model.moc"
