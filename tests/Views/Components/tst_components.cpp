// The shared view components in the real engine: sizes in points, clicks
// and hover, the theme they read and what they draw (screenshots in
// build/tests/screenshots/components/).

#include "Core/Favicons/FaviconService.h"
#include "Utilities/OmbrixTheme.h"
#include "Utilities/SymbolNames.h"
#include "Views/Components/BlurItems.h"
#include "Views/Components/FaviconImageModel.h"
#include "Views/Components/GlowItems.h"
#include "Views/Components/KeyedItemListModel.h"
#include "Views/Components/QuickAccessibility.h"
#include "Views/Components/SymbolImageProvider.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

QByteArray surfaceButton(const QByteArray& extra = {})
{
    return "import QtQuick\nimport Ombrix.Components\n"
           "SurfaceButton {\n"
           "  property int runs: 0\n"
           "  text: 'Continue'\n"
           "  fillColor: Theme.primaryButtonFill\n"
           "  foregroundColor: Theme.primaryButtonText\n"
           "  borderColor: Theme.primaryButtonBorder\n"
           "  innerGlowColor: Theme.primaryButtonInnerGlow\n"
           "  cornerRadius: 8\n"
           "  onActivated: runs++\n"
           "  Text { objectName: 'label'; text: 'Continue'; font.family: 'Figtree'; font.pixelSize: 14; color: parent ? parent.parent.labelColor : 'black' }\n"
        + extra + "}\n";
}

// A premultiplied picture of varied colours and alphas in `memory`, each row
// followed by `paddingPixels` of qRgba(1, 2, 3, 4) that a blur must leave alone.
QImage blurPattern(std::vector<QRgb>& memory, QSize size, int paddingPixels)
{
    const int stride = size.width() + paddingPixels;
    memory.assign(size_t(stride) * size.height(), qRgba(1, 2, 3, 4));
    QImage image(reinterpret_cast<uchar*>(memory.data()), size.width(), size.height(), stride * int(sizeof(QRgb)),
                 QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = (x * 37 + y * 91) % 256;
            image.setPixel(x, y, qRgba(alpha * ((x + y) % 3) / 2, alpha / 3, alpha * (x % 2), alpha));
        }
    return image;
}

// The mean red, green and blue of an area of a picture.
std::array<double, 3> meanColour(const QImage& image, const QRect& area)
{
    std::array<double, 3> sum{};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
        }
    for (double& channel : sum)
        channel /= double(area.width()) * area.height();
    return sum;
}

} // namespace

class ComponentsTest : public QObject {
    Q_OBJECT

private slots:
    // A menu's title as a screen reader reads it: the mnemonic marker left
    // out, a doubled one read as "&".
    void menuTitlesAreReadWithoutTheirMnemonicMarker_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("read");
        QTest::newRow("marked first") << "&Ombrix" << "Ombrix";
        QTest::newRow("marked inside") << "Vi&ew" << "View";
        QTest::newRow("a doubled marker") << "Save && Quit" << "Save & Quit";
        QTest::newRow("a marker last") << "Quit&" << "Quit&";
        QTest::newRow("none") << "Ombrix" << "Ombrix";
        QTest::newRow("empty") << "" << "";
    }

    void menuTitlesAreReadWithoutTheirMnemonicMarker()
    {
        QFETCH(QString, title);
        QFETCH(QString, read);
        QCOMPARE(QuickAccessibility::withoutMnemonics(title), read);
    }

    // A new list leaves the model holding it, item for item, through
    // signals a view can follow (checked by Qt's model tester), and only
    // what differs is touched: `inserted` and `removed` rows, `changed`
    // kept rows whose map is new. Items are "key" or "key=value".
    void keyedItemListsChangeOnlyWhatDiffers_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("changed");
        const QStringList abcd{"a", "b", "c", "d"};
        QTest::newRow("same") << abcd << abcd << 0 << 0 << 0;
        QTest::newRow("one changed") << abcd << QStringList{"a", "b=2", "c", "d"} << 0 << 0 << 1;
        QTest::newRow("added before the last") << abcd << QStringList{"a", "b", "c", "x", "d"} << 1 << 0 << 0;
        QTest::newRow("added at the end") << abcd << QStringList{"a", "b", "c", "d", "x"} << 1 << 0 << 0;
        QTest::newRow("added first") << abcd << QStringList{"x", "a", "b", "c", "d"} << 1 << 0 << 0;
        QTest::newRow("removed") << abcd << QStringList{"a", "c", "d"} << 0 << 1 << 0;
        QTest::newRow("removed, and one kept changed") << abcd << QStringList{"a=1", "c", "d=1"} << 0 << 1 << 2;
        QTest::newRow("one replaced") << abcd << QStringList{"a", "x", "c", "d"} << 1 << 1 << 0;
        QTest::newRow("moved") << abcd << QStringList{"a", "c", "b", "d"} << 1 << 1 << 0;
        // A window sliding over a longer list keeps the items it still holds.
        const QStringList cdefg{"c", "d", "e", "f", "g"};
        QTest::newRow("slid forward") << QStringList{"a", "b", "c", "d", "e"} << cdefg << 2 << 2 << 0;
        QTest::newRow("slid forward, one kept changed") << QStringList{"a", "b", "c", "d", "e"}
                                                        << QStringList{"c", "d=1", "e", "f", "g"} << 2 << 2 << 1;
        QTest::newRow("slid back") << cdefg << QStringList{"a", "b", "c", "d", "e"} << 2 << 2 << 0;
        QTest::newRow("slid forward and grew") << abcd << QStringList{"c", "d", "e", "f", "g", "h"} << 4 << 2 << 0;
        QTest::newRow("slid back and shrank") << cdefg << QStringList{"b", "c"} << 1 << 4 << 0;
        QTest::newRow("slid, the first one held") << QStringList{"x", "c", "d", "e"} << QStringList{"x", "d", "e", "f"} << 1 << 1 << 0;
        QTest::newRow("emptied") << abcd << QStringList{} << 0 << 4 << 0;
        QTest::newRow("from empty") << QStringList{} << abcd << 4 << 0 << 0;
        QTest::newRow("a repeated key") << QStringList{"a", "a", "b"} << QStringList{"a", "b"} << 0 << 1 << 0;
    }

    void keyedItemListsChangeOnlyWhatDiffers()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, changed);
        const auto items = [](const QStringList& specs) {
            QVariantList list;
            for (const QString& spec : specs)
                list.append(QVariantMap{{QStringLiteral("id"), spec.section(u'=', 0, 0)},
                                        {QStringLiteral("value"), spec.section(u'=', 1)}});
            return list;
        };
        KeyedItemListModel model(QStringLiteral("id"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(items(before));
        QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setItems(items(after));
        QCOMPARE(model.items(), items(after));
        QCOMPARE(model.rowCount(), after.size());
        const auto rows = [](const QSignalSpy& spy) {
            int count = 0;
            for (const QList<QVariant>& signal : spy)
                count += signal.at(2).toInt() - signal.at(1).toInt() + 1;
            return count;
        };
        QCOMPARE(rows(insertions), inserted);
        QCOMPARE(rows(removals), removed);
        QCOMPARE(changes.size(), changed);
        QCOMPARE(resets.size(), 0);
        const QHash<int, QByteArray> roles = model.roleNames();
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row), roles.key("modelData")), items(after).at(row));
    }

    void init()
    {
        ThemeSingleton::instance().setDark(false);
        MotionSingleton::instance().setReduceMotion(false);
    }

    // Tab puts a ring of the focus colour around the focused control, in
    // both appearances; a click's focus draws none; Tab moves it on in order.
    void keyboardFocusDrawsARing()
    {
        for (const bool dark : {false, true}) {
            ThemeSingleton::instance().setDark(dark);
            QmlHarness qml;
            QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                            "Rectangle {\n  color: Theme.panelSolid\n"
                                            "  Row { x: 30; y: 30; spacing: 20\n"
                                            "    PressScaleButton { objectName: 'first'; text: 'First'; contentItem: Rectangle { implicitWidth: 80; implicitHeight: 30; radius: 15; color: Theme.controlFill } }\n"
                                            "    PressScaleButton { objectName: 'second'; text: 'Second'; contentItem: Rectangle { implicitWidth: 80; implicitHeight: 30; radius: 15; color: Theme.controlFill } }\n"
                                            "  }\n}\n",
                                            {}, QSize(260, 100));
            QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
            auto* first = qml.find<QQuickItem>(u"first"_qs);
            auto* second = qml.find<QQuickItem>(u"second"_qs);
            const auto ringOf = [](QQuickItem* control) {
                for (QQuickItem* child : control->childItems())
                    if (child->objectName() == QLatin1String("focusRing"))
                        return child;
                return static_cast<QQuickItem*>(nullptr);
            };
            QVERIFY(ringOf(first) && ringOf(second));
            QVERIFY(!ringOf(first)->isVisible());

            qml.window()->requestActivate();
            QTest::keyClick(qml.window(), Qt::Key_Tab);
            QTRY_VERIFY(first->hasActiveFocus());
            QVERIFY(ringOf(first)->isVisible());
            QVERIFY(!ringOf(second)->isVisible());
            // The ring lies outside the control, in the focus colour.
            const QColor ringColour = OmbrixTheme::forDark(dark).color(u"focusRing"_qs);
            const QImage image = qml.grab();
            const QPointF edge = first->mapToScene(QPointF(first->width() / 2, -3));
            QCOMPARE(QColor(image.pixel(edge.toPoint())).rgb(), ringColour.rgb());
            qml.saveScreenshot(u"components/focus_ring_%1"_qs.arg(dark ? u"dark"_qs : u"light"_qs));

            QTest::keyClick(qml.window(), Qt::Key_Tab);
            QTRY_VERIFY(second->hasActiveFocus());
            QVERIFY(ringOf(second)->isVisible());
            QVERIFY(!ringOf(first)->isVisible());

            // A click gives the focus without a ring.
            qml.click(first);
            QTRY_VERIFY(first->hasActiveFocus());
            QVERIFY(!ringOf(first)->isVisible());
            QVERIFY_NO_QML_WARNINGS(qml);
        }
        ThemeSingleton::instance().setDark(false);
    }

    // An alert shows what it was given, as plain text: its title as its
    // heading, its message under it, and OK, on which it takes the keyboard.
    void anAlertShowsItsTitleAndMessage()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "Item {\n  property alias alert: alert\n"
                                        "  ModalAlert { id: alert; title: 'Couldn\\'t finish <b>setup</b>'; message: 'The disk is full.' }\n}\n",
                                        {}, QSize(480, 320));
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        QObject* alert = root->property("alert").value<QObject*>();
        QVERIFY(QMetaObject::invokeMethod(alert, "open"));
        QQuickItem* ok = qml.find(u"alertOKButton"_qs);
        QVERIFY(ok);
        QTRY_COMPARE(qml.window()->activeFocusItem(), ok);
        QStringList shown;
        const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickText"))
                shown.append(item->property("text").toString());
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        collect(ok->parentItem());
        QCOMPARE(shown, (QStringList{u"Couldn't finish <b>setup</b>"_qs, u"The disk is full."_qs, u"OK"_qs}));
        QCOMPARE(qml.find(u"alertTitle"_qs)->property("text").toString(), u"Couldn't finish <b>setup</b>"_qs);
        qml.saveScreenshot(u"components/modal_alert"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A notice told in a view shows once, as it is told (a screen reader
    // speaks a notification as it shows): not again as its loader lets go of
    // the view, hides it and deletes it.
    void aToldNoticeShowsNoMoreAsItsViewGoes()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText(R"(
import QtQuick
import Ombrix.Components
Item {
    width: 300; height: 200
    property alias loader: loader
    Loader {
        id: loader
        sourceComponent: Item {
            ScreenReaderNotice {
                objectName: "notice"
                Component.onCompleted: tell("Last step")
            }
        }
    }
}
)");
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        QQuickItem* notice = qml.find(u"notice"_qs);
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        int shows = 0;
        connect(notice, &QQuickItem::visibleChanged, this, [&shows, notice] { shows += notice->isVisible() ? 1 : 0; });
        root->property("loader").value<QObject*>()->setProperty("active", false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(shows, 0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The inspector's plain buttons draw their own press area: a click there
    // takes the keyboard focus too (without a ring), and Tab goes on from it.
    void aClickedPlainButtonKeepsTheFocus()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport \""
                                            + QmlHarness::viewUrl(u"Playback"_qs).toString().toUtf8()
                                            + "\"\nRectangle {\n  color: 'white'\n"
                                              "  Row { x: 30; y: 30; spacing: 20\n"
                                              "    PlainButton { objectName: 'first'; text: 'First' }\n"
                                              "    PlainButton { objectName: 'second'; text: 'Second' }\n"
                                              "    PlainButton { objectName: 'third'; text: 'Third' }\n"
                                              "  }\n}\n",
                                        {}, QSize(300, 90));
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        auto* first = qml.find<QQuickItem>(u"first"_qs);
        auto* second = qml.find<QQuickItem>(u"second"_qs);
        auto* third = qml.find<QQuickItem>(u"third"_qs);
        QSignalSpy activated(second, SIGNAL(activated()));
        qml.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(qml.window()));
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QTRY_VERIFY(first->hasActiveFocus());

        qml.click(second);
        QCOMPARE(activated.count(), 1);
        QVERIFY(second->hasActiveFocus());
        QVERIFY(!second->findChild<QQuickItem*>(u"focusRing"_qs)->isVisible());
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QTRY_VERIFY(third->hasActiveFocus());
        QVERIFY(third->findChild<QQuickItem*>(u"focusRing"_qs)->isVisible());
        // Back to the clicked one by keyboard: now with its ring.
        QTest::keyClick(qml.window(), Qt::Key_Backtab);
        QTRY_VERIFY(second->hasActiveFocus());
        QVERIFY(second->findChild<QQuickItem*>(u"focusRing"_qs)->isVisible());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A chosen answer that is clicked, or pressed with Space, again stays
    // checked, as a screen reader reads it; and the check goes with the
    // answer picked next. The same for a screen reader's press or toggle.
    void aChoiceStaysCheckedWhilePickedAgain_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"click", "Space", "press action", "toggle action"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void aChoiceStaysCheckedWhilePickedAgain()
    {
        QFETCH(QString, way);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(R"(
import QtQuick
import Ombrix.Components
Row {
    id: answers
    property string answer: "first"
    property int picks: 0
    component Answer: ChoiceButton {
        width: 80; height: 30; text: objectName
        chosen: answers.answer === objectName
        onPicked: { answers.picks++; answers.answer = objectName }
    }
    Answer { objectName: "first" }
    Answer { objectName: "second" }
}
)",
                                        {}, QSize(200, 60));
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        QQuickItem* first = qml.find(u"first"_qs);
        QQuickItem* second = qml.find(u"second"_qs);
        const auto read = [](QQuickItem* choice) { return QAccessible::queryAccessibleInterface(choice); };
        QCOMPARE(read(first)->role(), QAccessible::RadioButton);
        const auto pick = [&](QQuickItem* choice) {
            if (way == u"click") {
                qml.click(choice);
            } else if (way == u"Space") {
                choice->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(qml.window(), Qt::Key_Space);
            } else {
                read(choice)->actionInterface()->doAction(way == u"press action" ? QAccessibleActionInterface::pressAction()
                                                                                 : QAccessibleActionInterface::toggleAction());
            }
        };
        const auto checks = [&] {
            return QList<bool>{first->property("checked").toBool(), bool(read(first)->state().checked),
                               second->property("checked").toBool(), bool(read(second)->state().checked)};
        };
        QCOMPARE(checks(), (QList<bool>{true, true, false, false}));
        pick(first);
        QCOMPARE(root->property("picks").toInt(), 1);
        QCOMPARE(checks(), (QList<bool>{true, true, false, false}));
        pick(second);
        QCOMPARE(root->property("picks").toInt(), 2);
        QCOMPARE(checks(), (QList<bool>{false, false, true, true}));
        pick(second);
        QCOMPARE(checks(), (QList<bool>{false, false, true, true}));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void surfaceButtonHugsItsLabelPlusPadding()
    {
        QmlHarness qml;
        QQuickItem* button = qml.loadText(surfaceButton(), {}, QSize(240, 120));
        QVERIFY2(button, qPrintable(qml.warnings().join(u"\n"_qs)));
        auto* label = qml.find<QQuickItem>(u"label"_qs);
        QVERIFY(label);
        QCOMPARE(button->implicitWidth(), label->implicitWidth() + 36);
        QCOMPARE(button->implicitHeight(), label->implicitHeight() + 24);
        button->setWidth(button->implicitWidth());
        button->setHeight(button->implicitHeight());
        button->setPosition(QPointF(40, 30));
        qml.saveScreenshot(u"components/surface_button_light"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void surfaceButtonRunsItsActionAfterTheDipForEachClick()
    {
        QmlHarness qml;
        QQuickItem* button = qml.loadText(surfaceButton(), {}, QSize(240, 120));
        QVERIFY2(button, qPrintable(qml.warnings().join(u"\n"_qs)));
        button->setSize(QSizeF(button->implicitWidth(), button->implicitHeight()));
        qml.click(button);
        QCOMPARE(button->property("runs").toInt(), 0); // not yet: 0.08 s later
        QVERIFY(button->property("isPressedDip").toBool());
        qml.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(button->property("runs").toInt(), 2, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!button->property("isPressedDip").toBool(), 3000);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void surfaceButtonHoverGrowsUnlessMotionIsReduced()
    {
        QmlHarness qml;
        QQuickItem* button = qml.loadText(surfaceButton(), {}, QSize(240, 120));
        QVERIFY2(button, qPrintable(qml.warnings().join(u"\n"_qs)));
        button->setSize(QSizeF(button->implicitWidth(), button->implicitHeight()));
        button->setPosition(QPointF(40, 30));
        qml.hover(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->property("isHovered").toBool(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(button->scale() - 1.02) < 0.002, 3000);
        qml.saveScreenshot(u"components/surface_button_hovered"_qs);
        qml.unhover();
        // The spring's tail must be over before the reduced-motion half, or
        // its last frames would be taken for a hover growth.
        QTRY_COMPARE_WITH_TIMEOUT(button->scale(), 1.0, 3000);

        MotionSingleton::instance().setReduceMotion(true);
        qml.hover(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->property("isHovered").toBool(), 3000);
        QTest::qWait(300);
        QCOMPARE(button->scale(), 1.0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The pill button's inner glow follows its rounded ends, as its surface
    // does: no light line runs across its middle (under the pointer too).
    void hoveredPillButtonIsDrawnWhole()
    {
        QmlHarness qml;
        QQuickItem* button = qml.load(QmlHarness::viewUrl(u"Onboarding/OnboardingPrimaryButton.qml"_qs),
                                      {{u"text"_qs, u"Next"_qs}}, QSize(400, 160));
        QVERIFY2(button, qPrintable(qml.warnings().join(u"\n"_qs)));
        button->setSize(QSizeF(button->implicitWidth(), button->implicitHeight()));
        button->setPosition(QPointF(60.3, 40.6));
        qml.hover(button);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(button->scale() - 1.02) < 0.001, 3000);
        QTest::qWait(100);
        qml.saveScreenshot(u"components/pill_button_hovered"_qs);
        const QImage image = qml.grab().convertToFormat(QImage::Format_RGB32);
        const QRectF shown = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        const QColor fill(u"#FF9F6F"_qs);
        // The straight middle of the pill left of its label, inside the glow along its edges.
        const int left = qCeil(shown.left() + shown.height() / 2) - 4, right = qFloor(shown.left() + 60);
        const int top = qCeil(shown.top() + 8), bottom = qFloor(shown.bottom() - 8);
        QStringList seams;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (qAbs(pixel.green() - fill.green()) > 24 || qAbs(pixel.blue() - fill.blue()) > 24)
                    seams.append(u"%1,%2 %3"_qs.arg(x).arg(y).arg(pixel.name()));
            }
        }
        QVERIFY2(seams.isEmpty(), qPrintable(seams.mid(0, 12).join(u"; "_qs)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The raised pill (the onboarding permission step's "Next", where it
    // stands in the window) growing under the pointer and dipping when
    // clicked: at every scale on the way its surface is drawn whole, with no
    // hairline where the pieces of a rounded rectangle would meet.
    void aGrowingSurfacePillHasNoSeam()
    {
        QmlHarness qml;
        QQuickItem* button = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                          "SurfaceButton {\n"
                                          "  text: 'Next'\n"
                                          "  fillColor: '#FF9F6F'; foregroundColor: 'white'; borderColor: '#F4C8B1'\n"
                                          "  innerGlowColor: Qt.rgba(1, 220 / 255, 203 / 255, 0.9)\n"
                                          "  cornerRadius: 200; horizontalPadding: 32; verticalPadding: 0; fixedHeight: 44\n"
                                          "  Text { text: 'Next'; font.family: 'Figtree'; font.pixelSize: 14; color: 'white' }\n"
                                          "}\n",
                                          {}, QSize(1195, 675));
        QVERIFY2(button, qPrintable(qml.warnings().join(u"\n"_qs)));
        button->setSize(QSizeF(114, 44));
        button->setPosition(QPointF(1020, 591));
        QStringList seams;
        // The spring passes every scale from 1 to 1.02 (and the dip's 0.985 of it).
        for (int step = 1; step <= 20 && seams.isEmpty(); ++step) {
            for (const qreal scale : {1 + step * 0.001, (1 + step * 0.001) * 0.985}) {
                button->setScale(scale);
                const QImage image = qml.grab().convertToFormat(QImage::Format_RGB32);
                const QRectF shown = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                // Rows through the fill inside the inner glow, from each round
                // end's middle to the label.
                for (const qreal fromTop : {12.0, shown.height() - 12}) {
                    const int y = qRound(shown.top() + fromTop);
                    for (const auto& [from, to] : {std::pair{shown.left() + 12, shown.left() + 34},
                                                    std::pair{shown.right() - 34, shown.right() - 12}}) {
                        for (int x = qCeil(from); x <= qFloor(to); ++x) {
                            const int here = qGray(image.pixel(x, y));
                            const int around = qGray(image.pixel(x - 1, y)) + qGray(image.pixel(x + 1, y));
                            if (qAbs(2 * here - around) > 12)
                                seams.append(u"scale %1 at %2,%3: %4"_qs.arg(scale).arg(x).arg(y).arg(image.pixelColor(x, y).name()));
                        }
                    }
                }
                if (!seams.isEmpty()) {
                    qml.saveScreenshot(u"components/surface_pill_seam"_qs);
                    break;
                }
            }
        }
        button->setScale(1.02);
        qml.saveScreenshot(u"components/surface_pill_grown"_qs);
        QVERIFY2(seams.isEmpty(), qPrintable(seams.mid(0, 8).join(u"; "_qs)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Emoji in any text draw from the colour emoji font, not as boxes.
    void emojiDrawInColour()
    {
        QmlHarness qml;
        QQuickItem* text = qml.loadText("import QtQuick\nText { text: '\\u2600\\uFE0F \\uD83D\\uDE00'; font.family: 'Figtree'; "
                                        "font.pixelSize: 40; color: 'black' }\n",
                                        {}, QSize(160, 80));
        QVERIFY2(text, qPrintable(qml.warnings().join(u"\n"_qs)));
        qml.saveScreenshot(u"components/emoji"_qs);
        const QImage image = qml.grab().convertToFormat(QImage::Format_RGB32);
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                coloured += image.pixelColor(x, y).hsvSaturation() > 120 ? 1 : 0;
        QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void themeSwitchesWhatComponentsRead()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "Rectangle { width: 120; height: 60; color: Theme.panelSolid\n"
                                        "  property color text: Theme.textPrimary\n"
                                        "  property bool dark: Theme.isDark\n"
                                        "  property bool after: Theme.stylePreviewAfter }\n");
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        QCOMPARE(root->property("text").value<QColor>(), QColor(0x33, 0x33, 0x33));
        QVERIFY(root->property("after").toBool());
        ThemeSingleton::instance().setDark(true);
        QCOMPARE(root->property("text").value<QColor>(), QColor(Qt::white));
        QVERIFY(root->property("dark").toBool());
        QCOMPARE(qml.grab().pixelColor(60, 30), QColor(0x27, 0x2A, 0x3C));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void windowBackgroundDrawsThePalettesFill()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\nWindowBackground {}\n", {},
                                        QSize(600, 400));
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        QTest::qWait(20);
        const QImage light = qml.grab();
        qml.saveScreenshot(u"components/window_background_light"_qs);
        // Warm at the bottom centre-right, blue towards the top-left corner.
        const QColor bottom = light.pixelColor(384 * light.width() / 600, light.height() - 2);
        const QColor corner = light.pixelColor(2, 2);
        QVERIFY2(bottom.red() > bottom.blue(), qPrintable(bottom.name()));
        QVERIFY2(corner.blue() > corner.red(), qPrintable(corner.name()));
        ThemeSingleton::instance().setDark(true);
        QTest::qWait(20);
        qml.saveScreenshot(u"components/window_background_dark"_qs);
        QVERIFY(qml.grab().pixelColor(300, 200).lightness() < 80);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void innerGlowDefaultsToItsRadiusAndTakesNoClicks()
    {
        InnerGlowItem glow;
        glow.setRadius(3);
        QCOMPARE(glow.spread(), 3.0);
        QCOMPARE(glow.blur(), 3.0);
        glow.setSpread(1);
        glow.setBlur(6);
        QCOMPARE(glow.spread(), 1.0);
        QCOMPARE(glow.blur(), 6.0);
        QCOMPARE(glow.acceptedMouseButtons(), Qt::NoButton);

        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport QtQuick.Controls\nimport Ombrix.Components\n"
                                        "Item { width: 160; height: 80; property int clicks: 0\n"
                                        "  Button { id: b; objectName: 'button'; anchors.fill: parent; text: 'Under'; onClicked: parent.clicks++ }\n"
                                        "  InnerGlow { anchors.fill: parent; color: 'white'; cornerRadius: 8; radius: 3 } }\n");
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        qml.click(root);
        QCOMPARE(root->property("clicks").toInt(), 1);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The blur as defined pixel by pixel: three rounds of a horizontal then a
    // vertical box of 2r+1 pixels, the outside transparent, each channel's
    // sum divided by the box's size. A wide and a tall image, rows padded
    // past their pixels (the blur must step by the row's bytes), a box
    // wider than the image.
    // Saturation moves each colour away from or towards its grey of the same
    // luminance; grey and transparent pixels stay as they are.
    void saturationScalesAboutTheLuminance_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<QRgb>("expected");
        // Luminance of (200, 100, 50): 0.2126·200 + 0.7152·100 + 0.0722·50 = 117.65.
        QTest::newRow("boosted") << qRgba(200, 100, 50, 255) << 1.04 << qRgba(203, 99, 47, 255);
        QTest::newRow("unchanged at 1") << qRgba(200, 100, 50, 255) << 1.0 << qRgba(200, 100, 50, 255);
        QTest::newRow("grey stays grey") << qRgba(120, 120, 120, 255) << 1.04 << qRgba(120, 120, 120, 255);
        QTest::newRow("none is grey") << qRgba(200, 100, 50, 255) << 0.0 << qRgba(118, 118, 118, 255);
        QTest::newRow("clamped to alpha") << qRgba(128, 0, 0, 128) << 2.0 << qRgba(128, 0, 0, 128);
        QTest::newRow("transparent") << qRgba(0, 0, 0, 0) << 1.04 << qRgba(0, 0, 0, 0);
    }
    void saturationScalesAboutTheLuminance()
    {
        QFETCH(QRgb, pixel);
        QFETCH(qreal, factor);
        QFETCH(QRgb, expected);
        // The premultiplied values as stored.
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        reinterpret_cast<QRgb*>(image.scanLine(0))[0] = pixel;
        saturateImage(image, factor);
        QCOMPARE(QColor::fromRgba(reinterpret_cast<const QRgb*>(image.constScanLine(0))[0]), QColor::fromRgba(expected));
    }

    void blurMatchesTheBoxBlurDefinition_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("paddingPixels");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("wide") << QSize(23, 9) << 0 << 4.0;
        QTest::newRow("tall, padded rows") << QSize(7, 19) << 5 << 6.0;
        QTest::newRow("box wider than the image") << QSize(5, 4) << 3 << 16.0;
    }

    void blurMatchesTheBoxBlurDefinition()
    {
        QFETCH(QSize, size);
        QFETCH(int, paddingPixels);
        QFETCH(qreal, radius);
        const int stride = size.width() + paddingPixels;
        std::vector<QRgb> memory;
        QImage image = blurPattern(memory, size, paddingPixels);

        QImage expected = image.copy();
        const int box = int(std::round(radius / 2));
        const auto pass = [&](bool horizontal) {
            const QImage in = expected.copy();
            for (int y = 0; y < in.height(); ++y)
                for (int x = 0; x < in.width(); ++x) {
                    int sum[4] = {0, 0, 0, 0};
                    for (int k = -box; k <= box; ++k) {
                        const QPoint at = horizontal ? QPoint(x + k, y) : QPoint(x, y + k);
                        if (!in.rect().contains(at))
                            continue;
                        const QRgb c = in.pixel(at);
                        sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c), sum[3] += qAlpha(c);
                    }
                    const int n = 2 * box + 1;
                    expected.setPixel(x, y, qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n));
                }
        };
        for (int round = 0; round < 3; ++round) {
            pass(true);
            pass(false);
        }

        blurImage(image, radius);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                QVERIFY2(image.pixel(x, y) == expected.pixel(x, y),
                         qPrintable(QStringLiteral("(%1, %2): %3 instead of %4")
                                        .arg(x).arg(y).arg(image.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16)));
            // The padding past each row is left alone.
            for (int x = size.width(); x < stride; ++x)
                QCOMPARE(memory[size_t(y) * stride + x], qRgba(1, 2, 3, 4));
        }
    }

    // The Gaussian blur against its definition (each pass a weighted sum of
    // the neighbours within three deviations, outside the image
    // transparent), within a level for rounding: rows of odd and even
    // lengths, a reach wider than the image, and padding past each row
    // left alone.
    void gaussianBlurMatchesItsDefinition_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("paddingPixels");
        QTest::addColumn<qreal>("deviation");
        QTest::newRow("wide, odd row") << QSize(23, 9) << 0 << 1.3;
        QTest::newRow("tall, padded rows") << QSize(6, 19) << 5 << 2.0;
        QTest::newRow("reach wider than the image") << QSize(5, 4) << 3 << 6.0;
    }
    void gaussianBlurMatchesItsDefinition()
    {
        QFETCH(QSize, size);
        QFETCH(int, paddingPixels);
        QFETCH(qreal, deviation);
        const int stride = size.width() + paddingPixels;
        std::vector<QRgb> memory;
        QImage image = blurPattern(memory, size, paddingPixels);

        QImage expected = image.copy();
        const int reach = int(std::ceil(3 * deviation));
        const auto weight = [&](int k) { return std::exp(-(k * k) / (2 * deviation * deviation)); };
        double total = 0;
        for (int k = -reach; k <= reach; ++k)
            total += weight(k);
        const auto pass = [&](bool horizontal) {
            const QImage in = expected.copy();
            for (int y = 0; y < in.height(); ++y)
                for (int x = 0; x < in.width(); ++x) {
                    double sum[4] = {0, 0, 0, 0};
                    for (int k = -reach; k <= reach; ++k) {
                        const QPoint at = horizontal ? QPoint(x + k, y) : QPoint(x, y + k);
                        if (!in.rect().contains(at))
                            continue;
                        const QRgb c = in.pixel(at);
                        const double w = weight(k) / total;
                        sum[0] += w * qRed(c), sum[1] += w * qGreen(c), sum[2] += w * qBlue(c), sum[3] += w * qAlpha(c);
                    }
                    expected.setPixel(x, y, qRgba(qRound(sum[0]), qRound(sum[1]), qRound(sum[2]), qRound(sum[3])));
                }
        };
        pass(true);
        pass(false);

        gaussianBlurImage(image, deviation);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb got = image.pixel(x, y), want = expected.pixel(x, y);
                const int apart = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                            std::abs(qBlue(got) - qBlue(want)), std::abs(qAlpha(got) - qAlpha(want))});
                QVERIFY2(apart <= 1, qPrintable(QStringLiteral("(%1, %2): %3 instead of %4")
                                                    .arg(x).arg(y).arg(got, 8, 16).arg(want, 8, 16)));
            }
            for (int x = size.width(); x < stride; ++x)
                QCOMPARE(memory[size_t(y) * stride + x], qRgba(1, 2, 3, 4));
        }
    }

    // A glow or a shadow as large as a window is drawn small and stretched:
    // the same picture as one drawn whole, on one or both axes, at one and
    // two pixels per point.
    void stretchedGlowMatchesOneDrawnWhole_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("shadow");
        QTest::newRow("glow, both axes") << QSizeF(300, 200) << 1.0 << false;
        QTest::newRow("glow, width only, 2x") << QSizeF(240, 40) << 2.0 << false;
        QTest::newRow("shadow, both axes") << QSizeF(320, 180) << 1.0 << true;
        QTest::newRow("shadow, height only, 2x") << QSizeF(60, 260) << 2.0 << true;
    }

    void stretchedGlowMatchesOneDrawnWhole()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, dpr);
        QFETCH(bool, shadow);
        const qreal radius = 14, blur = 6, stroke = 3, offset = 4, margin = 16;
        // As the glow and the shadow items draw themselves.
        const auto draw = [&](QPainter* painter, QSizeF at) {
            QImage layer((at * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(dpr);
            layer.fill(Qt::transparent);
            const QRectF area(QPointF(0, 0), at);
            const QRectF shape = shadow ? area.adjusted(margin, margin, -margin, -margin) : area;
            {
                QPainter p(&layer);
                p.setRenderHint(QPainter::Antialiasing);
                if (shadow) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor(0, 0, 0, 90));
                    p.drawRoundedRect(shape.translated(0, offset), radius, radius);
                } else {
                    p.setPen(QPen(QColor(255, 255, 255, 200), stroke));
                    p.drawRoundedRect(area.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), radius, radius);
                }
            }
            blurImage(layer, blur * dpr);
            QPainterPath clip;
            if (shadow)
                clip.addRect(area);
            QPainterPath rounded;
            rounded.addRoundedRect(shape, radius, radius);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setClipPath(shadow ? clip.subtracted(rounded) : rounded);
            painter->drawImage(area, layer);
        };
        const qreal edge = (shadow ? margin + offset : stroke) + radius + blurReach(blur * dpr) / dpr;
        const auto picture = [&](bool stretched) {
            QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            if (stretched)
                paintStretched(&painter, size, edge, dpr, draw);
            else
                draw(&painter, size);
            return image;
        };
        const QImage whole = picture(false), stretched = picture(true);
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = stretched.pixel(x, y);
                const int difference = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                                 std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (difference > worst)
                    worst = difference, worstAt = QPoint(x, y);
            }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1 at (%2, %3)").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
        // The picture is not empty where the glow or the shadow lies.
        QVERIFY(qAlpha(whole.pixel(whole.width() / 2, int((shadow ? size.height() - margin + 2 : 1) * dpr))) > 0);
    }

    // A painted item shows its one picture, and paints a new one when a
    // property changes or it is resized (not a stretched or stale copy).
    void paintedItemsRepaintOnChangeAndResize()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "Rectangle { color: 'black'\n"
                                        "  InnerGlow { objectName: 'glow'; width: 100; height: 60; color: '#ff0000'\n"
                                        "    radius: 4; blur: 0 } }\n",
                                        {}, QSize(200, 60));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* glow = root->findChild<QQuickItem*>(QStringLiteral("glow"));
        QVERIFY(glow);
        auto edge = [&](int x) { return qml.grab().convertToFormat(QImage::Format_RGB32).pixelColor(x, 30); };
        QVERIFY2(edge(1).red() > 200 && edge(1).blue() < 40, qPrintable(edge(1).name()));
        QCOMPARE(edge(50), QColor(Qt::black));

        glow->setProperty("color", QColor(0, 0, 255));
        QTRY_VERIFY2(edge(1).blue() > 200 && edge(1).red() < 40, qPrintable(edge(1).name()));

        // Wider, the glow runs along the new right edge, and the middle stays dark.
        glow->setWidth(180);
        QTRY_VERIFY2(edge(178).blue() > 200, qPrintable(edge(178).name()));
        QCOMPARE(edge(98), QColor(Qt::black));

        // Changed while hidden, it shows the change when it shows again.
        glow->setVisible(false);
        QTRY_COMPARE(edge(1), QColor(Qt::black));
        glow->setProperty("color", QColor(0, 255, 0));
        glow->setVisible(true);
        QTRY_VERIFY2(edge(1).green() > 200 && edge(1).blue() < 40, qPrintable(edge(1).name()));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The bloom: each cell's colour spills past it, fading with distance;
    // no colour, no bloom.
    void bloomGridGlowsInItsCellsColours()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "Rectangle { color: 'black'\n"
                                        "  BloomGrid { objectName: 'bloom'; width: 100; height: 60; margin: 20; columns: 2\n"
                                        "    cellSize: 20; gap: 20; cornerRadius: 4; deviation: 3; colors: ['#ff0000', 'transparent'] } }\n",
                                        {}, QSize(100, 60));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        const QImage image = qml.grab().convertToFormat(QImage::Format_RGB32);
        const QColor centre = image.pixelColor(30, 30);
        QVERIFY2(centre.red() > 120 && centre.green() < 40 && centre.blue() < 40, qPrintable(centre.name()));
        // Past the cell's edge the red fades out.
        const int near = image.pixelColor(44, 30).red(), far = image.pixelColor(52, 30).red();
        QVERIFY2(near > 10 && near < centre.red() && far < near, qPrintable(QStringLiteral("%1 %2").arg(near).arg(far)));
        // The second cell has no colour.
        QCOMPARE(image.pixelColor(70, 30), QColor(Qt::black));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The picture is taken of the (opaque) source as it shows and is blurred;
    // the source hides under it.
    void blurredSnapshotShowsItsHiddenSourceBlurred()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "Item { Rectangle { anchors.fill: parent; color: 'white' }\n"
                                        "  Rectangle { id: source; x: 10; y: 10; width: 80; height: 80; color: 'white'; opacity: snapshot.ready ? 0 : 1\n"
                                        "    Rectangle { x: 20; y: 20; width: 40; height: 40; color: 'black' } }\n"
                                        "  BlurredSnapshot { id: snapshot; objectName: 'snapshot'; anchors.fill: parent; source: source; deviation: 3\n"
                                        "    visible: false } }\n",
                                        {}, QSize(100, 100));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        auto* snapshot = qml.find(QStringLiteral("snapshot"));
        QTRY_COMPARE(qGray(qml.grab().pixel(35, 50)), 0); // sharp
        snapshot->setVisible(true);
        QTRY_VERIFY(snapshot->property("ready").toBool());
        QTRY_VERIFY(qGray(qml.grab().pixel(50, 50)) < 40);
        const QImage image = qml.grab();
        // The square's edge is soft: grey just inside and outside it.
        const int inside = qGray(image.pixel(31, 50)), outside = qGray(image.pixel(28, 50));
        QVERIFY2(inside > 40 && inside < 200 && outside > inside && outside < 250,
                 qPrintable(QStringLiteral("%1 %2").arg(inside).arg(outside)));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A page that is translucent over what lies under it, with a 1-point
    // opaque divider as pages have, taken as it shows: blurred, it keeps its
    // light or dark look (taken alone, the software renderer would give it
    // no alpha: black where it is transparent, darkened where translucent),
    // and what is drawn over the snapshot stays out of its picture.
    void aSnapshotAsShownKeepsATranslucentPageItsLook_data()
    {
        QTest::addColumn<QColor>("under");
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<QColor>("divider");
        QTest::newRow("light") << QColor(0xF4, 0xEC, 0xEE) << QColor(255, 255, 255, 150) << QColor(0xE7, 0xE5, 0xE3);
        QTest::newRow("dark") << QColor(0x1D, 0x24, 0x37) << QColor(0, 0, 0, 90) << QColor(0x3A, 0x3F, 0x4C);
    }
    void aSnapshotAsShownKeepsATranslucentPageItsLook()
    {
        QFETCH(QColor, under);
        QFETCH(QColor, panel);
        QFETCH(QColor, divider);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(
            "import QtQuick\nimport Ombrix.Components\n"
            "Item { property bool blurred: false; property bool overlay: blurred\n"
            "  property color under; property color panel; property color divider\n"
            "  Rectangle { anchors.fill: parent; color: parent.under }\n"
            "  Item { id: page; x: 10; y: 10; width: 100; height: 100; opacity: snapshot.ready ? 0 : 1\n"
            "    Rectangle { width: 60; height: 100; color: root.panel }\n"
            "    Rectangle { y: 50; width: 100; height: 1; color: root.divider } }\n"
            "  BlurredSnapshot { id: snapshot; objectName: 'snapshot'; anchors.fill: page; source: page; deviation: 3\n"
            "    asShown: true; visible: root.blurred }\n"
            "  Rectangle { x: 70; y: 70; width: 20; height: 20; radius: 4; color: 'red'; visible: root.overlay }\n"
            "  id: root }\n",
            {{u"under"_qs, under}, {u"panel"_qs, panel}, {u"divider"_qs, divider}}, QSize(120, 120));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        const QImage sharp = qml.grab();
        root->setProperty("blurred", true);
        QTRY_VERIFY(qml.find(QStringLiteral("snapshot"))->property("ready").toBool());
        root->setProperty("overlay", false);
        const QImage blurred = qml.grab();

        // Away from the picture's edges the blur keeps the page's mean colour.
        const QRect inside(20, 20, 80, 80);
        const auto before = meanColour(sharp, inside), after = meanColour(blurred, inside);
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(after[c] - before[c]) < 3,
                     qPrintable(QStringLiteral("channel %1: %2 against %3").arg(c).arg(after[c]).arg(before[c])));
        // Where the page is transparent what lies under it shows...
        const QColor bare = blurred.pixelColor(100, 30);
        QVERIFY2(std::abs(bare.red() - under.red()) < 3 && std::abs(bare.green() - under.green()) < 3
                     && std::abs(bare.blue() - under.blue()) < 3,
                 qPrintable(bare.name()));
        // The overlay left no red in the picture...
        const auto redness = [](QRgb p) { return qRed(p) - qGreen(p); };
        QVERIFY2(redness(blurred.pixel(80, 80)) < redness(sharp.pixel(80, 80)) + 8, qPrintable(blurred.pixelColor(80, 80).name()));
        // ...and the divider is softened.
        const auto across = [](const QImage& image) { return std::abs(qGray(image.pixel(80, 60)) - qGray(image.pixel(80, 56))); };
        QVERIFY2(across(blurred) * 2 < across(sharp), qPrintable(QStringLiteral("%1 %2").arg(across(blurred)).arg(across(sharp))));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // Faded or turned by an item over both, the window does not show the
    // source as it is: its picture is then taken of the source alone, and
    // once the fade is over the blurred source looks as the sharp one did.
    void aSnapshotAsShownUnderAFadeTakesItsSourceAlone_data()
    {
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<qreal>("rotation");
        QTest::newRow("faded") << 0.5 << 0.0;
        QTest::newRow("turned") << 1.0 << 90.0;
    }
    void aSnapshotAsShownUnderAFadeTakesItsSourceAlone()
    {
        QFETCH(qreal, opacity);
        QFETCH(qreal, rotation);
        QmlHarness qml;
        QQuickItem* root = qml.loadText(
            "import QtQuick\nimport Ombrix.Components\n"
            "Rectangle { color: 'white'\n"
            "  Item { objectName: 'over'; x: 10; y: 10; width: 100; height: 100\n"
            "    Row { id: source; opacity: snapshot.ready ? 0 : 1\n"
            "      Rectangle { width: 50; height: 100; color: 'red' }\n"
            "      Rectangle { width: 50; height: 100; color: 'blue' } }\n"
            "    BlurredSnapshot { id: snapshot; objectName: 'snapshot'; anchors.fill: source; source: source; deviation: 3\n"
            "      asShown: true; visible: false } } }\n",
            {}, QSize(120, 120));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* over = qml.find(QStringLiteral("over"));
        over->setRotation(rotation);
        const QImage sharp = qml.grab();
        over->setOpacity(opacity);
        qml.find(QStringLiteral("snapshot"))->setVisible(true);
        QTRY_VERIFY(qml.find(QStringLiteral("snapshot"))->property("ready").toBool());
        over->setOpacity(1);
        const QImage blurred = qml.grab();
        // Each side of the window, away from where red meets blue.
        for (const QRect& side : {QRect(20, 20, 80, 25), QRect(20, 75, 80, 25), QRect(20, 20, 25, 80), QRect(75, 20, 25, 80)}) {
            const auto before = meanColour(sharp, side), after = meanColour(blurred, side);
            for (int c = 0; c < 3; ++c)
                QVERIFY2(std::abs(after[c] - before[c]) < 4, qPrintable(QStringLiteral("%1,%2 channel %3: %4 against %5")
                                                                           .arg(side.x()).arg(side.y()).arg(c)
                                                                           .arg(after[c]).arg(before[c])));
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A live snapshot takes a picture for every frame: a change of its source
    // and of its deviation show without anything else asked. A narrow blur
    // is made at the screen's own pixels even where wide ones use fewer.
    void aLiveSnapshotFollowsItsSourceAndDeviation()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "Rectangle { color: 'white'\n"
                                        "  Item { opacity: snapshot.ready ? 0 : 1\n"
                                        "    Rectangle { id: source; objectName: 'source'; x: 10; y: 10; width: 80; height: 80; color: 'white'\n"
                                        "      Rectangle { objectName: 'square'; x: 20; y: 20; width: 40; height: 40; color: 'black' } } }\n"
                                        "  BlurredSnapshot { id: snapshot; objectName: 'snapshot'; anchors.fill: parent; source: source\n"
                                        "    live: true; deviation: 4; margin: 12; pictureScale: 0.5 } }\n",
                                        {}, QSize(100, 100));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* snapshot = qml.find(QStringLiteral("snapshot"));
        QTRY_VERIFY(snapshot->property("ready").toBool());
        // The square's left edge (x 30) along its middle: how far from white
        // to black it takes.
        const auto edge = [&] {
            const QImage image = qml.grab();
            return qGray(image.pixel(27, 50)) - qGray(image.pixel(32, 50));
        };
        QTRY_VERIFY2(edge() < 150, qPrintable(QString::number(edge())));
        snapshot->setProperty("deviation", 0.5);
        QTRY_VERIFY2(edge() > 200, qPrintable(QString::number(edge())));
        qml.find(QStringLiteral("square"))->setProperty("color", QColor(Qt::red));
        QTRY_VERIFY(qRed(qml.grab().pixel(50, 50)) > 200 && qGreen(qml.grab().pixel(50, 50)) < 60);
        QCOMPARE(BlurredSnapshotItem::pictureFraction(4, 0.5, 1), 0.5);
        QCOMPARE(BlurredSnapshotItem::pictureFraction(1, 0.5, 2), 0.5);
        QCOMPARE(BlurredSnapshotItem::pictureFraction(1.5, 0.5, 1), 1.0);
        QCOMPARE(BlurredSnapshotItem::pictureFraction(0, 0.5, 1), 1.0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // With a margin the blur spreads past the source and fades out there, at
    // half the pixels too; without one it ends at the source's edge.
    void blurredSnapshotEdgesFadePastTheSource_data()
    {
        QTest::addColumn<qreal>("margin");
        QTest::addColumn<qreal>("pictureScale");
        QTest::newRow("no margin") << 0.0 << 1.0;
        QTest::newRow("margin") << 12.0 << 1.0;
        QTest::newRow("margin, half the pixels") << 12.0 << 0.5;
    }
    void blurredSnapshotEdgesFadePastTheSource()
    {
        QFETCH(qreal, margin);
        QFETCH(qreal, pictureScale);
        QmlHarness qml;
        const QByteArray text = "import QtQuick\nimport Ombrix.Components\n"
                                "Rectangle { color: '#3C5A78'\n"
                                "  Rectangle { id: source; x: 30; y: 30; width: 60; height: 60; color: 'white'; opacity: snapshot.ready ? 0 : 1 }\n"
                                "  BlurredSnapshot { id: snapshot; objectName: 'snapshot'; anchors.fill: parent; source: source; deviation: 4\n"
                                "    margin: " + QByteArray::number(margin) + "; pictureScale: " + QByteArray::number(pictureScale) + " } }\n";
        QQuickItem* root = qml.loadText(text, {}, QSize(120, 120));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QTRY_VERIFY(qml.find(QStringLiteral("snapshot"))->property("ready").toBool());
        QTest::qWait(50);
        const QImage image = qml.grab();
        const QRgb page = qRgb(0x3C, 0x5A, 0x78);
        // The share of white left of the source's edge (x 30), along its middle.
        const auto white = [&](int x) { return qreal(qRed(image.pixel(x, 60)) - qRed(page)) / (255 - qRed(page)); };
        QVERIFY2(white(40) > 0.9, qPrintable(QString::number(white(40))));
        if (margin == 0) {
            QVERIFY2(white(27) < 0.02, qPrintable(QString::number(white(27))));
        } else {
            QVERIFY2(white(30) > 0.3 && white(30) < 0.7, qPrintable(QString::number(white(30))));
            QVERIFY2(white(25) > 0.05 && white(25) < white(30), qPrintable(QString::number(white(25))));
            QVERIFY2(white(15) < 0.02, qPrintable(QString::number(white(15))));
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void applicationFontsAreLoaded()
    {
        QmlHarness qml; // installs the fonts
        QVERIFY(QFile::exists(u":/ombrix/fonts/Figtree-Regular.ttf"_qs));
        const QStringList families = QFontDatabase::families();
        for (const QString& family : {u"Figtree"_qs, u"Nunito"_qs, u"Instrument Serif"_qs})
            QVERIFY2(families.contains(family), qPrintable(family + u" not in "_qs + families.join(u", "_qs)));
        QVERIFY(QFontDatabase::styles(u"Figtree"_qs).contains(u"SemiBold"_qs));
    }

    void everySymbolNameHasAnIcon()
    {
        for (const QString& name : SymbolNames::allNames()) {
            const std::optional<QString> file = SymbolNames::iconFile(name);
            QVERIFY2(file && QFile::exists(SymbolNames::resourcePath(*file)), qPrintable(name));
            const QImage image = SymbolImageProvider::render(name, Qt::red, QSize(24, 24));
            QVERIFY2(!image.isNull(), qPrintable(name));
            bool painted = false;
            for (int y = 0; y < image.height() && !painted; ++y)
                for (int x = 0; x < image.width() && !painted; ++x)
                    painted = qAlpha(image.pixel(x, y)) > 0;
            QVERIFY2(painted, qPrintable(name));
        }
        QVERIFY(SymbolNames::iconFile(u"sparkles"_qs));
        QVERIFY(SymbolNames::iconFile(u"checkmark.circle.fill"_qs));
    }

    // Pages built anew ask for the same symbols again: each is drawn once
    // per colour and size, and what is kept is what a new drawing gives.
    void aSymbolIsDrawnOncePerColourAndSize()
    {
        SymbolImageProvider provider;
        QSize size;
        const QImage first = provider.requestImage(u"sparkles?color=%23ff0000"_qs, &size, QSize(24, 24));
        QCOMPARE(size, QSize(24, 24));
        QCOMPARE(provider.requestImage(u"sparkles?color=%23ff0000"_qs, &size, QSize(24, 24)), first);
        QCOMPARE(provider.renderCount(), 1);
        QCOMPARE(first, SymbolImageProvider::render(u"sparkles"_qs, QColor(Qt::red), QSize(24, 24)));

        const QImage green = provider.requestImage(u"sparkles?color=%2300ff00"_qs, &size, QSize(24, 24));
        QCOMPARE(green, SymbolImageProvider::render(u"sparkles"_qs, QColor(Qt::green), QSize(24, 24)));
        const QImage larger = provider.requestImage(u"sparkles?color=%23ff0000"_qs, &size, QSize(48, 48));
        QCOMPARE(size, QSize(48, 48));
        QCOMPARE(provider.requestImage(u"checkmark.circle.fill?color=%23ff0000"_qs, &size, QSize(24, 24)),
                 SymbolImageProvider::render(u"checkmark.circle.fill"_qs, QColor(Qt::red), QSize(24, 24)));
        QCOMPARE(provider.renderCount(), 4);
    }

    void aSymbolMissingFromTheTableFailsTheView()
    {
        QmlHarness qml;
        QVERIFY(qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                             "Row { SymbolImage { name: 'sparkles'; color: 'orange'; size: 24 }\n"
                             "      SymbolImage { name: 'checkmark.circle.fill'; color: 'green'; size: 24 } }\n"));
        QTest::qWait(20);
        qml.saveScreenshot(u"components/symbols"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);

        QVERIFY(qml.loadText("import QtQuick\nimport Ombrix.Components\nSymbolImage { name: 'no.such.symbol' }\n"));
        QTRY_VERIFY_WITH_TIMEOUT(qml.warnings().join(u'\n').contains(u"no.such.symbol"_qs), 3000);
    }

    void faviconViewWithoutTextsIsATransparentSquare()
    {
        QmlHarness qml;
        QQuickItem* view = qml.loadText("import QtQuick\nimport Ombrix.Components\nFaviconImage { size: 20 }\n");
        QVERIFY2(view, qPrintable(qml.warnings().join(u"\n"_qs)));
        QCOMPARE(view->width(), 20.0);
        QCOMPARE(view->height(), 20.0);
        QVERIFY(!view->property("hasImage").toBool());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void faviconModelKeysAndSilhouettes()
    {
        FaviconImageModel model;
        model.setPrimaryRaw(u"  "_qs);
        model.setFallbackRaw(u" Safari "_qs);
        QCOMPARE(model.requestKey(), u"Safari|||"_qs);
        QCOMPARE(FaviconImageModel::effectivePrimaryRaw(u"Mail"_qs, u"Safari"_qs), u"Mail"_qs);
        model.setSecondaryHost(u"example.com"_qs);
        QCOMPARE(model.requestKey(), u"Safari|||example.com"_qs);
        FaviconImageModel empty;
        QVERIFY(!empty.hasLookupSource());
    }

    void aMonogramStandsInForAMissingIcon()
    {
        FaviconService::Config config;
        config.assetImage = [](const QString& name) {
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            return name == u"SafariFavicon"_qs ? image : QImage();
        };
        config.applicationIcon = [](const QString&) { return QImage(); };
        config.resolve = [](const QString&) { return QList<QHostAddress>(); };
        config.reportFailure = [] {};
        FaviconService service(config);
        FaviconImageModel::setService(&service);
        {
            FaviconImageModel terminal;
            terminal.setPrimaryRaw(u" terminal "_qs);
            QCOMPARE(terminal.monogram(), u"T"_qs);
            FaviconImageModel coder;
            coder.setSecondaryRaw(u"\U0001F469\u200D\U0001F4BB Dev"_qs);
            QCOMPARE(coder.monogram(), u"\U0001F469\u200D\U0001F4BB"_qs); // one character as a person sees it
            FaviconImageModel safari;
            safari.setPrimaryRaw(u"Safari"_qs);
            QVERIFY(safari.hasImage());
            QCOMPARE(safari.monogram(), QString());
            FaviconImageModel nameless;
            QCOMPARE(nameless.monogram(), QString());
        }
        FaviconImageModel::setService(nullptr);
    }

    void onlyDarkGlyphsInTheDarkThemeAndTheTwoLogosAreSilhouettes()
    {
        FaviconService::Config config;
        config.assetImage = [](const QString&) {
            QImage glyph(24, 24, QImage::Format_ARGB32);
            glyph.fill(Qt::transparent);
            for (int y = 6; y < 18; ++y)
                for (int x = 6; x < 18; ++x)
                    glyph.setPixelColor(x, y, Qt::black);
            return glyph;
        };
        config.resolve = [](const QString&) { return QList<QHostAddress>(); };
        config.reportFailure = [] {};
        FaviconService service(config);
        FaviconImageModel::setService(&service);
        {
            FaviconImageModel safari;
            safari.setPanelSolid(QColor(0x27, 0x2A, 0x3C));
            safari.setPrimaryRaw(u"Safari"_qs);
            QVERIFY(safari.hasImage()); // known on the first frame
            QVERIFY(!safari.silhouette());
            safari.setIsDark(true);
            QVERIFY(safari.silhouette());
            QVERIFY(safari.source().toString().contains(u"tint="_qs));

            FaviconImageModel github;
            github.setPrimaryRaw(u"GitHub"_qs);
            QVERIFY(github.silhouette()); // whatever the theme
        }
        FaviconImageModel::setService(nullptr);
    }

    void confettiStaysHiddenUntilTheTriggerChanges()
    {
        QmlHarness qml;
        QQuickItem* root = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                        "ConfettiBurst { width: 400; height: 300; trigger: 3 }\n", {}, QSize(400, 300));
        QVERIFY2(root, qPrintable(qml.warnings().join(u"\n"_qs)));
        const auto visiblePieces = [root] {
            int count = 0;
            for (QQuickItem* child : root->childItems())
                count += child->width() == 6 && child->opacity() > 0 ? 1 : 0; // the pieces, not their repeater
            return count;
        };
        QCOMPARE(visiblePieces(), 0);
        QCOMPARE(root->acceptedMouseButtons(), Qt::NoButton);
        root->setProperty("trigger", 4);
        QTRY_COMPARE_WITH_TIMEOUT(visiblePieces(), 60, 1000);
        QTest::qWait(400);
        qml.saveScreenshot(u"components/confetti"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(visiblePieces(), 0, 5000);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void pressScaleButtonShrinksItsLabelOnly()
    {
        QmlHarness qml;
        QQuickItem* button = qml.loadText("import QtQuick\nimport Ombrix.Components\n"
                                          "PressScaleButton { text: 'Edit'; width: 100; height: 40\n"
                                          "  contentItem: Rectangle { objectName: 'label'; color: 'tan' } }\n",
                                          {}, QSize(100, 40));
        QVERIFY2(button, qPrintable(qml.warnings().join(u"\n"_qs)));
        auto* label = qml.find<QQuickItem>(u"label"_qs);
        QVERIFY(label);
        const QPoint centre(50, 20);
        QTest::mousePress(qml.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(label->scale() - 0.97) < 0.002, 3000);
        QCOMPARE(button->width(), 100.0);
        QTest::mouseRelease(qml.window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(label->scale() - 1.0) < 0.002, 3000);
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(ComponentsTest)
#include "tst_components.moc"
