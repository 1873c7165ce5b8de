// The onboarding ring and its neighbours in the real engine: the progress
// ring drawing each count of filled segments, its advances with their bursts
// of particles and confetti, the flight of one particle and one piece of
// confetti, the backdrop, the setup continue button, and the referral survey
// and step (screenshots in build/tests/screenshots/onboarding/).

#include "Core/Onboarding/ReferralOption.h"
#include "Core/Onboarding/RingBursts.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Onboarding/ProgressRingModel.h"
#include "Views/Onboarding/ReferralSurveyModel.h"
#include "helpers/QmlHarness.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

QByteArray onboardingImport()
{
    return "import QtQuick\nimport \"" + QmlHarness::viewUrl(u"Onboarding"_qs).toString().toUtf8() + "\"\n";
}

QByteArray ring(int filled)
{
    return onboardingImport() + "Item { width: 140; height: 140\n"
           "  ProgressRingView { objectName: 'ring'; anchors.fill: parent; seed: 11; filledSegments: "
        + QByteArray::number(filled) + " }\n}\n";
}

QString percentText(QmlHarness& qml) { return qml.find<QQuickItem>(u"ringPercent"_qs)->property("text").toString(); }

// The colour drawn half-way along segment `index` of the 6-segment ring.
QColor segmentMiddle(const QImage& image, int index)
{
    const double angle = (ProgressRing::segmentRotation(index, 6) + ProgressRing::segmentFraction(6) * 180.0)
        * std::numbers::pi / 180.0;
    const double scale = image.width() / 140.0; // device pixels
    const QPoint at(qRound((70 + 38 * std::cos(angle)) * scale), qRound((70 + 38 * std::sin(angle)) * scale));
    return image.pixelColor(at);
}

ProgressRingModel* ringModel(QQuickItem* ring) { return qvariant_cast<ProgressRingModel*>(ring->property("ringModel")); }

// Notes the size of every burst added to `list`, in order.
void recordBursts(QAbstractItemModel* list, QList<int>& sizes)
{
    QObject::connect(list, &QAbstractItemModel::rowsInserted, list,
                     [&sizes](const QModelIndex&, int first, int last) { sizes.append(last - first + 1); });
}

void typeText(QmlHarness& qml, const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(qml.window(), c.toLatin1());
}

bool isFill(const QColor& c) { return c.red() > 230 && c.green() > 110 && c.green() < 175 && c.blue() < 110; }
bool isTrack(const QColor& c) { return c.red() > 240 && c.green() > 220 && c.blue() > 200; }

} // namespace

class OnboardingRingViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        ThemeSingleton::instance().setDark(false);
        MotionSingleton::instance().setReduceMotion(false);
    }

    void ringDrawsItsFilledSegments_data()
    {
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("percent");
        const QStringList percents{u"0%"_qs, u"17%"_qs, u"33%"_qs, u"50%"_qs, u"67%"_qs, u"83%"_qs, u"100%"_qs};
        for (int filled = 0; filled <= 6; ++filled)
            QTest::addRow("%d of 6", filled) << filled << percents.at(filled);
    }

    void ringDrawsItsFilledSegments()
    {
        QFETCH(int, filled);
        QmlHarness qml;
        QVERIFY2(qml.loadText(ring(filled), {}, QSize(140, 140)), qPrintable(qml.warnings().join(u'\n')));
        // The first display shows the count as it is: nothing moves, nothing flies.
        QTEST(percentText(qml), "percent");
        for (int i = 0; i < 6; ++i) {
            auto* segment = qml.find<QQuickItem>(u"ringSegment"_qs + QString::number(i));
            QVERIFY(segment);
            QCOMPARE(segment->property("fillVisible").toBool(), i < filled);
        }
        auto* ringView = qml.find<QQuickItem>(u"ring"_qs);
        ProgressRingModel* model = ringModel(ringView);
        QVERIFY(model);
        QCOMPARE(model->renderedSegments(), filled);
        QCOMPARE(model->particles()->rowCount(), 0);
        QCOMPARE(model->confetti()->rowCount(), 0);

        const QImage image = qml.grab();
        for (int i = 0; i < 6; ++i) {
            const QColor drawn = segmentMiddle(image, i);
            QVERIFY2(i < filled ? isFill(drawn) : isTrack(drawn),
                     qPrintable(QStringLiteral("segment %1 drawn %2").arg(i).arg(drawn.name())));
        }
        qml.saveScreenshot(u"onboarding/progress_ring_%1_of_6"_qs.arg(filled));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void ringAdvancesOneSegmentWithItsParticlesAndNeverEmpties()
    {
        QmlHarness qml;
        QVERIFY2(qml.loadText(ring(1), {}, QSize(140, 140)), qPrintable(qml.warnings().join(u'\n')));
        auto* ringView = qml.find<QQuickItem>(u"ring"_qs);
        ProgressRingModel* model = ringModel(ringView);
        QList<int> bursts;
        recordBursts(model->particles(), bursts);
        QSignalSpy confetti(model->confetti(), &QAbstractItemModel::rowsInserted);

        ringView->setProperty("filledSegments", 2);
        QTRY_COMPARE_WITH_TIMEOUT(model->renderedSegments(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(percentText(qml), u"33%"_qs, 5000);
        auto* segment = qml.find<QQuickItem>(u"ringSegment1"_qs);
        QVERIFY(segment->property("fillVisible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(segment->property("fillAmount").toDouble(), model->segmentFraction()), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(segment->property("strokeWidth").toDouble(), 8.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ringView->property("ringScale").toDouble(), 1.0, 5000);
        QCOMPARE(bursts, QList<int>{6});
        QVERIFY(!qml.find<QQuickItem>(u"ringSegment2"_qs)->property("fillVisible").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(model->particles()->rowCount(), 0, 5000);
        QCOMPARE(confetti.count(), 0);

        // Going back leaves it as it is; the same count again does nothing.
        ringView->setProperty("filledSegments", 1);
        ringView->setProperty("filledSegments", 2);
        QTest::qWait(300);
        QCOMPARE(model->renderedSegments(), 2);
        QCOMPARE(percentText(qml), u"33%"_qs);
        QCOMPARE(bursts, QList<int>{6});
        QVERIFY(qml.find<QQuickItem>(u"ringSegment1"_qs)->property("fillVisible").toBool());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void ringThrowsConfettiOnReachingTheEndAndClearsIt()
    {
        QmlHarness qml;
        QVERIFY2(qml.loadText(ring(5), {}, QSize(140, 140)), qPrintable(qml.warnings().join(u'\n')));
        auto* ringView = qml.find<QQuickItem>(u"ring"_qs);
        ProgressRingModel* model = ringModel(ringView);
        QList<int> particleBursts;
        QList<int> waves;
        recordBursts(model->particles(), particleBursts);
        recordBursts(model->confetti(), waves);
        double largestScale = 1;
        const QMetaProperty scaleProperty = ringView->metaObject()->property(ringView->metaObject()->indexOfProperty("ringScale"));
        QMetaObject::Connection scaleWatch = connect(ringView, scaleProperty.notifySignal(), this,
                                                     metaObject()->method(metaObject()->indexOfMethod("noteScale()")));
        m_largestScale = &largestScale;
        m_ring = ringView;

        ringView->setProperty("filledSegments", 6);
        QTRY_COMPARE_WITH_TIMEOUT(waves, QList<int>{40}, 5000);
        QTest::qWait(150);
        qml.saveScreenshot(u"onboarding/progress_ring_confetti"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(waves, (QList<int>{40, 30, 20}), 10000);
        QCOMPARE(particleBursts, QList<int>{25});
        QTRY_COMPARE_WITH_TIMEOUT(percentText(qml), u"100%"_qs, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(model->confetti()->rowCount(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model->particles()->rowCount(), 0, 5000);
        QVERIFY2(largestScale > 1.1, qPrintable(QString::number(largestScale))); // the stronger pop
        disconnect(scaleWatch);
        m_ring = nullptr;
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void aParticleFliesOutAndBackToTheCentre()
    {
        QmlHarness qml;
        // A long delay keeps the flight from starting, so the test sets the progress.
        QQuickItem* root = qml.loadText(onboardingImport() + "Item { width: 200; height: 200\n"
                                        "  ParticleView { objectName: 'particle'; anchors.centerIn: parent\n"
                                        "    piece: ({ size: 6, targetX: 40, targetY: 0, color: '#FF8D40', delay: 100, duration: 0.5 }) }\n}\n",
                                        {}, QSize(200, 200));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* particle = qml.find<QQuickItem>(u"particle"_qs);
        const auto centre = [&] { return particle->mapToScene(QPointF(particle->width() / 2, particle->height() / 2)); };
        QCOMPARE(centre(), QPointF(100, 100));
        particle->setProperty("progress", 0.5);
        QCOMPARE(centre(), QPointF(110, 100)); // a quarter of the way, at its farthest
        QCOMPARE(particle->opacity(), 0.5);
        particle->setProperty("progress", 1.0);
        QCOMPARE(centre(), QPointF(100, 100));
        QCOMPARE(particle->opacity(), 0.0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void aPieceOfConfettiSpiralsToItsEnd()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(onboardingImport() + "Item { width: 200; height: 200\n"
                                        "  ConfettiView { objectName: 'piece'; anchors.centerIn: parent\n"
                                        "    piece: ({ width: 10, height: 6, targetX: 40, targetY: 0, spin: 90, endScale: 0.5,\n"
                                        "              color: '#4D96FF', delay: 0.05, duration: 0.3 }) }\n}\n",
                                        {}, QSize(200, 200));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* piece = qml.find<QQuickItem>(u"piece"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(piece->property("progress").toDouble(), 1.0, 5000);
        // 20 points straight below the centre, a quarter turn, half size.
        const QPointF centre = piece->mapToScene(QPointF(5, 3));
        QVERIFY2(std::abs(centre.x() - 100) < 1e-6 && std::abs(centre.y() - 120) < 1e-6,
                 qPrintable(QStringLiteral("%1, %2").arg(centre.x()).arg(centre.y())));
        const QPointF right = piece->mapToScene(QPointF(10, 3)) - centre; // the right edge's middle
        QVERIFY(std::abs(right.x()) < 1e-6 && std::abs(right.y() - 2.5) < 1e-6);
        QCOMPARE(piece->opacity(), 0.0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void backdropGlowsFromTheBottomWithTheCloudsOnIt_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("radius");
        QTest::addColumn<QSizeF>("cloudsSize");
        QTest::newRow("wide") << QSize(900, 560) << 855.0 << QSizeF(900, 200);
        QTest::newRow("tall") << QSize(500, 800) << 760.0 << QSizeF(500, 500 * 320.0 / 1440);
        QTest::newRow("square") << QSize(600, 600) << 570.0 << QSizeF(600, 600 * 320.0 / 1440);
        QTest::newRow("very short") << QSize(900, 120) << 855.0 << QSizeF(540, 120);
    }

    void backdropGlowsFromTheBottomWithTheCloudsOnIt()
    {
        QFETCH(QSize, size);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(onboardingImport() + "Item { OnboardingBackdrop { objectName: 'backdrop' } }\n", {}, size);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        root->setSize(size);
        auto* backdrop = qml.find<QQuickItem>(u"backdrop"_qs);
        QCOMPARE(backdrop->size(), QSizeF(size));
        QTEST(backdrop->property("endRadius").toDouble(), "radius");
        auto* clouds = qml.find<QQuickItem>(u"backdropClouds"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(clouds->property("status").toInt(), 1, 5000); // Image.Ready
        QFETCH(QSizeF, cloudsSize);
        QVERIFY2(qAbs(clouds->width() - cloudsSize.width()) < 0.01 && qAbs(clouds->height() - cloudsSize.height()) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2").arg(clouds->width()).arg(clouds->height())));
        QCOMPARE(clouds->y() + clouds->height(), double(size.height()));
        QCOMPARE(clouds->x(), (size.width() - clouds->width()) / 2);

        // Warm at the bottom near the centre of the glow, cool in the top corners.
        const QImage image = qml.grab();
        const QColor top = image.pixelColor(QPoint(2, 2));
        QVERIFY2(top.blue() >= top.red() - 12, qPrintable(top.name()));
        qml.saveScreenshot(u"onboarding/backdrop_%1x%2"_qs.arg(size.width()).arg(size.height()));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void setupContinueButtonIsAPillThatWidensWithItsTitle()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(onboardingImport() + "Rectangle { width: 420; height: 150; color: '#F6EEE8'\n"
                                        "  property int runs: 0\n"
                                        "  SetupContinueButton { objectName: 'next'; x: 30; y: 20; width: implicitWidth; height: implicitHeight;\n"
                                        "    title: 'Next'; onActivated: parent.runs++ }\n"
                                        "  SetupContinueButton { objectName: 'long'; x: 30; y: 84; width: implicitWidth; height: implicitHeight;\n"
                                        "    title: 'Continue to your categories'; isEnabled: false; onActivated: parent.runs += 100 }\n}\n",
                                        {}, QSize(420, 150));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* next = qml.find<QQuickItem>(u"next"_qs);
        auto* wide = qml.find<QQuickItem>(u"long"_qs);
        QCOMPARE(next->height(), 44.0);
        QCOMPARE(wide->height(), 44.0);
        QVERIFY(wide->width() > next->width() + 60);
        QTest::qWait(50);
        qml.saveScreenshot(u"onboarding/setup_continue_button"_qs);

        // Disabled: no click, no growth under the pointer.
        qml.hover(wide);
        QTest::qWait(300);
        QCOMPARE(wide->scale(), 1.0);
        qml.click(wide);
        QTest::qWait(100);
        QCOMPARE(root->property("runs").toInt(), 0);

        // Enabled: grows under the pointer, shrinks while held, runs once on release inside.
        qml.hover(next);
        QTRY_COMPARE_WITH_TIMEOUT(next->scale(), 1.02, 3000);
        const QPoint centre = next->mapToScene(QPointF(next->width() / 2, next->height() / 2)).toPoint();
        QTest::mousePress(qml.window(), Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(next->scale() - 0.96) < 0.002, 3000);
        QTest::mouseRelease(qml.window(), Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("runs").toInt(), 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(next->scale() - 1.02) < 0.002, 3000);

        // Released outside: back to rest, no action.
        QTest::mousePress(qml.window(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseMove(qml.window(), QPoint(400, 140));
        QTest::mouseRelease(qml.window(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 140));
        QTest::mouseMove(qml.window(), QPoint(405, 142));
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(next->scale() - 1.0) < 0.002,
                                  qPrintable(QStringLiteral("scale %1 hovered %2 pressed %3").arg(next->scale())
                                                 .arg(next->property("isHovered").toBool()).arg(next->property("isPressed").toBool())), 3000);
        QTest::qWait(100);
        QCOMPARE(root->property("runs").toInt(), 1);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void referralSurveyShowsTheDetailOnlyWhereAsked()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(onboardingImport() + "Rectangle { width: 560; height: 400; color: '#FFF8F2'\n"
                                        "  property var answers: []\n"
                                        "  ReferralSurveyView { objectName: 'survey'; x: 20; y: 20; width: 520\n"
                                        "    prompt: 'Where did you first hear about Ombrix?'; submitLabel: 'Submit'\n"
                                        "    onSubmitted: (option, detail) => parent.answers = parent.answers.concat([option + '|' + detail]) }\n}\n",
                                        {}, QSize(560, 400));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* survey = qml.find<QQuickItem>(u"survey"_qs);
        auto* model = qvariant_cast<ReferralSurveyModel*>(survey->property("surveyModel"));
        QVERIFY(model);
        auto* field = qml.find<QQuickItem>(u"referralDetail"_qs);
        auto* submit = qml.find<QQuickItem>(u"referralSubmit"_qs);
        QCOMPARE(field->opacity(), 0.0);
        QVERIFY(!field->isEnabled());
        QVERIFY(!submit->isEnabled());
        QCOMPARE(submit->opacity(), 0.85);
        QVERIFY(!qml.find<QQuickItem>(u"referralThanks"_qs)->isVisible());

        // Six cards in rows of two, "Other" last across the whole width.
        QList<QQuickItem*> cards;
        for (ReferralOption option : model->orderedOptions())
            cards.append(qml.find<QQuickItem>(u"referralOption_"_qs + Referral::analyticsValue(option)));
        QCOMPARE(cards.size(), 7);
        QCOMPARE(cards.at(0)->width(), cards.at(1)->width());
        QCOMPARE(cards.at(0)->width() * 2 + 12, cards.at(6)->width());
        qml.saveScreenshot(u"onboarding/referral_survey_empty"_qs);

        auto* youtube = qml.find<QQuickItem>(u"referralOption_youtube"_qs);
        const qreal submitY = submit->mapToScene(QPointF()).y();
        qml.click(youtube);
        QCOMPARE(survey->property("selectedReferral").toString(), u"youtube"_qs);
        QCOMPARE(field->opacity(), 1.0);
        QVERIFY(field->isEnabled());
        QCOMPARE(field->property("placeholderText").toString(), u"Which channel?"_qs);
        QCOMPARE(submit->mapToScene(QPointF()).y(), submitY); // nothing moves
        QVERIFY(!submit->isEnabled());

        qml.click(field);
        typeText(qml, u"  Fireship "_qs);
        QTRY_COMPARE_WITH_TIMEOUT(survey->property("customReferral").toString(), u"  Fireship "_qs, 3000);
        QVERIFY(submit->isEnabled());
        qml.saveScreenshot(u"onboarding/referral_survey_detail"_qs);
        qml.click(submit);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("answers").toStringList(), QStringList{u"youtube|Fireship"_qs}, 3000);
        QVERIFY(qml.find<QQuickItem>(u"referralThanks"_qs)->isVisible());
        qml.saveScreenshot(u"onboarding/referral_survey_thanks"_qs);

        // Clicking the selected card again takes the thanks away; "X" drops the text.
        qml.click(youtube);
        QVERIFY(!qml.find<QQuickItem>(u"referralThanks"_qs)->isVisible());
        qml.click(qml.find<QQuickItem>(u"referralOption_x"_qs));
        QCOMPARE(survey->property("customReferral").toString(), QString());
        QCOMPARE(field->opacity(), 0.0);
        QVERIFY(submit->isEnabled());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void referralStepContinuesOnlyWithACompleteAnswer()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(onboardingImport() + "Item { width: 900; height: 640\n"
                                        "  OnboardingBackdrop {}\n"
                                        "  property var answers: []\n"
                                        "  OnboardingPrototypeReferralStep { objectName: 'step'; anchors.fill: parent\n"
                                        "    onContinueRequested: (option, detail) => parent.answers = parent.answers.concat([option + '|' + detail]) }\n}\n",
                                        {}, QSize(900, 640));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* step = qml.find<QQuickItem>(u"step"_qs);
        auto* button = qml.find<QQuickItem>(u"referralContinue"_qs);
        QCOMPARE(button->opacity(), 0.4);
        QVERIFY(!button->isEnabled());
        qml.click(button);
        QTest::qWait(150);
        QCOMPARE(root->property("answers").toStringList(), QStringList());
        QTest::qWait(50);
        qml.saveScreenshot(u"onboarding/referral_step_empty"_qs);

        // Friend: complete at once, continues without a detail.
        qml.click(qml.find<QQuickItem>(u"referralOption_friend"_qs));
        QVERIFY(button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(button->opacity(), 1.0, 3000);
        qml.saveScreenshot(u"onboarding/referral_step_friend"_qs);
        qml.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("answers").toStringList(), QStringList{u"friend|"_qs}, 3000);

        // Other with only spaces and a line break: not yet; a word among them: trimmed.
        qml.click(qml.find<QQuickItem>(u"referralOption_other"_qs));
        QVERIFY(!button->isEnabled());
        auto* field = qml.find<QQuickItem>(u"referralDetail"_qs);
        qml.click(field);
        typeText(qml, u"   "_qs);
        QTRY_COMPARE_WITH_TIMEOUT(step->property("referralDetail").toString(), u"   "_qs, 3000);
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(button->opacity(), 0.4, 3000);
        typeText(qml, u"podcast  "_qs);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 3000);
        QTest::qWait(250);
        qml.saveScreenshot(u"onboarding/referral_step_other"_qs);
        qml.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("answers").toStringList(), (QStringList{u"friend|"_qs, u"other|podcast"_qs}), 3000);

        // Newsletter text kept for YouTube, dropped for X.
        qml.click(qml.find<QQuickItem>(u"referralOption_newsletter_blog"_qs));
        QCOMPARE(step->property("referralDetail").toString(), u"   podcast  "_qs);
        qml.click(qml.find<QQuickItem>(u"referralOption_youtube"_qs));
        QVERIFY(button->isEnabled());
        qml.click(qml.find<QQuickItem>(u"referralOption_x"_qs));
        QVERIFY(button->isEnabled());
        qml.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(root->property("answers").toStringList().size(), 3, 3000);
        QCOMPARE(root->property("answers").toStringList().last(), u"x|"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

public slots:
    // Not a test: notes the largest scale of the ring while it pops.
    void noteScale()
    {
        if (m_ring && m_largestScale)
            *m_largestScale = std::max(*m_largestScale, m_ring->property("ringScale").toDouble());
    }

private:
    double* m_largestScale = nullptr;
    QQuickItem* m_ring = nullptr;
};

QTEST_MAIN(OnboardingRingViewsTest)
#include "tst_onboarding_ring_views.moc"
