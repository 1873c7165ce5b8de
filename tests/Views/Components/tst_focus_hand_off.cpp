// The keyboard focus handed to a form that opens for a while and back to the
// control that opened it: into the form's first control a person can see,
// back to the opener once the form has gone and the page behind it is enabled
// again (or to a fallback when the opener is gone), with the focus ring when
// the person's last input was a key and without it after a click. A control
// that goes as it acts passes the focus on to where the next key acts, when
// it had the focus.

#include "Views/Components/FocusHandOff.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// A page whose buttons are disabled while the form is open (as a page behind
// a form is), and the form, made only while open, over a transparent button.
const QByteArray kPage = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 300; height: 300
    property bool open: false
    Row {
        enabled: !root.open
        Button { objectName: "opener"; text: "Open" }
        Button { objectName: "other"; text: "Other" }
    }
    FocusHandOff { id: handOff; objectName: "handOff"; active: root.open }
    Loader {
        y: 100
        active: handOff.active
        sourceComponent: Column {
            id: form
            Component.onCompleted: handOff.enter(form)
            Button { objectName: "unseen"; text: "Unseen"; opacity: 0 }
            Button { objectName: "first"; text: "First" }
            Button { objectName: "second"; text: "Second" }
        }
    }
    Column {
        objectName: "inspector"
        y: 200
        Button { objectName: "edit"; text: "Edit"; opacity: 0 }
        Button { objectName: "change"; text: "Change" }
    }
}
)";

// A page of "tabs" whose buttons are made anew when one is chosen (as the
// sidebar's are), pages that show one at a time (the "late" one's control
// shows a moment after the page, as a page fading in or loading does), and a
// button that hides itself, beside the title that takes its place.
const QByteArray kPages = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 300
    property string page: "first"
    property bool showsToday: true
    property bool lateShown: false
    FocusHandOff { id: handOff; objectName: "handOff" }
    Column {
        Repeater {
            model: [{ key: "first", chosen: root.page === "first" }, { key: "late", chosen: root.page === "late" }]
            delegate: Button {
                required property var modelData
                objectName: "tab_" + modelData.key
                text: modelData.key
                onClicked: {
                    handOff.passFocus(pages)
                    root.page = modelData.key
                }
            }
        }
    }
    Item {
        id: pages
        objectName: "pages"
        x: 100
        width: 300; height: 150
        Column {
            visible: root.page === "first"
            Button { objectName: "firstControl"; text: "First control" }
        }
        Column {
            visible: root.page === "late"
            Button { objectName: "lateControl"; text: "Late control"; visible: root.lateShown }
        }
    }
    Row {
        y: 200
        Button {
            objectName: "today"
            text: "Today"
            visible: root.showsToday
            onClicked: {
                handOff.passFocus(title, calendar)
                root.showsToday = false
            }
        }
        Button { id: calendar; objectName: "calendar"; text: "Calendar" }
        Button { id: title; objectName: "title"; text: "Title"; visible: !root.showsToday }
    }
}
)";

// A page with a sheet over it, made only while open: its first button is
// not seen, its last is given as the one that takes the keyboard when
// `useInitial`, and the page's own buttons stay enabled behind it.
const QByteArray kSheet = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 300
    property bool open: false
    property bool useInitial: false
    Row {
        Button { objectName: "opener"; text: "Open" }
        Button { objectName: "behind"; text: "Behind" }
    }
    FocusHandOff {
        active: root.open
        scope: sheet.item
        initial: root.useInitial && sheet.item ? sheet.item.primary : null
        modal: true
    }
    Loader {
        id: sheet
        y: 100
        active: root.open
        sourceComponent: Row {
            readonly property Item primary: last
            Button { objectName: "unseen"; text: "Unseen"; opacity: 0 }
            Button { objectName: "sheetFirst"; text: "First" }
            Button { objectName: "sheetMiddle"; text: "Middle" }
            Button { id: last; objectName: "sheetLast"; text: "Last" }
        }
    }
}
)";

// A sheet whose controls do not count as shown yet (still fully
// transparent, as a card fading in from nothing is): the hand-off holds the
// keyboard in it and watches for a control to show.
const QByteArray kFadingSheet = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 300
    property bool open: false
    Button { objectName: "opener"; text: "Open" }
    FocusHandOff {
        active: root.open
        scope: sheet.item
        modal: true
    }
    Loader {
        id: sheet
        y: 100
        active: root.open
        sourceComponent: Column {
            objectName: "fadingSheet"
            opacity: 0
            TextField { objectName: "nameField"; width: 200 }
            Button { text: "Done" }
        }
    }
}
)";

// A notice whose two buttons make it go: where the keyboard goes when it
// goes while one of them has it, after its action (what the action opened,
// or the page when it opened nothing to take it) and after its close
// button (the page); and a card that floats over the page's first control.
const QByteArray kNotice = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 300
    property bool shown: true
    property bool actionOpens: true
    property bool cardOverPage: false
    FocusHandOff { id: handOff }
    Column {
        id: page
        Button { id: pageFirst; objectName: "pageFirst"; text: "First" }
        Button { objectName: "pageSecond"; text: "Second" }
    }
    Button { id: opened; objectName: "opened"; x: 200; text: "Opened" }
    Row {
        y: 200
        visible: root.shown
        onVisibleChanged: if (!visible) {
            handOff.passFocusFrom(action, root.actionOpens ? opened : null, page)
            handOff.passFocusFrom(close, page)
        }
        Button { id: action; objectName: "action"; text: "Act"; onClicked: root.shown = false }
        Button { id: close; objectName: "close"; text: "Close"; onClicked: root.shown = false }
    }
    Rectangle {
        visible: root.cardOverPage
        KeyboardNavigation.floating: true
        width: pageFirst.width + 10; height: pageFirst.height + 5; z: 5
    }
}
)";

// A question over the page in a popup, as the questions before a delete
// are: "Cancel", then the button that confirms; it takes the keyboard on
// Cancel.
const QByteArray kQuestion = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 300
    property alias question: question
    Button { objectName: "opener"; text: "Open" }
    Dialog {
        id: question
        objectName: "question"
        title: "Delete?"
        modal: true
        closePolicy: Popup.CloseOnEscape
        y: 100
        footer: Row {
            id: buttons
            Button { id: cancel; objectName: "cancel"; text: "Cancel" }
            Button { objectName: "confirm"; text: "Delete" }
            FocusHandOff {
                visible: false
                active: question.opened
                scope: buttons
                initial: cancel
                modal: true
            }
        }
    }
}
)";

// A sheet over the page that goes as it saves, and a step that goes for
// the next, whose button shows a moment later (as a step fading in): each
// tells a notice as it goes, once the keyboard has come to rest, and the
// page notes where the keyboard was as the notice came to show.
const QByteArray kToldAsItGoes = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 300
    property bool open: false
    property bool nextShown: false
    property string focusedWhenTold: "not told"
    function closeAndTell() {
        root.open = false
        notice.tellOnceFocusSettles("Saved")
    }
    function goOnAndTell() {
        stepFocus.passFocusOnceShown(next)
        save.visible = false
        notice.tellOnceFocusSettles("Saved")
        reveal.start()
    }
    function tellNowhere() { notice.tellOnceFocusSettles("Saved") }
    Button { objectName: "opener"; text: "Open"; enabled: !root.open }
    FocusHandOff { id: handOff; active: root.open }
    FocusHandOff { id: stepFocus }
    Loader {
        y: 50
        active: root.open
        sourceComponent: Button { objectName: "sheetSave"; text: "Save" }
    }
    Button { id: save; objectName: "save"; y: 100; text: "Save" }
    Button { id: next; objectName: "next"; y: 150; text: "Next"; visible: root.nextShown }
    Timer { id: reveal; interval: 300; onTriggered: root.nextShown = true }
    ScreenReaderNotice {
        id: notice
        onVisibleChanged: if (visible) {
            const item = root.Window.activeFocusItem
            root.focusedWhenTold = item && item.objectName !== "" ? item.objectName : "no control"
        }
    }
}
)";

QQuickItem* focused(QmlHarness& qml) { return qml.window()->activeFocusItem(); }

bool ringShows(QQuickItem* item) { return item && item->property("visualFocus").toBool(); }

// The person's last input: a key that acts on nothing here, or a click on an
// empty corner of the page.
void pressAKey(QmlHarness& qml) { QTest::keyClick(qml.window(), Qt::Key_F13); }
void clickAside(QmlHarness& qml)
{
    QTest::mouseClick(qml.window(), Qt::LeftButton, {}, QPoint(qml.window()->width() - 3, qml.window()->height() - 3));
}
void input(QmlHarness& qml, bool key)
{
    if (key)
        pressAKey(qml);
    else
        clickAside(qml);
}

} // namespace

class FocusHandOffTest : public QObject {
    Q_OBJECT

private slots:
    // The ring of each hand-over follows the input that led to it: the
    // form's first control has it when a key opened the form, the opener
    // when a key closed it (Escape after a click too), neither after a click.
    void theFormTakesTheFocusAndGivesItBack_data()
    {
        QTest::addColumn<bool>("openedByKey");
        QTest::addColumn<bool>("closedByKey");
        QTest::newRow("keys") << true << true;
        QTest::newRow("clicks") << false << false;
        QTest::newRow("a click, then a key") << false << true;
        QTest::newRow("a key, then a click") << true << false;
    }
    void theFormTakesTheFocusAndGivesItBack()
    {
        QFETCH(bool, openedByKey);
        QFETCH(bool, closedByKey);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kPage);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::OtherFocusReason);

        // Opening disables the page behind, which takes the focus from the
        // opener before the form is made.
        input(qml, openedByKey);
        root->setProperty("open", true);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("first")));
        QCOMPARE(ringShows(focused(qml)), openedByKey);
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("second")));

        input(qml, closedByKey);
        root->setProperty("open", false);
        QTRY_COMPARE(focused(qml), opener);
        QCOMPARE(ringShows(opener), closedByKey);
        QVERIFY_NO_QML_WARNINGS(qml);
    }


    // A notice told as the keyboard goes on by itself comes once it has come
    // to rest: after a sheet's close has given it back, after a new step's
    // control that shows late has taken it, and, when no control takes it,
    // at the latest a moment later.
    void aNoticeToldAsTheKeyboardGoesOnComesAfterIt()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kToldAsItGoes);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);
        root->setProperty("open", true);
        qml.find(QStringLiteral("sheetSave"))->forceActiveFocus(Qt::TabFocusReason);
        QMetaObject::invokeMethod(root, "closeAndTell");
        QTRY_COMPARE(root->property("focusedWhenTold").toString(), QStringLiteral("opener"));

        root->setProperty("focusedWhenTold", QStringLiteral("not told"));
        qml.find(QStringLiteral("save"))->forceActiveFocus(Qt::TabFocusReason);
        QMetaObject::invokeMethod(root, "goOnAndTell");
        QTRY_COMPARE(root->property("focusedWhenTold").toString(), QStringLiteral("next"));

        root->setProperty("focusedWhenTold", QStringLiteral("not told"));
        root->forceActiveFocus(Qt::OtherFocusReason);
        QMetaObject::invokeMethod(root, "tellNowhere");
        QTRY_COMPARE_WITH_TIMEOUT(root->property("focusedWhenTold").toString(), QStringLiteral("no control"), 10000);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Entering after a key goes to the first control that shows, and
    // giveBack() returns; after a click the focus stays where it is.
    void enterFromKeyboardOnlyForTheKeyboard()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kPage);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* handOff = qml.find<FocusHandOff>(QStringLiteral("handOff"));
        QVERIFY(handOff);
        QQuickItem* inspector = qml.find(QStringLiteral("inspector"));
        QQuickItem* other = qml.find(QStringLiteral("other"));

        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, other->mapToScene(QPointF(5, 5)).toPoint());
        QCOMPARE(focused(qml), other);
        handOff->enterFromKeyboard(inspector);
        QTest::qWait(50);
        QCOMPARE(focused(qml), other);

        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::OtherFocusReason);
        pressAKey(qml);
        handOff->enterFromKeyboard(inspector);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("change")));
        QVERIFY(ringShows(focused(qml)));

        QVERIFY(handOff->giveBack());
        QCOMPARE(focused(qml), opener);
        QVERIFY(ringShows(opener));
        // Given back once.
        QVERIFY(!handOff->giveBack());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A chosen page takes the keyboard on its first control; a page whose
    // control shows a moment later holds it itself (Tab goes on from there)
    // until the control shows.
    void aControlThatGoesPassesTheFocusOn()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kPages);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        qml.find(QStringLiteral("tab_first"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(qml.window(), Qt::Key_Tab); // on "late"
        QTest::keyClick(qml.window(), Qt::Key_Space);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("pages")));
        root->setProperty("lateShown", true);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("lateControl")));
        QVERIFY(ringShows(focused(qml)));

        // Chosen with a click: on the page's control, without the ring.
        QQuickItem* first = qml.find(QStringLiteral("tab_first"));
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, first->mapToScene(QPointF(5, 5)).toPoint());
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("firstControl")));
        QVERIFY(!ringShows(focused(qml)));

        // The button that hides itself hands on to the title that shows instead.
        qml.find(QStringLiteral("today"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(qml.window(), Qt::Key_Space);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("title")));
        QVERIFY(ringShows(focused(qml)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // With the title hidden as well, the focus goes to the other target.
    void aHiddenTargetLeavesTheFocusToTheOther()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kPages);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        qml.find(QStringLiteral("title"))->setProperty("opacity", 0);
        qml.find(QStringLiteral("today"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(qml.window(), Qt::Key_Space);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("calendar")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Once the form closes and its opener is gone, the fallback's first
    // control takes the focus; not when the opener can take it back.
    void theFallbackTakesTheFocusWhenTheOpenerIsGone()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kPage);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* handOff = qml.find<FocusHandOff>(QStringLiteral("handOff"));
        handOff->setFallback(qml.find(QStringLiteral("inspector")));
        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);
        root->setProperty("open", true);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("first")));
        root->setProperty("open", false);
        QTRY_COMPARE(focused(qml), opener);

        pressAKey(qml);
        root->setProperty("open", true);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("first")));
        opener->setVisible(false);
        root->setProperty("open", false);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("change")));
        QVERIFY(ringShows(focused(qml)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
    // A button that goes as it acts passes the keyboard on only when it had
    // it, from a key (with the ring) or from a click, which gave it the
    // keyboard (without): to where its action led, else to the page's first
    // control a person sees. Gone while the keyboard is elsewhere (pressed
    // through a screen reader), it leaves the keyboard there.
    void aButtonThatGoesPassesTheKeyboardOnWhenItHadIt_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("actionOpens");
        QTest::addColumn<bool>("cardOverPage");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ring");
        QTest::newRow("the action, Space") << "action" << "space" << true << false << "opened" << true;
        QTest::newRow("the action, a click") << "action" << "click" << true << false << "opened" << false;
        QTest::newRow("the action opening nothing") << "action" << "return" << false << false << "pageFirst" << true;
        QTest::newRow("close, Return") << "close" << "return" << true << false << "pageFirst" << true;
        QTest::newRow("close, a click") << "close" << "click" << true << false << "pageFirst" << false;
        QTest::newRow("close, the page's first control under a card")
            << "close" << "space" << true << true << "pageSecond" << true;
        QTest::newRow("without the keyboard") << "" << "" << true << false << "pageSecond" << false;
    }
    void aButtonThatGoesPassesTheKeyboardOnWhenItHadIt()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, input);
        QFETCH(bool, actionOpens);
        QFETCH(bool, cardOverPage);
        QFETCH(QString, expected);
        QFETCH(bool, ring);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kNotice);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        root->setProperty("actionOpens", actionOpens);
        root->setProperty("cardOverPage", cardOverPage);
        if (pressed.isEmpty()) {
            qml.find(QStringLiteral("pageSecond"))->forceActiveFocus(Qt::OtherFocusReason);
            root->setProperty("shown", false);
            QTest::qWait(50);
        } else if (input == QLatin1String("click")) {
            QQuickItem* button = qml.find(pressed);
            QTest::mouseClick(qml.window(), Qt::LeftButton, {}, button->mapToScene(QPointF(5, 5)).toPoint());
        } else {
            qml.find(pressed)->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(qml.window(), input == QLatin1String("space") ? Qt::Key_Space : Qt::Key_Return);
        }
        QVERIFY(!root->property("shown").toBool());
        QTRY_COMPARE(focused(qml), qml.find(expected));
        QCOMPARE(ringShows(focused(qml)), ring);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A sheet that opens takes the keyboard on its first control a person
    // sees, or on the one it names; Tab and Shift+Tab go round inside it
    // and never reach the page behind; once it closes the opener has it.
    void aModalSheetTakesTheKeyboardAndKeepsTab_data()
    {
        QTest::addColumn<bool>("useInitial");
        QTest::addColumn<QString>("first");
        QTest::newRow("its first control") << false << QStringLiteral("sheetFirst");
        QTest::newRow("the control it names") << true << QStringLiteral("sheetLast");
    }
    void aModalSheetTakesTheKeyboardAndKeepsTab()
    {
        QFETCH(bool, useInitial);
        QFETCH(QString, first);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kSheet);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        root->setProperty("useInitial", useInitial);
        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);

        pressAKey(qml);
        root->setProperty("open", true);
        QTRY_COMPARE(focused(qml), qml.find(first));
        QVERIFY(ringShows(focused(qml)));

        // Past the last control Tab goes round to the first; Shift+Tab back.
        // On the way the focus visits nothing outside the sheet, which a
        // screen reader would read.
        qml.find(QStringLiteral("sheetLast"))->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem* sheet = qml.find(QStringLiteral("sheetFirst"))->parentItem();
        QStringList visitedOutside;
        const QMetaObject::Connection watch = connect(qml.window(), &QQuickWindow::activeFocusItemChanged, this, [&] {
            QQuickItem* item = focused(qml);
            if (item && !sheet->isAncestorOf(item))
                visitedOutside.append(item->objectName());
        });
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("sheetFirst")));
        QTest::keyClick(qml.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("sheetLast")));
        QTest::keyClick(qml.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("sheetMiddle")));
        disconnect(watch);
        QVERIFY2(visitedOutside.isEmpty(), qPrintable(visitedOutside.join(u' ')));

        root->setProperty("open", false);
        QTRY_COMPARE(focused(qml), opener);
        // Closed, Tab goes on through the page again.
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("behind")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A popup keeps the control of its own that had the focus as it closed,
    // and gives it the focus back as it opens again: the question left on
    // the button that deletes opens on Cancel all the same, that button never
    // taking the focus on the way (a screen reader would read it), and the
    // opener has the keyboard back each time it closes.
    void aQuestionOpensOnCancelEachTime()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kQuestion);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QObject* question = root->property("question").value<QObject*>();
        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        QQuickItem* cancel = qml.find(QStringLiteral("cancel"));
        QQuickItem* confirm = qml.find(QStringLiteral("confirm"));
        QList<QQuickItem*> took;
        connect(qml.window(), &QQuickWindow::activeFocusItemChanged, this, [&] { took.append(focused(qml)); });
        opener->forceActiveFocus(Qt::TabFocusReason);
        for (int opening = 1; opening <= 3; ++opening) {
            pressAKey(qml);
            took.clear();
            QVERIFY(QMetaObject::invokeMethod(question, "open"));
            QTRY_COMPARE(focused(qml), cancel);
            QVERIFY2(!took.contains(confirm), qPrintable(QString::number(opening)));
            QVERIFY(ringShows(cancel));
            QTest::keyClick(qml.window(), Qt::Key_Tab);
            QCOMPARE(focused(qml), confirm);
            QTest::keyClick(qml.window(), Qt::Key_Escape);
            QTRY_COMPARE(focused(qml), opener);
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A click into one of the sheet's controls while the hand-off still
    // watches for one to show leaves the keyboard there: it is not taken
    // back to the sheet by the watching that goes on for 1.5 s.
    void aControlClickedWhileTheSheetShowsKeepsTheKeyboard()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kFadingSheet);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        qml.find(QStringLiteral("opener"))->forceActiveFocus(Qt::MouseFocusReason);
        root->setProperty("open", true);
        QQuickItem* sheet = nullptr;
        QTRY_VERIFY((sheet = qml.find(QStringLiteral("fadingSheet"))));
        // Nothing in it shows yet: the sheet holds the keys.
        QTRY_COMPARE(focused(qml), sheet);

        QQuickItem* field = qml.find(QStringLiteral("nameField"));
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, field->mapToScene(QPointF(20, 10)).toPoint());
        QCOMPARE(focused(qml), field);
        QTest::qWait(1700);
        QCOMPARE(focused(qml), field);
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(FocusHandOffTest)
#include "tst_focus_hand_off.moc"
