// The transcript's scroll model fed with synthetic geometry: live edge and
// pill thresholds, following and its loss to a wheel, anchoring a question
// with the tail spacer, the opening position of a loaded conversation, the
// jump and the reset.

#include "Models/Chat/ChatScrollModel.h"

#include <QtTest>

using Command = ChatScrollModel::Command;
using Mode = ChatScrollModel::Mode;

namespace {

struct Geometry {
    qint64 now = 1000000;
    ChatScrollModel model{[this] { return now; }};

    // The content (tail and bottom padding included) scrolled by `offset`.
    void content(qreal height, qreal offset) { model.updateContentFrame(QRectF(0, -offset, 300, height)); }
    void rows(const QHash<QString, QRectF>& frames) { model.updateRowFrames(frames); }
};

QRectF row(qreal top, qreal height) { return QRectF(16, top, 300, height); }

} // namespace

class ChatScrollModelTest : public QObject {
    Q_OBJECT

private slots:
    void liveEdgeAndPillFollowTheHiddenContent_data()
    {
        QTest::addColumn<qreal>("realBottom");
        QTest::addColumn<qreal>("contentHeight");
        QTest::addColumn<bool>("pill");
        QTest::addColumn<bool>("following");
        // Viewport 400 scrolled by 100: its bottom is at 500.
        QTest::newRow("no rows") << qreal(-1) << qreal(600) << false << true;
        QTest::newRow("8 below") << qreal(508) << qreal(1000) << false << true;
        QTest::newRow("8.5 below, far from the end") << qreal(508.5) << qreal(1000) << true << false;
        QTest::newRow("8.5 below, 8 left to scroll") << qreal(508.5) << qreal(508) << true << true;
        QTest::newRow("ends above the viewport's bottom") << qreal(450) << qreal(1000) << false << true;
    }
    void liveEdgeAndPillFollowTheHiddenContent()
    {
        QFETCH(qreal, realBottom);
        QFETCH(qreal, contentHeight);
        QFETCH(bool, pill);
        QFETCH(bool, following);
        Geometry g;
        g.model.updateViewportHeight(400);
        if (realBottom >= 0)
            g.rows({{QStringLiteral("a"), row(16, realBottom - 16)}});
        g.content(contentHeight, 100);
        QCOMPARE(g.model.showJumpToLatest(), pill);
        QCOMPARE(g.model.mode() == Mode::followingBottom, following);
    }

    void followingScrollsToTheBottomAndAWheelStopsIt()
    {
        Geometry g;
        g.model.updateViewportHeight(400);
        g.model.jumpToLatest(); // holds following off for 0.35 s
        g.rows({{QStringLiteral("a"), row(16, 380)}});
        g.content(416, 16);
        g.now += 400;
        // Growth that leaves more than 8 pt to scroll: a plain follow.
        g.rows({{QStringLiteral("a"), row(16, 390)}});
        g.content(426, 16);
        QCOMPARE(g.model.followIfNeeded(), Command{});
        g.now += 50;
        g.content(426, 26);
        // Content that outgrows the view within the follow's settle keeps following.
        g.rows({{QStringLiteral("a"), row(16, 430)}});
        g.content(466, 26);
        QCOMPARE(g.model.mode(), Mode::followingBottom);
        QCOMPARE(g.model.followIfNeeded(), Command{});
        // A wheel stops following at once; later growth does not scroll.
        g.model.noteUserGesture();
        g.content(466, 0);
        QVERIFY(g.model.showJumpToLatest());
        g.now += 1000;
        g.rows({{QStringLiteral("a"), row(16, 830)}});
        g.content(866, 0);
        QCOMPARE(g.model.mode(), Mode::freeScrolling);
        QVERIFY(!g.model.followIfNeeded());
        // Back to within 8 pt of the end: following again, without a click.
        g.content(866, 460);
        QCOMPARE(g.model.mode(), Mode::followingBottom);
        QVERIFY(!g.model.showJumpToLatest());
    }

    void contentAwayFromTheEdgeDropsFollowingOnlyAfterTheSettlePeriod()
    {
        Geometry g;
        g.model.updateViewportHeight(400);
        g.rows({{QStringLiteral("a"), row(16, 100)}});
        g.content(200, 0);
        QVERIFY(g.model.applyOpeningPositionIfNeeded(std::nullopt)); // settles for 0.35 s
        g.rows({{QStringLiteral("a"), row(16, 900)}});
        g.now += 349;
        g.content(936, 0);
        QCOMPARE(g.model.mode(), Mode::followingBottom);
        g.now += 1;
        g.content(936, 0);
        QCOMPARE(g.model.mode(), Mode::freeScrolling);
    }

    void aQuestionIsAnchoredBelowTheTopWithATailSpacer()
    {
        Geometry g;
        g.model.updateViewportHeight(500);
        g.model.queueAnchor(QStringLiteral("q"));
        QVERIFY(!g.model.anchorPendingTurnIfReady()); // no frame for it yet
        g.rows({{QStringLiteral("a"), row(16, 284)}, {QStringLiteral("q"), row(316, 40)}});
        const auto command = g.model.anchorPendingTurnIfReady();
        QVERIFY(command);
        QCOMPARE(command->target, Command::Target::questionMarker);
        QCOMPARE(command->markerY, qreal(252));
        QCOMPARE(command->animationMs, 200);
        // 500 + (316 - 64) - 356: room for the question to stand 64 pt down.
        QCOMPARE(g.model.tailSpacerHeight(), qreal(396));
        QVERIFY(!g.model.pendingAnchorMessageId());
        QVERIFY(g.model.didApplyOpeningPosition());
        QVERIFY(!g.model.applyOpeningPositionIfNeeded(QStringLiteral("q")));
        // The spacer never shows the pill.
        g.content(16 + 356 + 396 + 20, 252);
        QVERIFY(!g.model.showJumpToLatest());
        // The answer grows; following waits for the animated scroll to end.
        g.rows({{QStringLiteral("a"), row(16, 284)}, {QStringLiteral("q"), row(316, 40)}, {QStringLiteral("r"), row(372, 900)}});
        g.content(1700, 252);
        g.now += 349;
        QVERIFY(!g.model.followIfNeeded());
        g.now += 1;
        QCOMPARE(g.model.followIfNeeded(), Command{});
    }

    // The spacer keeps only the room the question still needs: following the
    // bottom then shows the answer, not the empty space under it.
    void theSpacerShrinksAsTheAnswerGrows()
    {
        Geometry g;
        g.model.updateViewportHeight(500);
        g.model.queueAnchor(QStringLiteral("q"));
        const QRectF earlier = row(16, 284), question = row(316, 40);
        g.rows({{QStringLiteral("a"), earlier}, {QStringLiteral("q"), question}});
        QVERIFY(g.model.anchorPendingTurnIfReady());
        QCOMPARE(g.model.tailSpacerHeight(), qreal(396));
        struct Step {
            qreal answerHeight;
            qreal spacer;
        };
        // 500 + 252 − the answer's bottom, never below 0.
        for (const Step step : {Step{200, 180}, Step{0, 380}, Step{379, 1}, Step{380, 0}, Step{900, 0}}) {
            g.rows({{QStringLiteral("a"), earlier}, {QStringLiteral("q"), question}, {QStringLiteral("r"), row(372, step.answerHeight)}});
            QCOMPARE(g.model.tailSpacerHeight(), step.spacer);
        }
        // Once the pill's jump or a new conversation dropped it, it stays 0.
        g.model.jumpToLatest();
        g.rows({{QStringLiteral("a"), earlier}, {QStringLiteral("q"), question}});
        QCOMPARE(g.model.tailSpacerHeight(), qreal(0));
        g.model.queueAnchor(QStringLiteral("q"));
        QVERIFY(g.model.anchorPendingTurnIfReady());
        QVERIFY(g.model.tailSpacerHeight() > 0);
        g.model.resetForNewConversation();
        g.rows({{QStringLiteral("q"), question}});
        QCOMPARE(g.model.tailSpacerHeight(), qreal(0));
    }

    void aQuestionNearTheTopUsesNoNegativeDistance()
    {
        Geometry g;
        g.model.updateViewportHeight(500);
        g.model.queueAnchor(QStringLiteral("q"));
        g.rows({{QStringLiteral("q"), row(16, 40)}});
        const auto command = g.model.anchorPendingTurnIfReady();
        QVERIFY(command);
        QCOMPARE(command->markerY, qreal(-48)); // the view stops at the content's top
        QCOMPARE(g.model.tailSpacerHeight(), qreal(500 - 56));
    }

    void onlyTheLastQueuedQuestionIsAnchoredAndWaitsForTheViewport()
    {
        Geometry g;
        g.model.queueAnchor(QStringLiteral("q1"));
        g.model.queueAnchor(QStringLiteral("q2"));
        g.rows({{QStringLiteral("q1"), row(16, 40)}, {QStringLiteral("q2"), row(72, 40)}});
        QVERIFY(!g.model.anchorPendingTurnIfReady()); // viewport height still 0
        g.model.updateViewportHeight(300);
        const auto command = g.model.anchorPendingTurnIfReady();
        QVERIFY(command);
        QCOMPARE(command->messageId, QStringLiteral("q2"));
    }

    void openingPositionOfALoadedConversation_data()
    {
        QTest::addColumn<QString>("lastUser");
        QTest::addColumn<qreal>("answerHeight");
        QTest::addColumn<bool>("atQuestion");
        // The last question's top is at 400; the viewport 500.
        QTest::newRow("fits: bottom") << QStringLiteral("q") << qreal(300) << false;
        QTest::newRow("does not fit: the question") << QStringLiteral("q") << qreal(500) << true;
        QTest::newRow("no user message: bottom") << QString() << qreal(500) << false;
        QTest::newRow("question without a frame: bottom") << QStringLiteral("gone") << qreal(500) << false;
    }
    void openingPositionOfALoadedConversation()
    {
        QFETCH(QString, lastUser);
        QFETCH(qreal, answerHeight);
        QFETCH(bool, atQuestion);
        Geometry g;
        g.model.prepareForConversationLoad();
        g.model.updateViewportHeight(500);
        QVERIFY(!g.model.applyOpeningPositionIfNeeded(lastUser)); // no rows yet
        g.rows({{QStringLiteral("q"), row(400, 40)}, {QStringLiteral("r"), row(456, answerHeight)}});
        const auto command = g.model.applyOpeningPositionIfNeeded(lastUser.isEmpty() ? std::nullopt : std::optional(lastUser));
        QVERIFY(command);
        QCOMPARE(command->animationMs, 0);
        if (atQuestion) {
            QCOMPARE(command->target, Command::Target::questionMarker);
            QCOMPARE(command->markerY, qreal(336));
            QCOMPARE(g.model.mode(), Mode::freeScrolling);
            // Later reports do not move it.
            g.now += 1000;
            g.content(456 + answerHeight + 20, 336);
            QVERIFY(!g.model.followIfNeeded());
        } else {
            QCOMPARE(*command, Command{});
            QCOMPARE(g.model.mode(), Mode::followingBottom);
        }
        QVERIFY(!g.model.applyOpeningPositionIfNeeded(lastUser)); // once per conversation
    }

    void theJumpDropsTheSpacerAndTheResetKeepsGeometryAndDeadlines()
    {
        Geometry g;
        int changes = 0;
        g.model.changed = [&] { ++changes; };
        g.model.updateViewportHeight(500);
        g.model.queueAnchor(QStringLiteral("q"));
        g.rows({{QStringLiteral("q"), row(316, 40)}});
        QVERIFY(g.model.anchorPendingTurnIfReady());
        QVERIFY(g.model.tailSpacerHeight() > 0);
        g.model.noteUserGesture();
        const Command jump = g.model.jumpToLatest();
        QCOMPARE(jump.target, Command::Target::bottom);
        QCOMPARE(jump.animationMs, 250);
        QCOMPARE(g.model.tailSpacerHeight(), qreal(0));
        QCOMPARE(g.model.mode(), Mode::followingBottom);

        g.model.queueAnchor(QStringLiteral("q2"));
        g.model.noteUserGesture();
        changes = 0;
        g.model.resetForNewConversation();
        QCOMPARE(changes, 1); // the pill is written even when already hidden
        QVERIFY(!g.model.pendingAnchorMessageId());
        QVERIFY(!g.model.didApplyOpeningPosition());
        QCOMPARE(g.model.mode(), Mode::followingBottom);
        // The jump's deadline still holds off following.
        g.rows({{QStringLiteral("x"), row(16, 2000)}});
        g.content(2036, 0);
        QVERIFY(!g.model.followIfNeeded());
    }
};

QTEST_GUILESS_MAIN(ChatScrollModelTest)
#include "tst_chat_scroll_model.moc"
