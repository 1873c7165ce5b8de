// The keyboard focus handed to a form that opens for a while and back to the
// control that opened it: into the form's first control a person can see,
// back to the opener once the form has gone and the page behind it is enabled
// again, with the focus ring only for a person who came by the keyboard.

#include "Views/Components/FocusHandOff.h"
#include "helpers/QmlHarness.h"

#include <QQuickItem>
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

QQuickItem* focused(QmlHarness& qml) { return qml.window()->activeFocusItem(); }

bool ringShows(QQuickItem* item) { return item && item->property("visualFocus").toBool(); }

} // namespace

class FocusHandOffTest : public QObject {
    Q_OBJECT

private slots:
    void theFormTakesTheFocusAndGivesItBack_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("ring");
        QTest::newRow("from the keyboard") << int(Qt::TabFocusReason) << true;
        QTest::newRow("from a click") << int(Qt::MouseFocusReason) << false;
    }
    void theFormTakesTheFocusAndGivesItBack()
    {
        QFETCH(int, reason);
        QFETCH(bool, ring);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kPage);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::FocusReason(reason));

        // Opening disables the page behind, which takes the focus from the
        // opener before the form is made.
        root->setProperty("open", true);
        QTRY_COMPARE(focused(qml), qml.find(QStringLiteral("first")));
        QCOMPARE(ringShows(focused(qml)), ring);

        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(focused(qml), qml.find(QStringLiteral("second")));

        root->setProperty("open", false);
        QTRY_COMPARE(focused(qml), opener);
        QCOMPARE(ringShows(opener), ring);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Entering from the keyboard goes to the first control that shows, and
    // giveBack() returns; a click leaves the focus where it is.
    void enterFromKeyboardOnlyForTheKeyboard()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(kPage);
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* handOff = qml.find<FocusHandOff>(QStringLiteral("handOff"));
        QVERIFY(handOff);
        QQuickItem* inspector = qml.find(QStringLiteral("inspector"));
        QQuickItem* other = qml.find(QStringLiteral("other"));

        other->forceActiveFocus(Qt::MouseFocusReason);
        handOff->enterFromKeyboard(inspector);
        QTest::qWait(50);
        QCOMPARE(focused(qml), other);

        QQuickItem* opener = qml.find(QStringLiteral("opener"));
        opener->forceActiveFocus(Qt::TabFocusReason);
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
};

QTEST_MAIN(FocusHandOffTest)
#include "tst_focus_hand_off.moc"
