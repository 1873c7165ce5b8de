// The keyboard in every window: Return and Enter press the focused button
// whatever kind of button it is, Tab leaves a text box instead of typing a
// tab, Tab passes over controls a person cannot see (a floating card's hidden
// ones too) and scrolls the one it reaches into view, out from under a
// floating card. What a modal sheet or popup covers of the window.

#include "Views/Components/KeyboardNavigation.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
#include <QTest>

namespace {

// Controls of each kind, each counting its presses in `presses`.
const QByteArray kButtons = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
Column {
    width: 300; height: 400
    property int presses: 0
    property string typed: ""
    T.AbstractButton {
        objectName: "template"; width: 100; height: 30
        onClicked: parent.presses++
    }
    Button { objectName: "control"; text: "Go"; onClicked: parent.presses++ }
    CheckBox { objectName: "check"; text: "On"; onToggled: parent.presses++ }
    Rectangle {
        objectName: "spaceItem"; width: 100; height: 30; activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Space item"
        Keys.onSpacePressed: parent.presses++
    }
    Rectangle {
        objectName: "pressActionItem"; width: 100; height: 30; activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Press action item"
        Accessible.onPressAction: parent.presses++
    }
    TextField { objectName: "field"; width: 100; onAccepted: parent.typed = "accepted" }
}
)";

// A text box, then controls behind an invisible parent, a closed clip, the
// window's edge, and one in a scrolling view below its viewport.
const QByteArray kChain = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 300; height: 300
    TextArea { objectName: "box"; width: 200; height: 60; text: "ab" }
    Button { objectName: "first"; y: 70; text: "First" }
    Item { opacity: 0; y: 110; Button { objectName: "transparent"; text: "Transparent" } }
    Item { clip: true; y: 150; width: 200; height: 0; Button { objectName: "clipped"; text: "Clipped" } }
    Button { objectName: "outside"; x: 400; text: "Outside" }
    Flickable {
        objectName: "list"; y: 150; width: 200; height: 100; clip: true
        contentHeight: 600
        Button { objectName: "below"; y: 500; text: "Below" }
    }
}
)";

// A page with a modal sheet that covers the window, a modal form that
// leaves it usable, a modal popup and a menu (a popup that is not modal).
const QByteArray kSheets = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 400
    property bool sheetOpen: false
    property bool formOpen: false
    property bool dialogOpen: false
    property bool menuOpen: false
    Button { objectName: "onPage"; text: "Page" }
    FocusHandOff { active: root.sheetOpen; scope: sheet; modal: true }
    FocusHandOff { active: root.formOpen; scope: form; modal: true; coversWindow: false }
    Column { id: sheet; y: 100; visible: root.sheetOpen; Button { objectName: "inSheet"; text: "Sheet" } }
    Column { id: form; y: 200; visible: root.formOpen; Button { objectName: "inForm"; text: "Form" } }
    Popup { modal: true; visible: root.dialogOpen; Button { objectName: "inDialog"; text: "Dialog" } }
    Popup { y: 300; visible: root.menuOpen; Button { objectName: "inMenu"; text: "Menu" } }
    // A card the window lays over its page and the page's sheets.
    Column { z: 5; y: 350; Button { objectName: "onCard"; text: "Card" } }
}
)";

// A card floating over the page's bottom-right quarter (x and y from 200),
// beside, over and under controls of the page, and a scrolling view whose
// lower half it hides.
const QByteArray kFloatingCard = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 400
    property bool cardShown: true
    Button { objectName: "beside"; width: 100; height: 40; text: "Beside" }
    Button { objectName: "under"; x: 220; y: 220; width: 100; height: 40; text: "Under" }
    Button { objectName: "mostlyUnder"; x: 170; y: 280; width: 100; height: 40; text: "Mostly" }
    Button { objectName: "partlyUnder"; x: 130; y: 330; width: 100; height: 40; text: "Partly" }
    Flickable {
        x: 200; y: 100; width: 200; height: 150; clip: true
        contentHeight: 600
        Button { objectName: "scrolledUnder"; y: 110; width: 100; height: 40; text: "Scrolled under" }
        Button { objectName: "scrolledAway"; y: 300; width: 100; height: 40; text: "Scrolled away" }
        Button { objectName: "stuckUnder"; y: 560; width: 100; height: 40; text: "Stuck under" }
    }
    Rectangle {
        x: 200; y: 200; width: 200; height: 200; z: 5
        visible: root.cardShown
        KeyboardNavigation.floating: true
        Button { objectName: "inCard"; x: 20; y: 150; width: 100; height: 40; text: "In card" }
    }
    Button { objectName: "overCard"; x: 300; y: 300; z: 6; width: 90; height: 40; text: "Over card" }
}
)";

// The same card over a modal sheet that covers the window and over a modal
// form that leaves it usable, each with a control under the card; or, in its
// place (`card`), one inside the sheet, one away from the form, or one laid
// out before the form in item order (drawn over it by its z) with a control
// of the page after the form, where Qt Quick's own Tab order goes from the
// form instead of to the card.
const QByteArray kCardOverSheets = R"(
import QtQuick
import QtQuick.Controls
import Ombrix.Components
Item {
    id: root
    width: 400; height: 400
    property bool sheetOpen: false
    property bool formOpen: false
    property string card: "over"
    Rectangle {
        x: 200; y: 200; width: 200; height: 200; z: 5
        visible: root.card === "early"
        KeyboardNavigation.floating: true
        Button { objectName: "inEarlyCard"; x: 20; y: 150; width: 100; height: 40; text: "In early card" }
    }
    FocusHandOff { active: root.sheetOpen; scope: sheet; modal: true }
    FocusHandOff { active: root.formOpen; scope: form; modal: true; coversWindow: false }
    Item {
        id: sheet; width: 400; height: 400; visible: root.sheetOpen
        Button { objectName: "sheetFirst"; width: 100; height: 40; text: "Sheet first" }
        Button { objectName: "sheetUnder"; x: 220; y: 220; width: 100; height: 40; text: "Sheet under" }
        Rectangle {
            x: 200; y: 200; width: 200; height: 200; z: 5
            visible: root.card === "inSheet"
            KeyboardNavigation.floating: true
            Button { objectName: "inSheetCard"; x: 20; y: 150; width: 100; height: 40; text: "In sheet card" }
        }
    }
    Item {
        id: form; y: 100; width: 400; height: 300; visible: root.formOpen
        Button { objectName: "formFirst"; width: 100; height: 40; text: "Form first" }
        Button { objectName: "formUnder"; x: 220; y: 120; width: 100; height: 40; text: "Form under" }
    }
    Rectangle {
        x: 200; y: 200; width: 200; height: 200; z: 5
        visible: root.card === "over"
        KeyboardNavigation.floating: true
        Button { objectName: "inCard"; x: 20; y: 150; width: 100; height: 40; text: "In card" }
    }
    Rectangle {
        x: 200; width: 200; height: 90; z: 5
        visible: root.card === "away"
        KeyboardNavigation.floating: true
        Button { objectName: "inAwayCard"; x: 20; y: 20; width: 100; height: 40; text: "In away card" }
    }
    Button { objectName: "pageAfter"; width: 100; height: 40; visible: root.card === "early"; text: "Page after" }
}
)";

QQuickItem* focused(QmlHarness& qml) { return qml.window()->activeFocusItem(); }

} // namespace

class KeyboardNavigationTest : public QObject {
    Q_OBJECT

private slots:
    void returnAndEnterPressEveryKindOfButton_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        for (const char* control : {"template", "control", "check", "spaceItem", "pressActionItem"}) {
            QTest::addRow("%s, Return", control) << QString::fromLatin1(control) << int(Qt::Key_Return);
            QTest::addRow("%s, Enter", control) << QString::fromLatin1(control) << int(Qt::Key_Enter);
            QTest::addRow("%s, Space", control) << QString::fromLatin1(control) << int(Qt::Key_Space);
        }
    }
    void returnAndEnterPressEveryKindOfButton()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kButtons);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* item = qml.find(control);
        item->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(item->hasActiveFocus());
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(qml.window(), Qt::Key(key), modifiers);
        QCOMPARE(root->property("presses").toInt(), 1);
        if (control == QLatin1String("check"))
            QVERIFY(item->property("checked").toBool());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void returnStillReachesTextFields()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kButtons);
        QVERIFY(root);
        qml.find(QStringLiteral("field"))->forceActiveFocus();
        QTest::keyClick(qml.window(), Qt::Key_Return);
        QCOMPARE(root->property("typed").toString(), QStringLiteral("accepted"));
        QCOMPARE(root->property("presses").toInt(), 0);
    }

    // From the text box Tab goes to "First" (the box keeps its text), on over
    // the controls nobody can see to "Below", which scrolls into view;
    // Shift+Tab comes back the same way.
    void tabLeavesTextBoxesAndSkipsWhatCannotBeSeen()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kChain);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* box = qml.find(QStringLiteral("box"));
        box->forceActiveFocus();
        box->setProperty("cursorPosition", 1);

        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(box->property("text").toString(), QStringLiteral("ab"));
        QCOMPARE(focused(qml), qml.find(QStringLiteral("first")));

        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QQuickItem* below = qml.find(QStringLiteral("below"));
        QCOMPARE(focused(qml), below);
        QQuickItem* list = qml.find(QStringLiteral("list"));
        const QRectF shown = below->mapRectToItem(list, QRectF(0, 0, below->width(), below->height()));
        QVERIFY2(shown.top() >= 0 && shown.bottom() <= list->height(),
                 qPrintable(QStringLiteral("%1..%2").arg(shown.top()).arg(shown.bottom())));

        QTest::keyClick(qml.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("first")));
        QTest::keyClick(qml.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(qml), box);
        QCOMPARE(box->property("text").toString(), QStringLiteral("ab"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A sheet that covers the window leaves what lies outside it covered,
    // but a popup shown over it; a modal popup covers the sheet too, and a
    // menu opened over the popup is not covered. A form that leaves the page
    // usable covers nothing.
    void aModalSheetCoversTheRestOfTheWindow()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kSheets);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        const auto covered = [&](const char* name) { return KeyboardNavigation::isCovered(qml.find(QLatin1String(name))); };
        QVERIFY(!covered("onPage"));
        root->setProperty("formOpen", true);
        QVERIFY(!covered("onPage"));
        QVERIFY(!covered("inForm"));
        root->setProperty("formOpen", false);

        root->setProperty("sheetOpen", true);
        QVERIFY(covered("onPage"));
        QVERIFY(!covered("inSheet"));
        QVERIFY(!covered("onCard"));
        root->setProperty("menuOpen", true);
        QTRY_VERIFY(qml.find(QStringLiteral("inMenu"))->isVisible());
        QVERIFY(!covered("inMenu"));
        root->setProperty("menuOpen", false);

        root->setProperty("dialogOpen", true);
        QTRY_VERIFY(qml.find(QStringLiteral("inDialog"))->isVisible());
        QVERIFY(covered("onPage"));
        QVERIFY(covered("inSheet"));
        QVERIFY(covered("onCard"));
        QVERIFY(!covered("inDialog"));
        root->setProperty("menuOpen", true);
        QTRY_VERIFY(qml.find(QStringLiteral("inMenu"))->isVisible());
        QVERIFY(!covered("inMenu"));

        root->setProperty("dialogOpen", false);
        root->setProperty("menuOpen", false);
        root->setProperty("sheetOpen", false);
        QTRY_VERIFY(!covered("onPage"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // What a floating card hides: a control wholly or mostly under it (what
    // is left beside it cannot tell what it is), not one it leaves mostly in
    // sight, not its own, not one drawn over it, not one in a view that can
    // scroll it out from under the card, but one that its view, scrolled as
    // far as it goes, still leaves under it; nothing once the card has gone.
    void aFloatingCardHidesWhatLiesMostlyUnderIt_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("beside") << QStringLiteral("beside") << false;
        QTest::newRow("wholly under") << QStringLiteral("under") << true;
        QTest::newRow("mostly under") << QStringLiteral("mostlyUnder") << true;
        QTest::newRow("less than half under") << QStringLiteral("partlyUnder") << false;
        QTest::newRow("the card's own") << QStringLiteral("inCard") << false;
        QTest::newRow("drawn over the card") << QStringLiteral("overCard") << false;
        QTest::newRow("in a scrolling view") << QStringLiteral("scrolledUnder") << false;
        QTest::newRow("at the end of a scrolling view") << QStringLiteral("stuckUnder") << true;
    }
    void aFloatingCardHidesWhatLiesMostlyUnderIt()
    {
        QFETCH(QString, control);
        QFETCH(bool, hidden);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kFloatingCard);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* item = qml.find(control);
        QVERIFY(KeyboardNavigation::isSeen(item));
        QCOMPARE(KeyboardNavigation::isUnderFloatingCard(item), hidden);
        root->setProperty("cardShown", false);
        QVERIFY(!KeyboardNavigation::isUnderFloatingCard(item));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Tab and Shift+Tab pass over the controls the card hides, and stop on
    // them again as soon as the card has gone.
    void tabPassesOverWhatAFloatingCardHides()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kFloatingCard);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* beside = qml.find(QStringLiteral("beside"));
        beside->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("partlyUnder")));
        QTest::keyClick(qml.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(qml), beside);

        root->setProperty("cardShown", false);
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("under")));
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("mostlyUnder")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A card over a sheet that covers the window is out of Tab's reach
    // there: the sheet's control under it stays a Tab stop, the only way to
    // it; one inside the sheet is in its round and hides what it covers. The
    // round of a form that leaves the window usable goes on to the card over
    // it after the form's own controls, also when the card comes first in
    // item order, and passes over the form's control the card hides; a card
    // away from the form stays out of its round.
    void aCardTabCannotReachHidesNothingFromTab_data()
    {
        QTest::addColumn<bool>("coversWindow");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("round");
        QTest::newRow("a sheet over the window")
            << true << u"over"_qs << false << QStringLiteral("sheetFirst") << QStringList{u"sheetUnder"_qs, u"sheetFirst"_qs};
        QTest::newRow("a card inside the sheet over the window")
            << true << u"inSheet"_qs << true << QStringLiteral("sheetFirst") << QStringList{u"inSheetCard"_qs, u"sheetFirst"_qs};
        QTest::newRow("a form that leaves the window usable")
            << false << u"over"_qs << true << QStringLiteral("formFirst") << QStringList{u"inCard"_qs, u"formFirst"_qs};
        QTest::newRow("a card earlier in item order than the form")
            << false << u"early"_qs << true << QStringLiteral("formFirst") << QStringList{u"inEarlyCard"_qs, u"formFirst"_qs};
        QTest::newRow("a card away from the form")
            << false << u"away"_qs << false << QStringLiteral("formFirst") << QStringList{u"formUnder"_qs, u"formFirst"_qs};
    }
    void aCardTabCannotReachHidesNothingFromTab()
    {
        QFETCH(bool, coversWindow);
        QFETCH(QString, card);
        QFETCH(bool, hidden);
        QFETCH(QString, first);
        QFETCH(QStringList, round);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kCardOverSheets, {{u"card"_qs, card}});
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        root->setProperty(coversWindow ? "sheetOpen" : "formOpen", true);
        QQuickItem* under = qml.find(coversWindow ? u"sheetUnder"_qs : u"formUnder"_qs);
        QTRY_VERIFY(KeyboardNavigation::isSeen(under));
        QCOMPARE(KeyboardNavigation::isUnderFloatingCard(under), hidden);
        // Opened, it has the keyboard on its first control.
        QTRY_VERIFY(focused(qml) && focused(qml)->objectName() == first);
        for (const QString& next : std::as_const(round)) {
            QTest::keyClick(qml.window(), Qt::Key_Tab);
            QCOMPARE(focused(qml)->objectName(), next);
        }
        QTest::keyClick(qml.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(qml)->objectName(), round.at(round.size() - 2));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A control that Tab scrolls into view shows beside the card over the
    // view (above it here), not under it, where the view has room; once the
    // card has gone, as little scrolling as shows it.
    void tabScrollsAControlOutFromUnderAFloatingCard_data()
    {
        QTest::addColumn<bool>("cardShown");
        QTest::addColumn<qreal>("top");
        // The view from 100 to 250 (its viewport 150 tall), the card from
        // 200 down; 8 points are left around the control for its ring.
        QTest::newRow("the card over the view") << true << 152.0;
        QTest::newRow("no card") << false << 202.0;
    }
    void tabScrollsAControlOutFromUnderAFloatingCard()
    {
        QFETCH(bool, cardShown);
        QFETCH(qreal, top);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kFloatingCard);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        root->setProperty("cardShown", cardShown);
        qml.find(QStringLiteral("scrolledUnder"))->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QQuickItem* away = qml.find(QStringLiteral("scrolledAway"));
        QCOMPARE(focused(qml), away);
        QCOMPARE(away->mapToScene(QPointF(0, 0)).y(), top);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void theScrollMovesAsLittleAsShows_data()
    {
        QTest::addColumn<qreal>("start");
        QTest::addColumn<qreal>("end");
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("expected");
        // A viewport of 100 over content scrolling from 0 to 400.
        QTest::newRow("already shown") << 20.0 << 60.0 << 0.0 << 0.0;
        QTest::newRow("below: its bottom at the viewport's") << 150.0 << 180.0 << 0.0 << 80.0;
        QTest::newRow("above: its top at the viewport's") << 20.0 << 40.0 << 100.0 << 20.0;
        QTest::newRow("longer than the viewport: its top") << 150.0 << 300.0 << 0.0 << 150.0;
        QTest::newRow("past the end: the end") << 480.0 << 520.0 << 0.0 << 400.0;
        QTest::newRow("before the start: the start") << -30.0 << -10.0 << 50.0 << 0.0;
    }
    void theScrollMovesAsLittleAsShows()
    {
        QFETCH(qreal, start);
        QFETCH(qreal, end);
        QFETCH(qreal, offset);
        QFETCH(qreal, expected);
        QCOMPARE(KeyboardNavigation::offsetShowing(start, end, 100, offset, 0, 400), expected);
    }
};

QTEST_MAIN(KeyboardNavigationTest)
#include "tst_keyboard_navigation.moc"
