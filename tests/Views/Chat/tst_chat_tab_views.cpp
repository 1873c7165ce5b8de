// The Chat tab in the real QML engine over its real view model: the unlock
// screen's three states, and that a locked tab takes no keyboard; the welcome
// card, its entrance from a shrinking blur and its shadow, the composer's
// shadow; a transcript with an answer, a chart, the work-status card and the
// follow-up chips, the three side panels, light and dark (screenshots in
// build/tests/screenshots/chat/); Return sends while Shift-Return breaks the
// line; a wheel stops following; Tab walks every control of the page with its
// focus ring, and nothing hidden is in the accessibility tree.

#include "Core/Chat/DashboardChatMemoryStore.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/ChatViewFixture.h"
#include "helpers/QmlHarness.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <cmath>

namespace {

const QString kChartAnswer = QStringLiteral(
    "You spent most of the morning **writing the parser**.\n\n"
    "```chart type=bar\n{\"title\":\"Morning by activity\",\"x\":[\"Parser\",\"Email\",\"Review\"],\"y\":[95,20,35]}\n```\n\n"
    "The afternoon was meetings.\n\n"
    "```suggestions\n[\"What did I do after lunch?\",\"Compare with yesterday\",\"Which apps distracted me most this week?\"]\n```");

// The tab over a background like the main window's, as the right panel shows it.
QByteArray chatPage()
{
    return "import QtQuick\nimport Ombrix.Components\nimport \"" + QmlHarness::viewUrl(QStringLiteral("Chat")).toString().toUtf8()
           + "\"\nRectangle {\n  color: Theme.isDark ? '#24253A' : '#FBF7F4'\n  property var chat\n"
             "  ChatView { anchors.fill: parent; chat: parent.chat }\n}\n";
}

// The welcome card alone over a blue page, where its light fill and any blur
// around its edges stand out.
QByteArray welcomePage()
{
    return "import QtQuick\nimport \"" + QmlHarness::viewUrl(QStringLiteral("Chat")).toString().toUtf8()
           + "\"\nRectangle {\n  color: '#3C5A78'\n  property var chat\n"
             "  ChatWelcomeView { x: 40; y: 40; width: 820; chat: parent.chat }\n}\n";
}

// The largest lightness step between two neighbouring pixels of a row in `area`.
int sharpestStep(const QImage& image, const QRect& area)
{
    int sharpest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x)
            sharpest = std::max(sharpest, std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))));
    return sharpest;
}

// Loads the welcome card entered, then shows it again for a new chat, as the
// transcript does: hidden, the flag down, shown.
QQuickItem* loadWelcomeForANewChat(QmlHarness& qml, ChatViewFixture& f)
{
    f.model->setDidAnimateWelcome(true);
    if (!qml.loadText(welcomePage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(900, 560)))
        return nullptr;
    QQuickItem* frame = qml.findItem(QStringLiteral("chatWelcomeFrame"));
    if (!frame)
        return nullptr;
    frame->parentItem()->setVisible(false);
    f.model->setDidAnimateWelcome(false);
    frame->parentItem()->setVisible(true);
    return frame;
}

// The sharpest kink along a line of pixels inside a card's plain fill, from
// `from` in `step`s of one pixel: how far one pixel stands out from the
// mean of its two neighbours. A fill, sharp or blurred, has none; a seam
// between two pieces of a card drawn translucent has one.
int sharpestKink(const QImage& image, QPoint from, QPoint step, int count)
{
    int sharpest = 0;
    for (int i = 1; i + 1 < count; ++i) {
        const QPoint at = from + step * i;
        const int here = qGray(image.pixel(at));
        const int around = qGray(image.pixel(at - step)) + qGray(image.pixel(at + step));
        sharpest = std::max(sharpest, std::abs(2 * here - around));
    }
    return sharpest;
}

bool welcomeBlurIsReady(const QmlHarness& qml)
{
    QQuickItem* blur = qml.findItem(QStringLiteral("chatWelcomeBlur"));
    return blur && blur->property("ready").toBool();
}

QList<QQuickItem*> welcomeRows(QQuickItem* item)
{
    QList<QQuickItem*> rows;
    for (QQuickItem* child : item->childItems()) {
        if (child->inherits("QQuickAbstractButton") && child->property("prompt").isValid()
            && !child->property("prompt").isNull())
            rows.append(child);
        rows += welcomeRows(child);
    }
    return rows;
}

void typeInto(QWindow* window, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

QString shot(const QString& name, bool dark) { return QStringLiteral("chat/tab_") + name + (dark ? "_dark" : "_light"); }

QString accessibleName(QObject* object)
{
    QAccessibleInterface* node = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
}

// The dialogs and labels of the accessibility tree under `node` that are not
// shown, as "role name" lines.
void collectHidden(QAccessibleInterface* node, QStringList& hidden)
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child)
            continue;
        const QAccessible::Role role = child->role();
        const bool dialogOrLabel = role == QAccessible::Dialog || role == QAccessible::StaticText || role == QAccessible::Heading;
        if (dialogOrLabel && child->state().invisible)
            hidden.append(QStringLiteral("%1 %2").arg(int(child->role())).arg(child->text(QAccessible::Name)));
        collectHidden(child, hidden);
    }
}

// Whether the focus ring of the control that has the focus shows.
bool focusRingShows(QQuickItem* control)
{
    for (QQuickItem* child : control->childItems()) {
        if (child->objectName() == QLatin1String("focusRing"))
            return child->isVisible();
    }
    return false;
}

// Holds back a window's frames while it lives or until released: a frame
// asked for meanwhile is drawn at the release.
class FrameHold : public QObject {
public:
    explicit FrameHold(QWindow* window) : m_window(window) { window->installEventFilter(this); }
    ~FrameHold() override { release(); }
    void release()
    {
        if (!m_window)
            return;
        m_window->removeEventFilter(this);
        if (m_asked)
            QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest));
        m_window = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::UpdateRequest)
            return false;
        m_asked = true;
        return true;
    }

private:
    QWindow* m_window;
    bool m_asked = false;
};

} // namespace

class ChatTabViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ThemeSingleton::instance().setDark(false); }

    void unlockScreenStates_data()
    {
        QTest::addColumn<int>("batches");
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("button");
        for (const bool dark : {false, true}) {
            QTest::addRow("recording %s", dark ? "dark" : "light") << 10 << true << dark << "Keep recording to unlock";
            QTest::addRow("needs runtime %s", dark ? "dark" : "light") << 40 << false << dark << "Configure a runtime to continue";
            QTest::addRow("ready %s", dark ? "dark" : "light") << 40 << true << dark << "Unlock Beta";
        }
    }
    void unlockScreenStates()
    {
        QFETCH(int, batches);
        QFETCH(bool, runtime);
        QFETCH(bool, dark);
        QFETCH(QString, button);
        ThemeSingleton::instance().setDark(dark);
        ChatViewFixture f;
        f.batches = batches;
        f.runtimes = {runtime, false, false};
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(900, 700));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        // Before its count comes back the page shows no batches, which reads
        // like the recording state: wait for the count first.
        QTRY_COMPARE(f.model->completedBatchCount(), batches);
        QQuickItem* unlock = qml.findItem(QStringLiteral("unlockButton"));
        QVERIFY(unlock);
        QTRY_COMPARE(unlock->property("text").toString(), button);
        QTRY_COMPARE(unlock->isEnabled(), batches >= 40 && runtime);
        if (batches < 40)
            QVERIFY(qml.findItem(QStringLiteral("unlockDetail"))->property("text").toString().endsWith(QStringLiteral("2h 30m / 10h")));
        const QString name = batches < 40 ? QStringLiteral("unlock_recording") : runtime ? QStringLiteral("unlock_ready") : QStringLiteral("unlock_runtime");
        QTest::qWait(300);
        qml.saveScreenshot(shot(name, dark));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // In the window's default size the chat area is lower than the welcome
    // card and its room below: the transcript opens at its top, the card's
    // top edge in view.
    void theWelcomeCardOpensAtItsTop()
    {
        ChatViewFixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(1100, 620));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        QTRY_VERIFY(f.model->isUnlocked());
        QTest::qWait(600); // the welcome card's entrance
        QQuickItem* transcript = qml.findItem(QStringLiteral("chatTranscript"));
        QQuickItem* card = qml.findItem(QStringLiteral("chatWelcomeCard"));
        QVERIFY(transcript && card);
        const QRectF view = transcript->mapRectToScene(QRectF(0, 0, transcript->width(), transcript->height()));
        const QRectF drawn = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QVERIFY2(drawn.top() >= view.top(), qPrintable(QStringLiteral("%1 above %2").arg(drawn.top()).arg(view.top())));
        QVERIFY(!f.model->showJumpToLatest());
        qml.saveScreenshot(QStringLiteral("chat/tab_welcome_default_window"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The entrance: the card starts invisible, at 98.5 % and as a picture of
    // itself blurred by 6 (its edges fading past the card); it fades in,
    // grows and sharpens over 0.42 s, the rows following one after another.
    // In every frame drawn the card shows once: while its blurred picture
    // shows the sharp card is not drawn, and the picture's blur shrinks with
    // the card's fade (a blurred copy fading out over the sharp card would be
    // two pictures at once). Then the blur is gone and the title is sharp.
    // Screenshots of the way (build/tests/screenshots/chat/welcome_entrance_*.png).
    void welcomeCardEntersFromABlur()
    {
        ChatViewFixture f;
        QmlHarness qml;
        QQuickItem* frame = loadWelcomeForANewChat(qml, f);
        QVERIFY2(frame, qPrintable(qml.warnings().join('\n')));
        QVERIFY(f.model->didAnimateWelcome());
        QVERIFY(frame->scale() < 1);
        QQuickItem* blur = qml.findItem(QStringLiteral("chatWelcomeBlur"));
        QVERIFY(blur);
        QCOMPARE(blur->property("deviation").toReal(), 6.0);
        QCOMPARE(blur->property("margin").toReal(), 18.0);
        QQuickItem* sharp = qml.findItem(QStringLiteral("chatWelcomeCard"))->parentItem();
        const QList<QQuickItem*> rows = welcomeRows(frame);
        QCOMPARE(rows.size(), 4);

        // What each frame drawn shows.
        struct Drawn {
            qreal opacity, scale, sharpOpacity, deviation;
            bool blurShows;
        };
        QList<Drawn> drawn;
        const auto record = connect(qml.window(), &QQuickWindow::afterRendering, this, [&] {
            QQuickItem* picture = qml.findItem(QStringLiteral("chatWelcomeBlur"));
            const bool shows = picture && picture->isVisible() && picture->property("ready").toBool();
            drawn.append({frame->opacity(), frame->scale(), sharp->opacity(), shows ? picture->property("deviation").toReal() : 0, shows});
        });
        QElapsedTimer clock;
        clock.start();
        int shot = 0;
        while (clock.elapsed() < 600) {
            // Card and rows move on one curve; a row never leads the one before it.
            QVERIFY(qAbs(frame->scale() - (0.985 + 0.015 * frame->opacity())) < 0.002);
            for (qsizetype i = 1; i < rows.size(); ++i)
                QVERIFY(rows.at(i)->opacity() <= rows.at(i - 1)->opacity());
            if (shot < 3 && frame->opacity() > 0)
                qml.saveScreenshot(QStringLiteral("chat/welcome_entrance_%1").arg(shot++));
            QTest::qWait(10);
        }
        disconnect(record);
        QVERIFY(drawn.size() >= 3);
        qreal lastDeviation = 6;
        bool sawBlur = false;
        for (const Drawn& d : std::as_const(drawn)) {
            if (d.opacity == 0)
                continue; // not shown yet
            const QString what = QStringLiteral("opacity %1, sharp card %2, blur %3 (%4)")
                                     .arg(d.opacity).arg(d.sharpOpacity).arg(d.deviation).arg(d.blurShows);
            // One card: the blurred picture or the sharp card, never both.
            QVERIFY2(d.blurShows != (d.sharpOpacity > 0), qPrintable(what));
            if (!d.blurShows)
                continue;
            sawBlur = true;
            // A blur of 6 going to 0 on the card's curve, never growing again.
            QVERIFY2(qAbs(d.deviation - 6 * (1 - d.opacity)) < 0.05, qPrintable(what));
            QVERIFY2(d.deviation <= lastDeviation, qPrintable(what));
            lastDeviation = d.deviation;
        }
        QVERIFY(sawBlur);

        // Once entered, no blur is kept, and the title is sharp.
        QTRY_VERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        QTRY_COMPARE(frame->opacity(), 1.0);
        QCOMPARE(frame->scale(), 1.0);
        QCOMPARE(sharp->opacity(), 1.0);
        QTRY_VERIFY(rows.last()->opacity() == 1.0 && rows.last()->property("rise").toReal() == 0);
        const QRect title = frame->mapRectToScene(QRectF(78, 24, 300, 32)).toAlignedRect();
        QVERIFY(sharpestStep(qml.grab(), title) > 80);
        qml.saveScreenshot(QStringLiteral("chat/welcome_entrance_end"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Halfway, the card is its picture under a smaller blur: its title's
    // sharpest step lies well below the sharp title's (a sharp card showing
    // through would keep most of it).
    void halfwayTheCardIsBlurredLess()
    {
        ChatViewFixture f;
        QmlHarness qml;
        QQuickItem* frame = loadWelcomeForANewChat(qml, f);
        QVERIFY2(frame, qPrintable(qml.warnings().join('\n')));
        QQuickItem* welcome = frame->parentItem();
        QObject* entrance = welcome->findChild<QObject*>(QStringLiteral("welcomeEntrance"));
        QVERIFY(entrance);
        QTRY_VERIFY(entrance->property("running").toBool());
        entrance->setProperty("paused", true);
        const QRect title = frame->mapRectToScene(QRectF(78, 24, 300, 32)).toAlignedRect();
        QList<int> steps;
        for (const qreal radius : {2.0, 1.0}) {
            frame->setOpacity(1);
            frame->setScale(1);
            welcome->setProperty("blurRadius", radius);
            QQuickItem* blur = qml.findItem(QStringLiteral("chatWelcomeBlur"));
            QVERIFY(blur);
            QCOMPARE(blur->property("deviation").toReal(), radius);
            // The picture on its way may be of the radius before; the next is not.
            QSignalSpy taken(blur, SIGNAL(pictureTaken()));
            QTRY_VERIFY(taken.count() >= 2);
            steps.append(sharpestStep(qml.grab(), title));
            qml.saveScreenshot(QStringLiteral("chat/welcome_halfway_%1").arg(radius));
        }
        entrance->setProperty("paused", false);
        QTRY_VERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        QTRY_COMPARE(frame->opacity(), 1.0);
        const int sharpStep = sharpestStep(qml.grab(), title);
        qInfo("sharpest step of the title: blurred by 2 %d, by 1 %d, sharp %d", steps.at(0), steps.at(1), sharpStep);
        QVERIFY2(steps.at(0) < sharpStep / 2 && steps.at(0) < steps.at(1) && steps.at(1) < sharpStep,
                 qPrintable(QStringLiteral("blur 2: %1, blur 1: %2, sharp: %3").arg(steps.at(0)).arg(steps.at(1)).arg(sharpStep)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A window that draws no frame for a while, its thread turning meanwhile
    // (a loaded machine): the card's first picture comes late; the card waits
    // for it and still enters from its blur.
    void aSlowFirstPictureStillEntersFromABlur()
    {
        ChatViewFixture f;
        QmlHarness qml;
        QQuickItem* frame = loadWelcomeForANewChat(qml, f);
        QVERIFY2(frame, qPrintable(qml.warnings().join('\n')));
        QQuickItem* sharp = qml.findItem(QStringLiteral("chatWelcomeCard"))->parentItem();
        bool seen = false;
        bool blurred = false;
        QString what;
        connect(frame, &QQuickItem::opacityChanged, this, [&] {
            if (seen || frame->opacity() == 0)
                return;
            seen = true;
            QQuickItem* blur = qml.findItem(QStringLiteral("chatWelcomeBlur"));
            blurred = blur && blur->property("ready").toBool() && blur->property("deviation").toReal() > 5.5
                      && sharp->opacity() == 0;
            what = blur ? QStringLiteral("blur %1, ready %2, sharp card %3")
                              .arg(blur->property("deviation").toReal())
                              .arg(blur->property("ready").toBool())
                              .arg(sharp->opacity())
                        : QStringLiteral("no blur");
        });
        FrameHold hold(qml.window());
        QTest::qWait(400);
        hold.release();
        QTRY_VERIFY(seen);
        QVERIFY2(blurred, qPrintable(what));
        QTRY_COMPARE(frame->opacity(), 1.0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The welcome card casts its shadow (summaryCardShadow, radius 20,
    // 10 down) and so does the composer card (radius 14, 6 down): darker
    // just below each card than the page, fading out below, weaker above.
    void theWelcomeAndComposerCardsCastTheirShadows()
    {
        ChatViewFixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(1000, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        QTRY_VERIFY(f.model->isUnlocked());
        QQuickItem* welcome = qml.findItem(QStringLiteral("chatWelcomeCard"));
        QQuickItem* composer = qml.findItem(QStringLiteral("composerCard"));
        QVERIFY(welcome && composer);
        QTRY_VERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        QTest::qWait(300);
        const QImage image = qml.grab();
        qml.saveScreenshot(QStringLiteral("chat/tab_shadows_light"));
        // The mean lightness of a row of pixels along the middle third of a
        // card, `dy` below its bottom edge (above its top when negative).
        const auto lightness = [&](QQuickItem* card, int dy) {
            const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            const int y = qRound(dy > 0 ? box.bottom() + dy : box.top() + dy);
            qreal sum = 0;
            int count = 0;
            for (int x = qRound(box.left() + box.width() / 3); x < qRound(box.right() - box.width() / 3); x += 3, ++count)
                sum += qGray(image.pixel(x, y));
            return sum / count;
        };
        // The page beside the composer, away from its shadow.
        const QRectF composerBox = composer->mapRectToScene(QRectF(0, 0, composer->width(), composer->height()));
        const int page = qGray(image.pixel(3, qRound(composerBox.center().y())));
        const qreal welcomeBelow = page - lightness(welcome, 3), welcomeAbove = page - lightness(welcome, -3),
                    welcomeFar = page - lightness(welcome, 30);
        const qreal composerBelow = page - lightness(composer, 3), composerAbove = page - lightness(composer, -3);
        const QString figures = QStringLiteral("welcome %1 below, %2 above, %3 far below; composer %4 below, %5 above")
                                    .arg(welcomeBelow).arg(welcomeAbove).arg(welcomeFar).arg(composerBelow).arg(composerAbove);
        QVERIFY2(welcomeBelow >= 4 && welcomeAbove < welcomeBelow / 2 && welcomeFar < welcomeBelow / 2, qPrintable(figures));
        QVERIFY2(composerBelow >= 4 && composerAbove < composerBelow / 2, qPrintable(figures));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // While locked, nothing of the chat behind the unlock screen takes the
    // keyboard, even asked to: a click where the composer would be, keys
    // and Return reach no field and send nothing. Once the tab unlocks the
    // question field has the keyboard, and Return sends.
    void aLockedTabTakesNoKeyboard()
    {
        ChatViewFixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        f.batches = 0;
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(900, 700));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        QTRY_VERIFY(f.model->showsUnlockScreen() && f.model->runtimes().gemini);
        QQuickItem* composer = qml.findItem(QStringLiteral("chatComposer"));
        QVERIFY(composer);
        QTest::qWait(300); // the unlock screen's fade
        QVERIFY(!composer->hasActiveFocus());
        composer->forceActiveFocus();
        QVERIFY(!composer->hasActiveFocus());
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, composer->mapToScene(QPointF(40, 20)).toPoint());
        typeInto(qml.window(), "What did I do today");
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QCOMPARE(f.model->inputText(), QString());
        QVERIFY(f.chat->messages().isEmpty());
        QVERIFY(!composer->hasActiveFocus());

        f.batches = 40;
        f.model->refreshAccess();
        QTRY_VERIFY(f.model->isUnlocked());
        QTRY_VERIFY(composer->hasActiveFocus());
        typeInto(qml.window(), "Hi");
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QTRY_COMPARE(f.chat->messages().size(), 1);
        QCOMPARE(f.chat->messages().first().content, QStringLiteral("Hi"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // While the card fades in it shows translucent and a little small: its
    // top corners show their plain fill past their rounding, without a line
    // where the card's pieces meet.
    void aTranslucentWelcomeCardHasNoSeams()
    {
        ChatViewFixture f;
        QmlHarness qml;
        QQuickItem* frame = loadWelcomeForANewChat(qml, f);
        QVERIFY2(frame, qPrintable(qml.warnings().join('\n')));
        QTRY_VERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        QTRY_COMPARE(frame->opacity(), 1.0);
        // As it is on its way in.
        frame->setOpacity(0.6);
        frame->setScale(0.985);
        const QImage picture = qml.grab();
        QQuickItem* card = qml.findItem(QStringLiteral("chatWelcomeCard"));
        QVERIFY(card);
        const QPoint left = card->mapToScene(QPointF(0, 0)).toPoint();
        const QPoint right = card->mapToScene(QPointF(card->width(), 0)).toPoint();
        const int seam = std::max({sharpestKink(picture, left + QPoint(12, 10), {1, 0}, 40),
                                   sharpestKink(picture, left + QPoint(10, 12), {0, 1}, 30),
                                   sharpestKink(picture, right + QPoint(-12, 10), {-1, 0}, 40),
                                   sharpestKink(picture, right + QPoint(-10, 12), {0, 1}, 30)});
        qml.saveScreenshot(QStringLiteral("chat/welcome_translucent"));
        QVERIFY2(seam <= 2, qPrintable(QStringLiteral("a line %1 levels apart at a corner").arg(seam)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // With reduce motion the card never grows or blurs, and card and rows
    // are in their final look at once, all together.
    void reduceMotionEntersAtOnceWithoutBlur()
    {
        MotionSingleton::instance().setReduceMotion(true);
        auto restore = qScopeGuard([] { MotionSingleton::instance().setReduceMotion(false); });
        ChatViewFixture f;
        QmlHarness qml;
        QQuickItem* frame = loadWelcomeForANewChat(qml, f);
        QVERIFY2(frame, qPrintable(qml.warnings().join('\n')));
        QVERIFY(f.model->didAnimateWelcome());
        const QList<QQuickItem*> rows = welcomeRows(frame);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(frame->scale(), 1.0);
        QCOMPARE(rows.last()->property("rise").toReal(), 8.0); // the rows still start low
        QVERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        QTRY_VERIFY_WITH_TIMEOUT(frame->opacity() == 1.0 && rows.last()->opacity() == 1.0
                                     && rows.last()->property("rise").toReal() == 0, 200);
        QCOMPARE(frame->scale(), 1.0);
        QVERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A card shown while the flag is up, and one whose window hides during
    // the entrance, take their final look at once, without a blur.
    void welcomeCardTakesItsFinalLookAtOnce_data()
    {
        QTest::addColumn<bool>("alreadyEntered");
        QTest::newRow("flag already up") << true;
        QTest::newRow("window hidden mid-way") << false;
    }
    void welcomeCardTakesItsFinalLookAtOnce()
    {
        QFETCH(bool, alreadyEntered);
        ChatViewFixture f;
        QmlHarness qml;
        QQuickItem* frame = nullptr;
        if (alreadyEntered) {
            f.model->setDidAnimateWelcome(true);
            QVERIFY(qml.loadText(welcomePage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(900, 560)));
            frame = qml.findItem(QStringLiteral("chatWelcomeFrame"));
            QVERIFY(frame);
        } else {
            frame = loadWelcomeForANewChat(qml, f);
            QVERIFY(frame);
            QVERIFY(frame->opacity() < 1);
            qml.window()->hide();
        }
        QCOMPARE(frame->opacity(), 1.0);
        QCOMPARE(frame->scale(), 1.0);
        for (QQuickItem* row : welcomeRows(frame))
            QVERIFY(row->opacity() == 1.0 && row->property("rise").toReal() == 0);
        QVERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        // Nothing plays when it shows again.
        qml.window()->show();
        QTRY_VERIFY(qml.window()->isExposed());
        QCOMPARE(frame->opacity(), 1.0);
        QVERIFY(!qml.findItem(QStringLiteral("chatWelcomeBlur")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void welcomeAnswerAndPanels_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void welcomeAnswerAndPanels()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        ChatViewFixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(1100, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        QTRY_VERIFY(f.model->isUnlocked());
        QTRY_VERIFY(f.model->canSubmit() || f.model->runtimes().gemini);
        QTest::qWait(600); // the welcome card's entrance
        qml.saveScreenshot(shot(QStringLiteral("welcome"), dark));

        // A question answered with a chart and follow-up chips.
        f.ask(QStringLiteral("What did I do this morning?"), kChartAnswer);
        QTRY_COMPARE(f.model->suggestions().size(), 3);
        QTest::qWait(400);
        qml.saveScreenshot(shot(QStringLiteral("answer"), dark));

        // A second question at work: tool runs in the work-status card.
        f.model->setInputText(QStringLiteral("And the afternoon?"));
        f.model->submitCurrentInputIfAllowed();
        const auto stream = f.llm.stream(f.streams++);
        QVERIFY(stream);
        stream->push(ChatStreamEvent::thinking(QStringLiteral("Looking at the afternoon's cards.")));
        stream->push(ChatStreamEvent::toolStart(QStringLiteral("sqlite3 chunks.sqlite 'SELECT title FROM timeline_cards'")));
        stream->push(ChatStreamEvent::toolEnd(QStringLiteral("Standup\nDesign review"), 0));
        // A command of more than three lines shows three, ending in "…".
        stream->push(ChatStreamEvent::toolStart(
            QStringLiteral("sqlite3 chunks.sqlite <<'SQL'\nSELECT app,\n  COUNT(*)\nFROM observations\nGROUP BY app;\nSQL")));
        QTRY_VERIFY(f.model->hasWorkStatus() && f.model->workStatus().value("tools").toList().size() == 2);
        f.model->setShowWorkDetails(true);
        QTest::qWait(400);
        qml.saveScreenshot(shot(QStringLiteral("working"), dark));
        {
            QList<QQuickItem*> commands;
            const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
                if (item->objectName() == QLatin1String("workStatusCommand"))
                    commands.append(item);
                for (QQuickItem* child : item->childItems())
                    collect(child);
            };
            collect(qml.window()->contentItem());
            QCOMPARE(commands.size(), 2);
            QCOMPARE(commands.at(0)->property("text").toString(),
                     QStringLiteral("sqlite3 chunks.sqlite 'SELECT title FROM timeline_cards'"));
            QCOMPARE(commands.at(1)->property("text").toString(),
                     QStringLiteral("sqlite3 chunks.sqlite <<'SQL'\nSELECT app,\n  COUNT(*)…"));
            QCOMPARE(commands.at(1)->property("lineCount").toInt(), 3);
            QVERIFY(commands.at(1)->height() >= commands.at(1)->property("contentHeight").toReal());
        }
        QSignalSpy finished(f.chat.get(), &ChatService::turnFinished);
        stream->finish();
        QVERIFY(finished.wait(5000));

        // The three panels.
        DashboardChatMemoryStore(f.storage.settings).save(QStringLiteral("Prefers short answers.\nWorks on the parser."));
        f.model->toggleHistoryPanel();
        f.model->toggleMemoryPanel();
        f.model->toggleDebugPanel();
        QTRY_VERIFY(!f.model->historyGroups().isEmpty());
        QTest::qWait(300);
        qml.window()->resize(1700, 760);
        root->setSize(QSizeF(1700, 760));
        qml.saveScreenshot(shot(QStringLiteral("panels"), dark));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void returnSendsAndShiftReturnBreaksTheLine()
    {
        ChatViewFixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(900, 700));
        QVERIFY(root);
        QTRY_VERIFY(f.model->isUnlocked() && f.model->runtimes().gemini);
        QQuickItem* composer = qml.findItem(QStringLiteral("chatComposer"));
        QVERIFY(composer);
        composer->forceActiveFocus();
        QTRY_VERIFY(f.model->isInputFocused());
        typeInto(qml.window(), "Line one");
        QTest::keyClick(qml.window(), Qt::Key_Return, Qt::ShiftModifier);
        typeInto(qml.window(), "two");
        QCOMPARE(f.model->inputText(), QStringLiteral("Line one\ntwo"));
        // Return while an input method composes a word does not send.
        QInputMethodEvent composing(QStringLiteral("thr"), {});
        QCoreApplication::sendEvent(composer, &composing);
        QVERIFY(composer->property("inputMethodComposing").toBool());
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(f.chat->messages().isEmpty());
        QInputMethodEvent done;
        QCoreApplication::sendEvent(composer, &done);
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QTRY_COMPARE(f.chat->messages().size(), 1);
        QCOMPARE(f.chat->messages().first().content, QStringLiteral("Line one\ntwo"));
        QCOMPARE(f.model->inputText(), QString());
        QTRY_COMPARE(composer->property("text").toString(), QString());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // From the composer Tab walks the provider pills that can be chosen, then
    // (round the page) the header, the answer's footer and the follow-up
    // chips, each with its ring; a hidden form, confirmation or label is not
    // in the accessibility tree.
    void tabWalksEveryControlWithItsRing_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tabWalksEveryControlWithItsRing()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        ChatViewFixture f;
        f.runtimes = {true, true, false};
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(1000, 760));
        QVERIFY2(root, qPrintable(qml.warnings().join('\n')));
        QTRY_VERIFY(f.model->isUnlocked() && f.model->runtimes().codex);
        f.ask(QStringLiteral("What did I do this morning?"), kChartAnswer);
        QTRY_COMPARE(f.model->suggestions().size(), 3);
        QTest::qWait(400);

        QStringList hidden;
        collectHidden(QAccessible::queryAccessibleInterface(qml.window()), hidden);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u'\n')));

        QQuickItem* composer = qml.findItem(QStringLiteral("chatComposer"));
        composer->forceActiveFocus(Qt::TabFocusReason);
        const QStringList expected{QStringLiteral("Gemini"), QStringLiteral("Codex"), QStringLiteral("New chat"),
                                   QStringLiteral("Toggle chat history"), QStringLiteral("Toggle debug panel"),
                                   QStringLiteral("Toggle memory panel"), QStringLiteral("Copy answer"), QStringLiteral("Thumbs up"),
                                   QStringLiteral("Thumbs down"), QStringLiteral("What did I do after lunch?"),
                                   QStringLiteral("Compare with yesterday"), QStringLiteral("Which apps distracted me most this week?"),
                                   QStringLiteral("Ask about your Ombrix data...")};
        QStringList walked;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(qml.window(), Qt::Key_Tab);
            QQuickItem* item = qml.window()->activeFocusItem();
            walked.append(accessibleName(item));
            if (item != composer)
                QVERIFY2(focusRingShows(item), qPrintable(walked.last()));
            if (walked.last() == QLatin1String("Codex"))
                qml.saveScreenshot(shot(QStringLiteral("focus_provider"), dark));
            if (walked.last() == QLatin1String("Thumbs down"))
                qml.saveScreenshot(shot(QStringLiteral("focus_thumb"), dark));
            if (walked.last() == QLatin1String("Compare with yesterday"))
                qml.saveScreenshot(shot(QStringLiteral("focus_chip"), dark));
        }
        QCOMPARE(walked, expected);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void aWheelScrollsTheTranscriptAndStopsFollowing()
    {
        ChatViewFixture f;
        f.storage.settings.setBool(QStringLiteral("hasChatBetaAccepted"), true);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(chatPage(), {{QStringLiteral("chat"), QVariant::fromValue<QObject*>(f.model.get())}}, QSize(900, 600));
        QVERIFY(root);
        QTRY_VERIFY(f.model->isUnlocked() && f.model->runtimes().gemini);
        for (int i = 0; i < 3; ++i)
            f.ask(QStringLiteral("Question %1").arg(i), QString(QStringLiteral("A long answer line.\n\n")).repeated(30));
        QQuickItem* transcript = qml.findItem(QStringLiteral("chatTranscript"));
        QVERIFY(transcript);
        QTRY_VERIFY(transcript->property("contentHeight").toDouble() > transcript->height() + 200);
        QTest::qWait(500); // the last anchoring's scroll
        const qreal before = transcript->property("contentY").toDouble();
        QVERIFY(before > 100);
        const QPointF centre = transcript->mapToScene(QPointF(transcript->width() / 2, transcript->height() / 2));
        QWheelEvent wheel(centre, qml.window()->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(qml.window(), &wheel);
        QTRY_VERIFY(transcript->property("contentY").toDouble() < before - 20);
        QCOMPARE(f.model->scrollModel().mode(), ChatScrollModel::Mode::freeScrolling);
        QTRY_VERIFY(f.model->showJumpToLatest());
        qml.saveScreenshot(QStringLiteral("chat/tab_scrolled_up_light"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(ChatTabViewsTest)
#include "tst_chat_tab_views.moc"
