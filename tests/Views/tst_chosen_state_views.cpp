// Controls that show a chosen or on state tell a screen reader that state,
// with accessibility on as the program has it (Qt Quick's controls then
// replace what QML sets on their accessible nodes): a settings segment, an
// application tile of the Privacy tab, a category pill of the day's goals,
// an answer's rating and the choice of command-line agent in the set-up.
// Each is read checked while chosen or on and not otherwise, and follows
// its view's state after a press by the pointer or by a screen reader,
// whether a press chooses it or turns it over. Each stays a push button, not
// checkable (a checkable one would read as a check box, and its press would
// turn its check over before the view decides).

#include "helpers/AccessibilityOn.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestPaths.h"

#include <QAccessible>
#include <QTest>

namespace {

QByteArray importOf(const char* page)
{
    return "import \"" + QUrl::fromLocalFile(TestPaths::source("/../src/Views/") + QLatin1String(page)).toString().toUtf8()
        + "\"\n";
}

// A view of two controls over two states the view keeps, the first on: each
// control's press either chooses it (the other then off) or turns it over.
QByteArray twoControls(const char* page, const QByteArray& body)
{
    return "import QtQuick\nimport Ombrix.Components\n" + importOf(page)
        + "Item {\n"
          "  id: view\n"
          "  property bool firstOn: true\n"
          "  property bool secondOn: false\n"
          "  function choose(first) { firstOn = first; secondOn = !first }\n"
          "  function turnOver(first) { if (first) firstOn = !firstOn; else secondOn = !secondOn }\n"
        + body + "}\n";
}

// The first item under `root` that is a button and is named so for a
// screen reader.
QQuickItem* buttonNamed(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->inherits("QQuickAbstractButton")) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(root);
        if (node && node->text(QAccessible::Name) == name)
            return root;
    }
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = buttonNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

class ChosenStateViewsTest : public QObject {
    Q_OBJECT

private slots:
    void aChosenOrOnControlReadsChecked_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("turnsOver");

        QTest::newRow("settings segment") << twoControls("Settings", R"(
  Row {
    SettingsSegment { width: 70; title: "Light"; selected: view.firstOn; onTriggered: view.choose(true) }
    SettingsSegment { width: 70; title: "Dark"; selected: view.secondOn; onTriggered: view.choose(false) }
  }
)") << u"Light"_qs << u"Dark"_qs << false;
        QTest::newRow("privacy application tile") << twoControls("Settings", R"(
  Row {
    PrivacyAppTile { app: ({ name: "XTerm", bundleIdentifier: "xterm", isBlocked: view.firstOn }); onTriggered: view.turnOver(true) }
    PrivacyAppTile { app: ({ name: "Vim", bundleIdentifier: "vim", isBlocked: view.secondOn }); onTriggered: view.turnOver(false) }
  }
)") << u"XTerm"_qs << u"Vim"_qs << true;
        QTest::newRow("goal category pill") << twoControls("DaySummary", R"(
  Row {
    CategoryPill { name: "Work"; isSelected: view.firstOn; onTapped: view.turnOver(true) }
    CategoryPill { name: "Personal"; isSelected: view.secondOn; onTapped: view.turnOver(false) }
  }
)") << u"Work"_qs << u"Personal"_qs << true;
        QTest::newRow("answer rating") << twoControls("Chat", R"(
  Row {
    ChatRoundIconButton { symbol: "hand.thumbsup"; accessibleName: "Thumbs up"; selected: view.firstOn; onClicked: view.choose(true) }
    ChatRoundIconButton { symbol: "hand.thumbsup"; symbolRotation: 180; accessibleName: "Thumbs down"; selected: view.secondOn; onClicked: view.choose(false) }
  }
)") << u"Thumbs up"_qs << u"Thumbs down"_qs << false;
        QTest::newRow("command-line agent") << twoControls("ProviderSetup", R"(
  VaviVADDetectionStepView {
    width: 600
    codexAvailable: true
    selectedTool: view.firstOn ? "codex" : view.secondOn ? "claude" : ""
    onSelectTool: tool => view.choose(tool === "codex")
  }
)") << u"ChatGPT"_qs << u"Claude"_qs << false;
    }

    void aChosenOrOnControlReadsChecked()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, turnsOver);
        AccessibilityOn screenReader;
        QmlHarness harness;
        QQuickItem* root = harness.loadText(qml, {}, QSize(640, 420));
        QVERIFY2(root, qPrintable(harness.warnings().join(u'\n')));
        QQuickItem* firstControl = buttonNamed(root, first);
        QQuickItem* secondControl = buttonNamed(root, second);
        QVERIFY(firstControl && secondControl);
        const auto node = [](QQuickItem* control) { return QAccessible::queryAccessibleInterface(control); };
        const auto checks = [&] {
            return QList<bool>{bool(node(firstControl)->state().checked), bool(node(secondControl)->state().checked)};
        };
        QCOMPARE(checks(), (QList<bool>{true, false}));
        for (QQuickItem* control : {firstControl, secondControl}) {
            QCOMPARE(node(control)->role(), QAccessible::Button);
            QVERIFY(!node(control)->state().checkable);
        }

        // A click on the second chooses it, or turns it on beside the first;
        // a screen reader's press on it then keeps it chosen, or turns it off.
        harness.click(secondControl);
        QCOMPARE(root->property("secondOn").toBool(), true);
        QCOMPARE(checks(), (QList<bool>{turnsOver, true}));
        node(secondControl)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(root->property("secondOn").toBool(), !turnsOver);
        QCOMPARE(checks(), (QList<bool>{turnsOver, !turnsOver}));
        // Changed by the view itself.
        QMetaObject::invokeMethod(root, "choose", Q_ARG(QVariant, true));
        QCOMPARE(checks(), (QList<bool>{true, false}));
        QVERIFY_NO_QML_WARNINGS(harness);
    }
};

QTEST_MAIN(ChosenStateViewsTest)
#include "tst_chosen_state_views.moc"
