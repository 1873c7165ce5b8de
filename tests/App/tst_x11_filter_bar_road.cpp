// The Day view's category filter bar in the whole program, at the window's
// first size (1195 × 675) with a new user's seven categories, which do not
// all fit: read from the accessibility tree, every chip that shows lies whole
// inside the chip row and clear of the edit button, in light and in dark;
// the mouse wheel over the row brings the last ones ("Personal", "Idle") into
// view the same way.

#include "Core/Storage/CategoryPresets.h"
#include "Core/Storage/TimelineCategory.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/FakeDesktopPortal.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>

namespace {

QStringList chipNames(const QList<TimelineCategory>& categories)
{
    QStringList names;
    for (const TimelineCategory& category : categories)
        names << category.name;
    return names;
}

// Waits until the screen holds still (the window's entrance over): two grabs
// 400 ms apart alike, at most ten seconds.
void waitForStillScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QImage previous = screen->grabWindow(0).toImage();
    for (int i = 0; i < 25; ++i) {
        QTest::qWait(400);
        QImage next = screen->grabWindow(0).toImage();
        if (next == previous)
            return;
        previous = next;
    }
}

// A node's place once three reads 400 ms apart agree (empty after ten seconds).
QRect steadyExtents(const AppSandbox& sandbox, const QString& name)
{
    QRect last = sandbox.accessibleExtents(name, {}, 5000);
    int same = 0;
    for (int i = 0; i < 25 && same < 2; ++i) {
        QTest::qWait(400);
        const QRect next = sandbox.accessibleExtents(name, {}, 2000);
        same = next == last ? same + 1 : 0;
        last = next;
    }
    return same >= 2 ? last : QRect();
}

// The chips that show lie whole in the chip row, which runs from `rowLeft`
// (its first chip's start, read before any scroll) to 8 points before the
// edit button, and none of them under the edit button. Returns the names of
// those that show, in the row's order. (The row's own place in the tree is
// not read: Qt reports a group's place off by a few points in some runs.)
QStringList checkShowingChips(const AppSandbox& sandbox, const QStringList& names, int rowLeft)
{
    const QRect pencil = steadyExtents(sandbox, QStringLiteral("Edit categories"));
    if (pencil.isEmpty()) {
        QTest::qFail("no edit button in the tree", __FILE__, __LINE__);
        return {};
    }
    const int rowRight = pencil.left() - 8;
    // The chips in the tree: the nodes under the row (its grouping node).
    QStringList inRow;
    int rowDepth = -1;
    for (const AccessibleNode& node : AccessibleTree::nodes(sandbox.accessibleTree())) {
        if (rowDepth >= 0 && node.depth <= rowDepth)
            break;
        if (rowDepth >= 0 && node.isShowing())
            inRow << node.name;
        else if (node.name == QLatin1String("Category filter"))
            rowDepth = node.depth;
    }
    QStringList showing;
    for (const QString& name : names) {
        if (!inRow.contains(name))
            continue;
        const QRect chip = steadyExtents(sandbox, name);
        if (chip.isEmpty())
            continue;
        showing << name;
        const QString where = QStringLiteral("%1 at %2..%3, row %4..%5, edit button %6..%7")
                                  .arg(name)
                                  .arg(chip.left())
                                  .arg(chip.right())
                                  .arg(rowLeft)
                                  .arg(rowRight)
                                  .arg(pencil.left())
                                  .arg(pencil.right());
        if (chip.left() < rowLeft - 1 || chip.right() > rowRight + 1 || chip.intersects(pencil)) {
            QTest::qFail(qPrintable(where), __FILE__, __LINE__);
            return {};
        }
    }
    return showing;
}

} // namespace

class FilterBarRoadTest : public QObject {
    Q_OBJECT

private slots:
    void chipsShowWholeOrScrollIntoView()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        portal.settings().colorScheme = 2; // prefer light
        QVERIFY(portal.start());
        const QList<TimelineCategory> categories = CategoryPersistence::ensureIdleCategoryPresent(
            onboardingPresetCategories(OnboardingCategoryPreset::softwareEngineer, QDateTime::currentDateTime()));
        const QStringList names = chipNames(categories);
        QCOMPARE(names.size(), 7);
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {CategoryPersistence::storageKey(), AppSandbox::dataValue(CategoryPersistence::encode(categories))}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Edit categories"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));

        waitForStillScreen();
        // Light: the row starts at its first chip; the last ones wait beyond its end.
        const int rowLeft = steadyExtents(sandbox, names.first()).left();
        QStringList showing = checkShowingChips(sandbox, names, rowLeft);
        QVERIFY(showing.size() >= 3);
        QCOMPARE(showing.first(), names.first());
        QVERIFY2(!showing.contains(QStringLiteral("Idle")), qPrintable(showing.join(u", ")));

        // Dark: the same places.
        QVERIFY(portal.sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u));
        waitForStillScreen();
        QCOMPARE(checkShowingChips(sandbox, names, rowLeft), showing);

        // The wheel over the row scrolls it to its end: the last chips show whole.
        const QRect first = steadyExtents(sandbox, names.first());
        QVERIFY(AppSandbox::scrollAt(first.center(), 12));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Idle"), {}, 10000));
        showing = checkShowingChips(sandbox, names, rowLeft);
        QVERIFY2(showing.contains(QStringLiteral("Personal")) && showing.last() == QStringLiteral("Idle"),
                 qPrintable(showing.join(u", ")));
        QVERIFY(!showing.contains(names.first()));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(FilterBarRoadTest)
#include "tst_x11_filter_bar_road.moc"
