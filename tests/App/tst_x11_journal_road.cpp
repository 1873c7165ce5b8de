// What the person keeps, in the whole program, driven from outside: a failed
// batch retried from its card replaces only its own card (the card of the
// batch after it, which starts at the minute that batch began and so before
// the retried batch's end, stays, and so does the one before it); an agent's
// edit that cannot be written to a full disk leaves the settings file whole
// and is answered as a failure; and while another program holds the
// journal's write lock, an agent's edit waits without holding the window.

#include "Core/Storage/StorageManager.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/BridgeClient.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/JournalWriteLock.h"
#include "helpers/TimelineSeed.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <csignal>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

const QString kGeminiKey = QStringLiteral("e2e-gemini-key-8f31c0d2aa");

// The program's clock starts at 14:00 today; the seeded work lies 90 minutes
// before, in the day the window shows whatever the hour the test runs at.
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

QDateTime seeded(int minutes, int seconds = 0)
{
    return clockStart().addSecs((minutes - 90) * 60 + seconds);
}

QString agentSocket(const AppSandbox& sandbox)
{
    return sandbox.path(QStringLiteral("runtime/ombrix/agent.sock"));
}

QJsonObject bridgeReply(const AppSandbox& sandbox, const QString& operation, const QJsonObject& arguments)
{
    const QJsonObject request{{QStringLiteral("operation"), operation},
                              {QStringLiteral("protocol_version"), 1},
                              {QStringLiteral("arguments"), arguments}};
    const BridgeExchange e =
        bridgeExchange(agentSocket(sandbox), QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', true, 60000).get();
    return QJsonDocument::fromJson(e.reply).object();
}

QByteArray settingsBytes(const AppSandbox& sandbox)
{
    QFile file(sandbox.settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// While it lives, what this process starts inherits a limit on the size of
// every file it writes (RLIMIT_FSIZE), with SIGXFSZ ignored: a write past the
// limit fails as on a full disk. This process writes no file meanwhile.
class InheritedFileSizeLimit {
public:
    explicit InheritedFileSizeLimit(qint64 bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        const rlimit limit{rlim_t(bytes), m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~InheritedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    InheritedFileSizeLimit(const InheritedFileSizeLimit&) = delete;
    InheritedFileSizeLimit& operator=(const InheritedFileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int);
};

} // namespace

class JournalRoadTest : public QObject {
    Q_OBJECT

private slots:
    void aRetriedBatchKeepsTheCardsOfTheBatchesAroundIt()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        // The model keeps the cards it is shown (its checks ask that they
        // stay covered) and adds the retried batch's own.
        gemini.setEchoesPreviousCards(true);
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        // Three batches of ten minutes that start 47 s past a minute: the
        // middle one failed; the cards of the others start at the minute.
        const QDateTime before = seeded(-10, 47);
        const QDateTime failed = seeded(0, 47);
        const QDateTime after = seeded(10, 47);
        const QList<qint64> beforeCaptures = sandbox.seedCaptures(before, 61, 10);
        const QList<qint64> failedCaptures = sandbox.seedCaptures(failed, 61, 10);
        const QList<qint64> afterCaptures = sandbox.seedCaptures(after, 61, 10);
        TimelineSeed seed(sandbox.storage());
        const qint64 earlier = seed.cardOverCaptures(beforeCaptures, before, failed, QStringLiteral("Sketching the layout"),
                                                     QStringLiteral("Work"));
        const qint64 batch = seed.failedBatchOverCaptures(failedCaptures, failed, after);
        const qint64 next = seed.cardOverCaptures(afterCaptures, after, after.addSecs(600),
                                                  QStringLiteral("Answering the review"), QStringLiteral("Work"));
        QCOMPARE(sandbox.storage().fetchTimelineCard(next)->startTs, seeded(10).toSecsSinceEpoch());
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Processing failed"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Retry"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT status FROM analysis_batches WHERE id = %1").arg(batch)),
            QStringLiteral("completed"), 240000);
        QCOMPARE(gemini.cardAnswerCount(), 1);
        // The retried batch's new card shows, and both neighbours are still there.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Edited the quarterly report in a text editor"),
                                           QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        for (const qint64 kept : {earlier, next})
            QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT is_deleted FROM timeline_cards WHERE id = %1").arg(kept)), 0);
        // Their spans are not covered twice: the retried batch stored only its own stretch.
        QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE is_deleted = 0")), 3);
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT start || '-' || \"end\" FROM timeline_cards WHERE is_deleted = 0 "
                                                  "AND batch_id = %1")
                                       .arg(batch)),
                 QStringLiteral("12:30 PM-12:40 PM"));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Answering the review"), QStringLiteral("push button")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Sketching the layout"), QStringLiteral("push button")));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void aFullDiskLeavesTheSettingsWholeAndTheAgentIsToldSo()
    {
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // A settings file larger than any file the program may write: every
        // save of it runs out of room part of the way, as on a full disk.
        constexpr qint64 limit = 6 * 1024 * 1024;
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("agentEditsEnabled"), true},
                               {QStringLiteral("notes"), QString(limit + 2 * 1024 * 1024, QLatin1Char('n'))}});
        const QByteArray before = settingsBytes(sandbox);
        {
            InheritedFileSizeLimit fullDisk(limit);
            QVERIFY(sandbox.launch());
        }
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("AgentBridge: listening at", 60000), sandbox.output().right(3000).constData());

        const QJsonObject reply = bridgeReply(sandbox, QStringLiteral("category_add"), {{QStringLiteral("name"), QStringLiteral("Music")}});
        QVERIFY2(!reply.value(QStringLiteral("ok")).toBool(), QJsonDocument(reply).toJson().constData());
        QCOMPARE(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("internal_error"));
        QCOMPARE(settingsBytes(sandbox), before);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QCOMPARE(settingsBytes(sandbox), before);

        // With room again, the next start keeps everything and the edit goes through.
        QVERIFY(sandbox.launch());
        auto second = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("AgentBridge: listening at", 60000), sandbox.output().right(3000).constData());
        const QJsonObject created =
            bridgeReply(sandbox, QStringLiteral("category_add"), {{QStringLiteral("name"), QStringLiteral("Music")}});
        QCOMPARE(created.value(QStringLiteral("data")).toObject().value(QStringLiteral("message")).toString(),
                 QStringLiteral("Created Music"));
        const QJsonObject settings = sandbox.settings();
        QCOMPARE(settings.value(QStringLiteral("didOnboard")), QJsonValue(true));
        QCOMPARE(settings.value(QStringLiteral("notes")).toString().size(), limit + 2 * 1024 * 1024);
        second.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void anEditWaitingOnTheJournalLeavesTheWindowAnswering()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("agentEditsEnabled"), true}});
        const QList<qint64> captures = sandbox.seedCaptures(seeded(0), 31, 10);
        const qint64 card = TimelineSeed(sandbox.storage())
                                .cardOverCaptures(captures, seeded(0), seeded(5), QStringLiteral("Drafting the plan"),
                                                  QStringLiteral("Work"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForOutput("AgentBridge: listening at", 60000), sandbox.output().right(3000).constData());

        // Another program takes the journal's write lock and keeps it until told.
        JournalWriteLock lock(sandbox.databaseFile());
        QVERIFY(lock.isHeld());

        // The agent's edit waits for the lock; meanwhile the window answers
        // an accessibility call, before the edit has been answered.
        const QJsonObject request{{QStringLiteral("operation"), QStringLiteral("activity_update")},
                                  {QStringLiteral("protocol_version"), 1},
                                  {QStringLiteral("arguments"),
                                   QJsonObject{{QStringLiteral("record_id"), card}, {QStringLiteral("title"), QStringLiteral("Reviewed the plan")}}}};
        std::future<BridgeExchange> edit =
            bridgeExchange(agentSocket(sandbox), QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', true, 60000);
        QVERIFY(edit.wait_for(200ms) == std::future_status::timeout);
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        const bool answeredBeforeTheEdit = edit.wait_for(0ms) == std::future_status::timeout;
        lock.release();
        QVERIFY2(answeredBeforeTheEdit, "the window answered only once the edit was done");

        // With the lock free, the edit is stored and reaches the timeline.
        const QJsonObject reply = QJsonDocument::fromJson(edit.get().reply).object();
        QVERIFY2(reply.value(QStringLiteral("ok")).toBool(), QJsonDocument(reply).toJson().constData());
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE id = %1").arg(card)),
                 QStringLiteral("Reviewed the plan"));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Reviewed the plan"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(JournalRoadTest)
#include "tst_x11_journal_road.moc"
