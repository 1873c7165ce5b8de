// The review overlay: its model over a real storage (loads, ratings written
// in order, undo, keys, drags and trackpad, closing) and its views in the
// harness, every state with a screenshot.

#include "Core/Review/TimelineReviewScreenshotSource.h"
#include "Core/Storage/CategoryStore.h"
#include "System/AnalyticsService.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Review/TimelineReviewCardModel.h"
#include "Views/Review/TimelineReviewOverlayModel.h"
#include "helpers/ColourBandsVideo.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/QmlHarness.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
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
    ~Fixture()
    {
        TimelineReviewServices::install(TimelineReviewServices::standard());
        // Capture lookups still queued read the storage this fixture closes,
        // and so does a day load the overlay left on the global pool.
        TimelineReviewScreenshotSource::waitForLookups();
        drainGlobalPool();
    }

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

// Light or dark for one test: the theme, the window's colour under the
// views, and the screenshots' names (review/<name>[_dark]).
struct Appearance {
    explicit Appearance(bool dark) : dark(dark) { ThemeSingleton::instance().setDark(dark); }
    ~Appearance() { ThemeSingleton::instance().setDark(false); }
    void paint(QmlHarness& qml) const
    {
        qml.window()->setColor(dark ? QColor(0x1E, 0x1F, 0x2B) : QColor(Qt::white));
    }
    void save(QmlHarness& qml, const QString& name) const
    {
        QVERIFY(!qml.saveScreenshot(QStringLiteral("review/") + name + (dark ? QStringLiteral("_dark") : QString()))
                     .isEmpty());
    }
    bool dark;
};

void addAppearanceRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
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
        f.categories.addCategory(QStringLiteral("Deep work"), QStringLiteral("#123456"));
        TimelineReviewOverlayModel model(f.services);
        QCOMPARE(model.categoryColor(QStringLiteral("Deep work")), QColor("#123456"));
        QCOMPARE(model.categoryColor(QStringLiteral("deep work")), QColor("#B984FF")); // no such category
        QCOMPARE(model.categoryColor(QStringLiteral("Deep work ")), QColor("#B984FF"));
    }

    void everyStateInTheHarness_data() { addAppearanceRows(); }
    // The overlay's states in the harness, light and dark (the review keeps
    // its own colours; the window under it follows the theme): loading, a
    // card playing over the next one, the three rating washes, the speed
    // chip, a narrow window, the summary and an empty day.
    void everyStateInTheHarness()
    {
        QFETCH(bool, dark);
        Fixture f;
        f.seedDay();
        Appearance appearance(dark);
        QmlHarness qml;
        // The cards behind the top one lie stacked under it, texts and all.
        qml.setChecksTextOverlaps(false);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Review/TimelineReviewOverlay.qml")),
                                    {{QStringLiteral("selectedDate"), kNine}}, QSize(1000, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        appearance.paint(qml);
        auto* model = root->property("review").value<TimelineReviewOverlayModel*>();
        QVERIFY(model);
        appearance.save(qml, QStringLiteral("loading"));
        waitForState(*model, QStringLiteral("review"));
        auto* top = qobject_cast<TimelineReviewCardModel*>(model->topCard());
        QTRY_VERIFY(top->player().mediaState().hasImage());
        QTest::qWait(100);
        appearance.save(qml, QStringLiteral("card"));
        QQuickItem* stack = qml.find(QStringLiteral("reviewCardStack"));
        QVERIFY(stack);
        QCOMPARE(model->cardScale(), 1.4); // a tall window: the largest card
        QCOMPARE(stack->width(), 476.0);

        // The wash of each rating while a drag previews it; the card follows
        // the drag and springs back.
        QQuickItem* topCard = qml.find(QStringLiteral("reviewTopCard"));
        QVERIFY(topCard);
        QQuickItem* topSlot = topCard->parentItem();
        const QList<std::pair<QPointF, QString>> previews{{{-80, 10}, QStringLiteral("distracted")},
                                                          {{10, -80}, QStringLiteral("neutral")},
                                                          {{80, 10}, QStringLiteral("focused")}};
        for (const auto& [translation, rating] : previews) {
            model->dragChanged(translation.x(), translation.y());
            QCOMPARE(model->overlayRating(), rating);
            QCOMPARE(topSlot->property("offsetX").toDouble(), translation.x());
            QCOMPARE(topSlot->property("offsetY").toDouble(), translation.y());
            QCOMPARE(topSlot->rotation(), model->dragRotation());
            QTest::qWait(250);
            appearance.save(qml, QStringLiteral("card_preview_") + rating);
            model->dragEnded(translation.x(), translation.y(), 0, 0);
            QCOMPARE(model->currentIndex(), 0);
            QTRY_VERIFY(qAbs(topSlot->property("offsetX").toDouble()) < 0.5
                        && qAbs(topSlot->property("offsetY").toDouble()) < 0.5);
            QTest::qWait(300);
        }

        // The speed chip while the pointer is over the media of the top card.
        auto* chip = topCard->findChild<QQuickItem*>(QStringLiteral("reviewSpeedChip"));
        QVERIFY(chip);
        QVERIFY(!chip->isVisible());
        QTest::mouseMove(qml.window(), topCard->mapToScene(QPointF(170, 100)).toPoint());
        QTRY_VERIFY(chip->isVisible());
        QCOMPARE(chip->property("text").toString(), QStringLiteral("60x"));
        appearance.save(qml, QStringLiteral("card_speed_chip"));
        qml.unhover();

        // A window 380 wide leaves 340 for the card: it is drawn at its own size.
        qml.window()->resize(380, 600);
        root->setSize(QSizeF(380, 600));
        QTRY_COMPARE(model->cardScale(), 1.0);
        QTRY_COMPARE(stack->width(), 340.0);
        QTest::qWait(100);
        appearance.save(qml, QStringLiteral("card_narrow_window"));
        qml.window()->resize(1000, 760);
        root->setSize(QSizeF(1000, 760));
        QTRY_COMPARE(model->cardScale(), 1.4);

        // Rated by the row's buttons: the summary.
        for (int i = 0; i < 3; ++i) {
            qml.click(qml.find(i == 1 ? QStringLiteral("reviewNeutralButton") : QStringLiteral("reviewFocusedButton")));
            settle(*model);
        }
        waitForState(*model, QStringLiteral("summary"));
        QTRY_COMPARE(model->summaryRatings().size(), 2);
        QTest::qWait(100);
        appearance.save(qml, QStringLiteral("summary"));
        QQuickItem* focusedBar = qml.find(QStringLiteral("summaryBar_focused"));
        QVERIFY(focusedBar);
        QVERIFY(qAbs(focusedBar->width() - (500 - 8) * 2.0 / 3.0) < 0.5);

        QSignalSpy dismissed(root, SIGNAL(dismissRequested()));
        qml.click(qml.find(QStringLiteral("reviewSummaryClose")));
        QCOMPARE(dismissed.size(), 1);

        model->setSelectedDate(kNine.addDays(-1));
        waitForState(*model, QStringLiteral("empty"));
        QTest::qWait(50);
        appearance.save(qml, QStringLiteral("empty"));
        qml.click(qml.find(QStringLiteral("reviewCloseButton")));
        QCOMPARE(dismissed.size(), 2);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A real mouse drag that starts on the recording moves the card and,
    // past the threshold, rates it; a click there plays or pauses.
    void aMouseDragOnTheRecordingRates()
    {
        Fixture f;
        f.seedDay();
        QmlHarness qml;
        // The cards behind the top one lie stacked under it, texts and all.
        qml.setChecksTextOverlaps(false);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Review/TimelineReviewOverlay.qml")),
                                    {{QStringLiteral("selectedDate"), kNine}}, QSize(1000, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        auto* model = root->property("review").value<TimelineReviewOverlayModel*>();
        waitForState(*model, QStringLiteral("review"));
        auto* top = qobject_cast<TimelineReviewCardModel*>(model->topCard());
        QTRY_VERIFY(top->player().timelineState().isPlaying());
        QQuickItem* topCard = qml.find(QStringLiteral("reviewTopCard"));
        const QPoint start = topCard->mapToScene(QPointF(170, 100)).toPoint();

        QTest::mouseClick(qml.window(), Qt::LeftButton, Qt::NoModifier, start);
        QTRY_VERIFY(!top->player().timelineState().isPlaying());

        QTest::mousePress(qml.window(), Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(qml.window(), start + QPoint(10 * step, 0), 16);
            if (step == 10) // 100 points: a preview, not yet a rating
                QCOMPARE(model->overlayRating(), QStringLiteral("focused"));
        }
        QVERIFY(model->dragX() > 150);
        QTest::mouseRelease(qml.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(200, 0), 16);
        QCOMPARE(model->motion(), QStringLiteral("exit"));
        settle(*model);
        QCOMPARE(model->currentIndex(), 1);
        QTRY_COMPARE(f.storedRatings(), QStringList{QStringLiteral("0+600 focused")});
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void cardMediaInTheHarness_data() { addAppearanceRows(); }
    // A card that plays its timelapse file, then a card with no picture at
    // all, which shows the quiet gradient.
    void cardMediaInTheHarness()
    {
        QFETCH(bool, dark);
        Fixture f;
        f.services.decoder = [](const Screenshot&, int) -> std::optional<QImage> { return std::nullopt; };
        f.services.screenshotThumbnail = [](const Screenshot&, QSizeF, TimelineReviewServices::ImageCompletion done) {
            done(std::nullopt);
        };
        TimelineReviewServices::install(f.services);
        f.seedDay();
        QTemporaryDir movies;
        const QString movie = ColourBandsVideo::write(movies.path());
        QVERIFY(!movie.isEmpty());
        f.storage->updateTimelineCardVideoURL(f.ids[0], movie);
        f.storage.settings.setBool(QStringLiteral("saveAllTimelapsesToDisk"), true);
        Appearance appearance(dark);
        QmlHarness qml;
        // The cards behind the top one lie stacked under it, texts and all.
        qml.setChecksTextOverlaps(false);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Review/TimelineReviewOverlay.qml")),
                                    {{QStringLiteral("selectedDate"), kNine}}, QSize(800, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        appearance.paint(qml);
        auto* model = root->property("review").value<TimelineReviewOverlayModel*>();
        waitForState(*model, QStringLiteral("review"));
        auto* top = qobject_cast<TimelineReviewCardModel*>(model->topCard());
        QVERIFY(top->usingVideoPlayer());
        QQuickItem* topCard = qml.find(QStringLiteral("reviewTopCard"));
        auto* media = topCard->findChild<QQuickItem*>(QStringLiteral("reviewCardMedia"));
        QVERIFY(media);
        QTRY_VERIFY_WITH_TIMEOUT(media->property("playerReady").toBool(), 15000);
        QTRY_VERIFY(top->activeTimeline()->property("isPlaying").toBool());
        QTest::qWait(300);
        appearance.save(qml, QStringLiteral("card_video"));

        model->rate(QStringLiteral("focused"));
        settle(*model);
        top = qobject_cast<TimelineReviewCardModel*>(model->topCard());
        QVERIFY(!top->usingVideoPlayer());
        QTest::qWait(200);
        QVERIFY(!top->hasPreview());
        QVERIFY(!top->player().mediaState().hasImage());
        appearance.save(qml, QStringLiteral("card_no_picture"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A summary longer than its card scrolls: the area shows whole lines
    // only (none cut through the middle) and its scroll bar.
    void aLongSummaryShowsWholeLinesAndItsScrollBar()
    {
        Fixture f;
        f.seedDay();
        const QString longSummary = QStringLiteral(
            "Went through the billing service's spec with the team, listed the open questions about refunds, "
            "rewrote the retry section twice after the review comments, checked the numbers against last "
            "month's invoices, answered three threads about the migration plan, and drafted the release notes "
            "for Friday's rollout with the known issues at the end.");
        f.storage->pool().write([&](Connection& db) {
            db.execute(QStringLiteral("UPDATE timeline_cards SET summary = ? WHERE id = ?"), {longSummary, f.ids[0]});
        });
        QmlHarness qml;
        qml.setChecksTextOverlaps(false);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Review/TimelineReviewOverlay.qml")),
                                    {{QStringLiteral("selectedDate"), kNine}}, QSize(1000, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        auto* model = root->property("review").value<TimelineReviewOverlayModel*>();
        waitForState(*model, QStringLiteral("review"));
        QQuickItem* topCard = qml.find(QStringLiteral("reviewTopCard"));
        auto* summary = topCard->findChild<QQuickItem*>(QStringLiteral("reviewCardSummary"));
        QVERIFY(summary);
        QTRY_VERIFY(summary->property("contentHeight").toDouble() > summary->height());
        const double lineHeight = 14 * 1.25 + 3;
        const double lines = summary->height() / lineHeight;
        QVERIFY2(qAbs(lines - std::round(lines)) < 0.01 && lines >= 1, qPrintable(QString::number(lines)));
        auto* bar = summary->findChild<QQuickItem*>(QStringLiteral("reviewCardSummaryScrollBar"));
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        qml.saveScreenshot(QStringLiteral("review/card_long_summary"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void cardsToReviewButton_data() { addAppearanceRows(); }
    void cardsToReviewButton()
    {
        QFETCH(bool, dark);
        Appearance appearance(dark);
        QmlHarness qml;
        // The cards behind the top one lie stacked under it, texts and all.
        qml.setChecksTextOverlaps(false);
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Review/CardsToReviewButton.qml")),
                                    {{QStringLiteral("count"), 3}, {QStringLiteral("label"), QStringLiteral("3 cards to review")}},
                                    QSize(200, 60));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        appearance.paint(qml);
        QSignalSpy activated(root, SIGNAL(activated()));
        auto* button = qml.find(QStringLiteral("cardsToReviewButton"));
        QCOMPARE(button->property("text").toString(), QStringLiteral("3 cards to review"));
        appearance.save(qml, QStringLiteral("cards_to_review_button"));
        qml.click(button);
        QCOMPARE(activated.size(), 0); // a tenth of a second later
        QTRY_COMPARE(activated.size(), 1);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
    }
};

QTEST_MAIN(ReviewOverlayTest)
#include "tst_review_overlay.moc"
