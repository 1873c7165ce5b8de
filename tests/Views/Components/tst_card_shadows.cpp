// The floating cards of the window cast their shadows where a person sees
// them: beside the card, outside its frame. Each card is drawn alone through
// the real engine over a plain page, in the light and the dark appearance
// where its shadow has a colour there, and the pixels just past the edge the
// shadow falls on must have moved from the page's colour towards the
// shadow's colour by a clear margin, while the opposite edge stays weaker.
// Screenshots of each card with what lies around it:
// build/tests/screenshots/shadows/. And no shadow of the views is laid out
// the size of what it shades.

#include "Core/Surveys/SurveyCenter.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Views/Components/ThemeSingleton.h"
#include "Views/Playback/VideoExpansionState.h"
#include "Views/Surveys/SurveyPromptCardModel.h"
#include "helpers/ChatViewFixture.h"
#include "helpers/ColourBandsVideo.h"
#include "helpers/QmlHarness.h"
#include "helpers/ShadowShift.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

enum class Edge { below, above };

// The objects the cards are given, made once per row.
struct Objects {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(u"settings.json"_qs)};
    ManualClock clock;
    SurveyEventReporter reporter{{&settings, &clock, {}, {}}};
    SurveyCenter center{SurveyCenter::Dependencies{&settings, &clock, &reporter, {}, [] { return true; }, {}, {},
                                                   [] { return true; }, {}, {}, {}}};
    SurveyPromptCardModel survey{&center};
    VideoExpansionState expansion;
    // Locked: too few batches for the chat.
    ChatViewFixture chat;

    Objects()
    {
        center.present({u"s1"_qs,
                        {{u"rate"_qs, SurveyQuestion::Kind::rating, u"How much do you like Ombrix?"_qs, std::nullopt,
                          std::nullopt}},
                        u"everyone"_qs, u"any"_qs, false},
                       u"launch"_qs);
        chat.batches = 0;
    }
};

// The inspector's card as the rating bar and the feedback card read it: the
// thumbs-up picked, the thanks with the illustration.
const QByteArray kInspectorCard = R"(
    QtObject {
        id: inspectorCard
        property string selectedThumb: "up"
        property string deleteState: "idle"
        property bool canShareLogs: false
        property bool feedbackShareLogs: false
        property bool isSubmittingFeedback: false
        property string feedbackMode: "thanks"
        property bool feedbackShowsIllustration: true
        property string feedbackThanksTitle: "Thank you for your feedback!"
        property string feedbackThanksBody: "If you find that your activities are summarized inaccurately, try editing the descriptions of your categories."
        property var feedbackContent: ({accessibilityLabel: "Timeline feedback form", accessibilityHint: "", formTitle: "Thank you!",
                                        formSubtitle: "", placeholder: "", shareLogsLabel: "", submitButtonTitle: "Submit",
                                        illustrationAccessibilityLabel: "Illustration showing how to edit categories"})
        function rate(direction) {}
        function deleteClicked() {}
        function closeFeedback() {}
        function submitFeedback(message) {}
    }
)";

QByteArray imports()
{
    QByteArray text = "import QtQuick\nimport Ombrix.Components\n";
    for (const char* folder : {"Main", "Surveys", "Inspector", "Review", "WhatsNew", "Playback", "Chat"})
        text += "import \"" + QmlHarness::viewUrl(QString::fromLatin1(folder)).toString().toUtf8() + "\"\n";
    return text;
}

// A line of pixels `distance` past the card's edge, along the middle third
// of that edge.
QRect lineBeside(const QRectF& card, Edge edge, int distance)
{
    const int y = qRound(edge == Edge::below ? card.bottom() + distance : card.top() - distance);
    const int left = qRound(card.left() + card.width() / 3);
    return QRect(left, y, qRound(card.right() - card.width() / 3) - left, 1);
}

} // namespace

class CardShadowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(!(m_movie = ColourBandsVideo::write(m_movies.path())).isEmpty()); }
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    // A shadow draws only outside the shape it shades, which is the item
    // inset by its margin: an item laid out the size of its card draws under
    // the card, where nothing of it shows. Every shadow of the views reaches
    // its margin past what it shades.
    void everyShadowReachesPastWhatItShades()
    {
        const QString views = QDir::cleanPath(TestPaths::source("/../src/Views"));
        QStringList faults;
        int shadows = 0;
        QDirIterator files(views, {u"*.qml"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString source = QString::fromUtf8(file.readAll());
            for (qsizetype at = source.indexOf(u"SoftShadow {"_qs); at >= 0; at = source.indexOf(u"SoftShadow {"_qs, at + 1)) {
                ++shadows;
                // The block's own lines, nested blocks left out.
                QString own;
                int depth = 0;
                for (qsizetype i = source.indexOf(u'{', at); i < source.size(); ++i) {
                    depth += source[i] == u'{' ? 1 : source[i] == u'}' ? -1 : 0;
                    if (depth == 0)
                        break;
                    if (depth == 1)
                        own += source[i];
                }
                if (!own.contains(u"margin"_qs))
                    faults.append(u"%1:%2"_qs.arg(QDir(views).relativeFilePath(file.fileName()))
                                      .arg(source.left(at).count(u'\n') + 1));
            }
        }
        QVERIFY(shadows > 20); // the reading of the files works
        QVERIFY2(faults.isEmpty(), qPrintable(u"sized to what they shade:\n"_qs + faults.join(u'\n')));
    }

    void eachCardCastsItsShadowOutsideItsFrame_data()
    {
        QTest::addColumn<QByteArray>("scene"); // items over the page
        QTest::addColumn<QString>("shaded");   // the object name of the shaded card
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("shadow");    // the card's shadow colour and opacity
        QTest::addColumn<int>("offset");       // the shadow's offset, down
        QTest::addColumn<int>("near");         // pixels past the edge where it must show

        const auto black = [](qreal opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); };
        const QColor promptLight("#E5DDD5"), promptDark("#463B54");
        const QString shaded = u"shaded"_qs;
        const QByteArray star = "StarPromptCard { objectName: 'shaded'; x: 60; y: 60; message: 'A star helps other people "
                                "find it.'; actionTitle: 'Give a star on GitHub' }";
        QTest::newRow("star card, light") << star << shaded << false << promptLight << 4 << 3;
        QTest::newRow("star card, dark") << star << shaded << true << promptDark << 4 << 3;
        const QByteArray survey = "SurveyPromptCard { objectName: 'shaded'; x: 60; y: 60; model: surveyModel; shown: true }";
        QTest::newRow("survey card, light") << survey << shaded << false << promptLight << 4 << 3;
        QTest::newRow("survey card, dark") << survey << shaded << true << promptDark << 4 << 3;
        const QByteArray notice = "NoticeCard { objectName: 'shaded'; x: 60; y: 60; title: 'Screen recording access needed'; "
                                  "message: 'Ombrix cannot update your timeline until access is restored.'; "
                                  "actionTitle: 'Open System Settings' }";
        QTest::newRow("notice, light") << notice << shaded << false << black(0.12) << 6 << 3;
        QTest::newRow("notice, dark") << notice << shaded << true << black(0.12) << 6 << 3;
        const QByteArray calendar = "CalendarPopover { objectName: 'shaded'; x: 60; y: 60 }";
        QTest::newRow("calendar, light") << calendar << shaded << false << black(0.16) << 1 << 1;
        QTest::newRow("calendar, dark") << calendar << shaded << true << black(0.16) << 1 << 1;
        const QByteArray sidebar = "SidebarView { x: 60; y: 60; tabs: [{key: 'timeline', displayName: 'Timeline', "
                                   "symbol: 'clock.arrow.circlepath', isSelected: true, showsBadge: false, badgeName: ''}] }";
        QTest::newRow("selected tab") << sidebar << u"selectedTabBackground"_qs << false << QColor("#D5D3D9") << 1 << 1;
        const QByteArray feedback = kInspectorCard + "FeedbackModal { objectName: 'shaded'; x: 60; y: 60; card: inspectorCard }";
        QTest::newRow("feedback card, light") << feedback << shaded << false << black(0.07) << 6 << 3;
        QTest::newRow("feedback card, dark") << feedback << shaded << true << black(0.35) << 6 << 3;
        QTest::newRow("review card") << QByteArray("TimelineReviewCard { objectName: 'shaded'; x: 60; y: 60 }") << shaded
                                     << false << black(0.18) << 8 << 3;
        const QByteArray sheet = "WhatsNewSheet { id: sheet; Component.onCompleted: Qt.callLater(open) }\n"
                                 "  Binding { target: sheet.background; property: 'objectName'; value: 'shaded' }";
        QTest::newRow("release notes, light") << sheet << shaded << false << black(0.18) << 6 << 3;
        QTest::newRow("release notes, dark") << sheet << shaded << true << black(0.18) << 6 << 3;
        // The bar lies over the inspector's panel (near white, or a dark
        // slate) and its shadow falls upwards, over the card above it; the
        // selected thumb's falls on the bar.
        const QByteArray bar = kInspectorCard
            + "Rectangle { anchors.fill: parent; color: Theme.isDark ? '#34384F' : Qt.rgba(0.98, 0.98, 0.98, 1) }\n"
              "  RatingBar { objectName: 'shaded'; x: 60; y: 120; width: 358; card: inspectorCard }";
        QTest::newRow("rating bar, light") << bar << shaded << false << QColor(Qt::white) << -4 << 3;
        QTest::newRow("rating bar, dark") << bar << shaded << true << QColor::fromRgbF(39 / 255.f, 47 / 255.f, 67 / 255.f, 0.5f)
                                          << -4 << 3;
        QTest::newRow("selected thumb") << bar << u"thumbCircle_up"_qs << false << black(0.08) << 3 << 1;
        const QByteArray video = "VideoExpansionOverlay { anchors.fill: parent; expansionState: expansionModel }";
        QTest::newRow("expanded video") << video << u"videoExpansionCard"_qs << false << black(0.25) << 10 << 3;
        const QByteArray unlock = "ChatUnlockScreen { anchors.fill: parent; chat: chatModel }";
        QTest::newRow("requirements card, light") << unlock << u"requirementsCard"_qs << false << black(0.08) << 8 << 3;
        QTest::newRow("requirements card, dark") << unlock << u"requirementsCard"_qs << true << black(0.08) << 8 << 3;
    }

    void eachCardCastsItsShadowOutsideItsFrame()
    {
        QFETCH(QByteArray, scene);
        QFETCH(QString, shaded);
        QFETCH(bool, dark);
        QFETCH(QColor, shadow);
        QFETCH(int, offset);
        QFETCH(int, near);

        ThemeSingleton::instance().setDark(dark);
        Objects objects;
        const QDateTime nine(QDate::currentDate(), QTime(9, 0));
        objects.expansion.expand(m_movie, u"Writing the report"_qs, nine, nine.addSecs(300), QRectF(40, 40, 160, 90),
                                 QSizeF(500, 300));
        QmlHarness qml;
        qml.setContextObject(u"surveyModel"_qs, &objects.survey);
        qml.setContextObject(u"chatModel"_qs, objects.chat.model.get());
        qml.setContextObject(u"expansionModel"_qs, &objects.expansion);
        QQuickItem* root = qml.loadText(imports() + "Rectangle {\n  color: Theme.panelSolid\n  " + scene + "\n}\n", {},
                                        QSize(1000, 900));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* card = nullptr;
        QTRY_VERIFY2((card = qml.findItem(shaded)) && card->width() > 0 && card->isVisible(),
                     qPrintable(qml.warnings().join(u'\n')));
        // Entrances and fades have ended once two pictures 0.1 s apart are alike.
        QImage image = qml.grab();
        bool settled = false;
        for (int tries = 0; tries < 100 && !settled; ++tries) {
            QTest::qWait(100);
            QImage next = qml.grab();
            settled = next == image;
            image = std::move(next);
        }
        QVERIFY(settled);
        const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        // The card and what lies around it, to look at.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u", "_qs, u"_"_qs).replace(u' ', u'_');
        QVERIFY(QDir().mkpath(TestPaths::screenshots("/shadows")));
        QVERIFY(image.copy(box.toAlignedRect().adjusted(-48, -48, 48, 48))
                    .save(TestPaths::screenshots("/shadows/") + name + u".png"_qs));

        // The page, out of every shadow's reach, in its window corner.
        const QColor page = image.pixelColor(2, 2);
        const ShadowShift shown =
            shadowShift(meanColour(image, lineBeside(box, offset < 0 ? Edge::above : Edge::below, near)), page, shadow);
        const ShadowShift across =
            shadowShift(meanColour(image, lineBeside(box, offset < 0 ? Edge::below : Edge::above, near)), page, shadow);
        const QString figures = u"%1 px past the edge it falls on: %2 of the way to its colour (%3 levels), past the "
                                "other %4 (%5 levels); its opacity %6"_qs
                                    .arg(near).arg(shown.share).arg(shown.levels).arg(across.share).arg(across.levels)
                                    .arg(shadow.alphaF());
        qInfo().noquote() << figures;
        // Just past the card it shows with a good part of its opacity, more
        // than a rounding step of the page, and weaker on the other side.
        QVERIFY2(shown.share >= 0.3 * shadow.alphaF() && shown.levels >= 1.5, qPrintable(figures));
        QVERIFY2(across.share < shown.share, qPrintable(figures));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

private:
    QTemporaryDir m_movies;
    QString m_movie;
};

QTEST_MAIN(CardShadowsTest)
#include "tst_card_shadows.moc"
