// The review overlay: its model over a real storage (loads, ratings written
// in order, undo, keys, drags and trackpad, closing) and its views in the
// harness, every state with a screenshot.

#include "Core/Storage/CategoryStore.h"
#include "System/AnalyticsService.h"
#include "Views/Review/TimelineReviewCardModel.h"
#include "Views/Review/TimelineReviewOverlayModel.h"
#include "helpers/QmlHarness.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

const QDateTime kNine(QDate(2025, 3, 5), QTime(9, 0));

QImage tile(const QColor& colour)
{
    QImage image(340, 220, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct Fixture {
    Fixture()
    {
        analytics.setClient(sink);
        services.storage = &storage.open();
        services.settings = &storage.settings;
        services.categoryStore = &categories;
        services.analytics = &analytics;
        services.now = [] { return QDateTime(QDate(2025, 3, 7), QTime(15, 0)); };
        services.decoder = [](const Screenshot& s, int) -> std::optional<QImage> {
            return tile(QColor::fromHsv(int(s.id * 40 % 360), 120, 230));
        };
        services.screenshotThumbnail = [](const Screenshot&, QSizeF, TimelineReviewServices::ImageCompletion done) {
            done(tile(QColor("#9DC3E6")));
        };
        services.videoThumbnail = [](const QString&, QSizeF, TimelineReviewServices::ImageCompletion done) {
            done(std::nullopt);
        };
        TimelineReviewServices::install(services);
    }
    ~Fixture() { TimelineReviewServices::install(TimelineReviewServices::standard()); }

    // Three cards of ten minutes at 9:00, 9:20 and 9:40, with captures.
    void seedDay()
    {
        TimelineSeed seed(storage.storage());
        const QStringList titles{QStringLiteral("Drafting the plan"), QStringLiteral("Reading the news"),
                                 QStringLiteral("Fixing the build")};
        for (int i = 0; i < 3; ++i)
            ids << seed.card(kNine.addSecs(1200 * i), kNine.addSecs(1200 * i + 600), titles[i],
                             i == 1 ? QStringLiteral("Personal") : QStringLiteral("Work"));
        seed.card(kNine.addSecs(4000), kNine.addSecs(4600), QStringLiteral("Updates"), QStringLiteral("System"));
    }

    std::unique_ptr<TimelineReviewOverlayModel> open()
    {
        auto model = std::make_unique<TimelineReviewOverlayModel>(services);
        model->setSelectedDate(kNine);
        model->layoutCards(1000, 700);
        model->appear();
        return model;
    }

    QStringList storedRatings()
    {
        QStringList rows;
        for (const auto& segment :
             storage->fetchReviewRatingSegments(kNine.toSecsSinceEpoch() - 3600, kNine.toSecsSinceEpoch() + 7200))
            rows << QStringLiteral("%1+%2 %3")
                        .arg(kNine.secsTo(QDateTime::fromSecsSinceEpoch(segment.startTs)))
                        .arg(segment.endTs - segment.startTs)
                        .arg(segment.rating);
        return rows;
    }

    StorageFixture storage;
    AnalyticsService analytics{storage.settings};
    std::shared_ptr<RecordingAnalyticsClient> sink = std::make_shared<RecordingAnalyticsClient>();
    CategoryStore categories{storage.settings, [](const QString&, const QVariantMap&) {}};
    TimelineReviewServices services;
    QList<qint64> ids;
};

void waitForState(TimelineReviewOverlayModel& model, const QString& state)
{
    QTRY_COMPARE_WITH_TIMEOUT(model.state(), state, 10000);
}

// Waits until a card's exit has finished.
void settle(TimelineReviewOverlayModel& model)
{
    QTRY_VERIFY_WITH_TIMEOUT(!model.isAnimatingOut(), 5000);
}

} // namespace

class ReviewOverlayTest : public QObject {
    Q_OBJECT

private slots:
    void loadsTheDaysUnratedCardsInOrder()
    {
        Fixture f;
        f.seedDay();
        auto model = f.open();
        QCOMPARE(model->state(), QStringLiteral("loading"));
        waitForState(*model, QStringLiteral("review"));
        QCOMPARE(model->activityCount(), 3); // the System card is not offered
        auto* top = qobject_cast<TimelineReviewCardModel*>(model->topCard());
        auto* next = qobject_cast<TimelineReviewCardModel*>(model->nextCard());
        QVERIFY(top && next);
        QCOMPARE(top->title(), QStringLiteral("Drafting the plan"));
        QCOMPARE(top->progressText(), QStringLiteral("1/3"));
        QCOMPARE(next->progressText(), QStringLiteral("2/3"));
        QVERIFY(top->isActive());
        QVERIFY(!next->isActive());
        QCOMPARE(top->categoryColor(), QColor("#B984FF")); // no such category in the store
        QCOMPARE(f.sink->eventNames().count(QStringLiteral("timeline_review_opened")), 1);
        // The card on top plays its captures; the one under it shows its still.
        QTRY_VERIFY(top->player().mediaState().hasImage());
        QTRY_VERIFY(next->hasPreview());
        QCOMPARE(next->player().frameCount(), 0);
    }

    void rateUndoAndRateAgainLeavesTheSecondRating()
    {
        Fixture f;
        f.seedDay();
        auto model = f.open();
        waitForState(*model, QStringLiteral("review"));
        QVERIFY(model->handleKey(Qt::Key_Right, {}));
        QVERIFY(model->handleKey(Qt::Key_Right, {})); // inside the exit: dropped
        settle(*model);
        QCOMPARE(model->currentIndex(), 1);
        QVERIFY(model->handleKey(Qt::Key_Z, QStringLiteral("z")));
        QCOMPARE(model->currentIndex(), 0);
        model->undo(); // within 0.35 s of the last: ignored
        QCOMPARE(model->currentIndex(), 0);
        QTRY_VERIFY(!model->isBackAnimating());
        QVERIFY(model->handleKey(Qt::Key_Up, {}));
        settle(*model);
        model->rate(QStringLiteral("distracted"));
        settle(*model);
        QVERIFY(!model->handleKey(Qt::Key_Down, {}));
        model->rate(QStringLiteral("focused"));
        settle(*model);
        QCOMPARE(model->state(), QStringLiteral("summary"));
        QTRY_COMPARE(f.storedRatings(),
                     (QStringList{"0+600 neutral", "1200+600 distracted", "2400+600 focused"}));
        QTRY_COMPARE(model->ratingSummary().totalDuration(), 1800.0);
        QCOMPARE(model->summaryRatings().size(), 3);
        QCOMPARE(f.sink->propertiesOf(QStringLiteral("timeline_review_swipe")).size(), 4);
        QCOMPARE(f.sink->propertiesOf(QStringLiteral("timeline_review_swipe")).first().value(QStringLiteral("input")),
                 QVariant(QStringLiteral("keyboard")));
        QCOMPARE(f.sink->propertiesOf(QStringLiteral("timeline_review_undo")).size(), 1);

        // An undo from the summary brings the last card back.
        model->undo();
        QCOMPARE(model->state(), QStringLiteral("review"));
        QCOMPARE(model->currentIndex(), 2);
    }

    void undoOnTheFirstCardDoesNothing()
    {
        Fixture f;
        f.seedDay();
        auto model = f.open();
        waitForState(*model, QStringLiteral("review"));
        model->undo();
        QCOMPARE(model->currentIndex(), 0);
        QVERIFY(f.sink->named(QStringLiteral("timeline_review_undo")).isEmpty());
    }

    void dragsAndTrackpad()
    {
        Fixture f;
        f.seedDay();
        auto model = f.open();
        waitForState(*model, QStringLiteral("review"));
        model->dragChanged(31, 0);
        QCOMPARE(model->overlayRating(), QStringLiteral("focused"));
        QCOMPARE(model->dragRotation(), 31.0 / 18.0);
        model->dragChanged(40, 45);
        QCOMPARE(model->overlayRating(), QString());
        model->dragEnded(139, 0, 0, 0);
        QCOMPARE(model->dragOffset(), QPointF());
        QCOMPARE(model->currentIndex(), 0);

        // Over the summary only a clearly sideways drag moves the card.
        model->setSummaryHover(model->topCard(), true);
        model->dragChanged(50, 45);
        QCOMPARE(model->dragOffset(), QPointF());
        model->dragChanged(60, 45);
        QCOMPARE(model->dragOffset(), QPointF(60, 45));
        QVERIFY(!model->shouldHandleScroll({0, 10}));
        QVERIFY(model->shouldHandleScroll({10, 0}));
        model->setSummaryHover(model->topCard(), false);
        model->dragEnded(60, 45, 0, 0);

        // A trackpad swipe: small moves keep the card still, a long one rates.
        QVERIFY(model->scrollAdapter().handleWheel({2, 1}, {}, true, Qt::ScrollBegin, true));
        QCOMPARE(model->dragOffset(), QPointF());
        for (int i = 0; i < 10; ++i)
            model->scrollAdapter().handleWheel({-15, 0}, {}, true, Qt::ScrollUpdate, true);
        QCOMPARE(model->overlayRating(), QStringLiteral("distracted"));
        model->scrollAdapter().handleWheel({-5, 0}, {}, true, Qt::ScrollEnd, true);
        QVERIFY(model->isAnimatingOut());
        settle(*model);
        QCOMPARE(model->currentIndex(), 1);
        QCOMPARE(f.sink->propertiesOf(QStringLiteral("timeline_review_swipe")).last().value(QStringLiteral("input")),
                 QVariant(QStringLiteral("trackpad")));

        // A mouse drag past the threshold rates.
        model->dragChanged(141, 10);
        model->dragEnded(141, 10, 5000, 0);
        QCOMPARE(model->motion(), QStringLiteral("exit"));
        QCOMPARE(model->motionDuration(), 180);
        settle(*model);
        QCOMPARE(model->currentIndex(), 2);
        QTRY_COMPARE(f.storedRatings(), (QStringList{"0+600 distracted", "1200+600 focused"}));
    }

    void closingRecordsItsSourceAndReloadsOnAnotherDay()
    {
        Fixture f;
        f.seedDay();
        auto model = f.open();
        waitForState(*model, QStringLiteral("review"));
        QSignalSpy close(model.get(), &TimelineReviewOverlayModel::closeRequested);
        model->setSelectedDate(kNine.addDays(-1));
        waitForState(*model, QStringLiteral("empty"));
        model->setSelectedDate(kNine);
        waitForState(*model, QStringLiteral("review"));
        QVERIFY(model->handleKey(Qt::Key_Escape, {}));
        QCOMPARE(close.size(), 1);
        QCOMPARE(model->lastCloseSource(), std::optional(TimelineReviewInput::keyboard));
        model->disappear();
        QCOMPARE(f.sink->propertiesOf(QStringLiteral("timeline_review_closed")).last().value(QStringLiteral("source")),
                 QVariant(QStringLiteral("keyboard")));
    }

    void categoryColoursMatchNamesExactly()
    {
        Fixture f;
        f.categories.addCategory(QStringLiteral("Work"), QStringLiteral("#123456"));
        TimelineReviewOverlayModel model(f.services);
        QCOMPARE(model.categoryColor(QStringLiteral("Work")), QColor("#123456"));
        QCOMPARE(model.categoryColor(QStringLiteral("work")), QColor("#B984FF"));
    }

    void everyStateInTheHarness()
    {
        Fixture f;
        f.seedDay();
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Review/TimelineReviewOverlay.qml")),
                                    {{QStringLiteral("selectedDate"), kNine}}, QSize(1000, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        auto* model = root->property("review").value<TimelineReviewOverlayModel*>();
        QVERIFY(model);
        qml.saveScreenshot(QStringLiteral("review_loading"));
        waitForState(*model, QStringLiteral("review"));
        auto* top = qobject_cast<TimelineReviewCardModel*>(model->topCard());
        QTRY_VERIFY(top->player().mediaState().hasImage());
        QTest::qWait(100);
        qml.saveScreenshot(QStringLiteral("review_card"));
        QQuickItem* stack = qml.find(QStringLiteral("reviewCardStack"));
        QVERIFY(stack);
        QCOMPARE(stack->width(), 340.0);
        model->dragChanged(-80, 10);
        QTest::qWait(200);
        qml.saveScreenshot(QStringLiteral("review_card_dragged"));
        model->dragEnded(-80, 10, 0, 0);

        // Rated by the row's buttons: the summary.
        for (int i = 0; i < 3; ++i) {
            qml.click(qml.find(i == 1 ? QStringLiteral("reviewNeutralButton") : QStringLiteral("reviewFocusedButton")));
            settle(*model);
        }
        waitForState(*model, QStringLiteral("summary"));
        QTRY_COMPARE(model->summaryRatings().size(), 2);
        QTest::qWait(100);
        qml.saveScreenshot(QStringLiteral("review_summary"));
        QQuickItem* focusedBar = qml.find(QStringLiteral("summaryBar_focused"));
        QVERIFY(focusedBar);
        QVERIFY(qAbs(focusedBar->width() - (500 - 8) * 2.0 / 3.0) < 0.5);

        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        qml.click(qml.find(QStringLiteral("reviewSummaryClose")));
        QCOMPARE(dismissed.size(), 1);

        model->setSelectedDate(kNine.addDays(-1));
        waitForState(*model, QStringLiteral("empty"));
        QTest::qWait(50);
        qml.saveScreenshot(QStringLiteral("review_empty"));
        qml.click(qml.find(QStringLiteral("reviewCloseButton")));
        QCOMPARE(dismissed.size(), 2);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
    }

    void cardsToReviewButton()
    {
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Review/CardsToReviewButton.qml")),
                                    {{QStringLiteral("count"), 3}}, QSize(200, 60));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        QSignalSpy activated(root, SIGNAL(activated()));
        auto* button = qml.find(QStringLiteral("cardsToReviewButton"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("3 cards to review"));
        qml.saveScreenshot(QStringLiteral("cards_to_review_button"));
        qml.click(button);
        QCOMPARE(activated.size(), 0); // a tenth of a second later
        QTRY_COMPARE(activated.size(), 1);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
    }
};

QTEST_MAIN(ReviewOverlayTest)
#include "tst_review_overlay.moc"
