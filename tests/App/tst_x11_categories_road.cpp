// The category editor in the whole program, driven from outside over
// AT-SPI: a category is created, named and described, given the first
// swatch's colour by a real drag, and shows in the filter bar; a seeded
// card's picker lists its own category first, moves the card to the new
// category, and its hint's link opens the editor again. A name that shows
// as nothing leaves a category as it was.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TimelineSeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

namespace {

QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

// The stored category of that name: {name, details, colorHex…}; empty when absent.
QJsonObject storedCategory(const AppSandbox& sandbox, const QString& name)
{
    const QJsonObject wrapped = sandbox.settings().value(QStringLiteral("colorCategories")).toObject();
    const QByteArray bytes = QByteArray::fromBase64(wrapped.value(QStringLiteral("$data")).toString().toLatin1());
    for (const QJsonValue& value : QJsonDocument::fromJson(bytes).array())
        if (value.toObject().value(QStringLiteral("name")).toString() == name)
            return value.toObject();
    return {};
}

// A real pointer drag between two points, in small steps.
bool drag(QPoint from, QPoint to)
{
    QStringList arguments{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                          QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = from + (to - from) * step / 12;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                  << QString::number(at.x()) << QString::number(at.y());
    }
    arguments << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(15000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Clicks a text field by name, selects what it holds and types over it.
bool typeInto(const AppSandbox& sandbox, const QString& field, const QString& text)
{
    const QRect box = sandbox.accessibleExtents(field);
    return box.isValid() && AppSandbox::clickAt(box.center()) && AppSandbox::pressKey(QStringLiteral("ctrl+a"))
        && AppSandbox::typeText(text);
}

} // namespace

class CategoriesRoadTest : public QObject {
    Q_OBJECT

private slots:
    void createColourAndMoveACard()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        const QDateTime start = clockStart().addSecs(-90 * 60);
        const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
        TimelineSeed(sandbox.storage())
            .cardOverCaptures(captures, start, start.addSecs(300), QStringLiteral("Drafting the plan"), QStringLiteral("Personal"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // The editor from the filter bar; a new category named and described.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Edit categories"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Create a new category"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(typeInto(sandbox, QStringLiteral("Category name"), QStringLiteral("Deep work")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(typeInto(sandbox, QStringLiteral("Category description"), QStringLiteral("Long stretches of writing")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Save category edits"), QStringLiteral("push button")));
        BOUNDED_TRY_COMPARE(storedCategory(sandbox, QStringLiteral("Deep work")).value(QStringLiteral("details")).toString(),
                            QStringLiteral("Long stretches of writing"), 20000);

        // The colour stage: the first swatch dragged onto the new category.
        // The timeline has a "Next" of its own, under the sheet.
        QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        const QRect swatch = sandbox.accessibleExtents(QStringLiteral("#AC59FF"), QStringLiteral("push button"));
        const QRect target = sandbox.accessibleExtents(QStringLiteral("Deep work"), QStringLiteral("list item"));
        QVERIFY2(swatch.isValid() && target.isValid(), qPrintable(sandbox.accessibleTree().right(3000)));
        QVERIFY(drag(swatch.center(), target.center()));
        BOUNDED_TRY_COMPARE(storedCategory(sandbox, QStringLiteral("Deep work")).value(QStringLiteral("colorHex")).toString(),
                            QStringLiteral("#AC59FF"), 20000);
        QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Done"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(!sandbox.waitForAccessible(QStringLiteral("Create a new category"), QStringLiteral("push button"), 1000),
                           20000);
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Deep work")), qPrintable(sandbox.accessibleTree()));

        // The card's picker: its own category first, then the move.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Drafting the plan"), QStringLiteral("push button"), 60000));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Change category"), QStringLiteral("push button"), 20000));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Move to Deep work"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        const QString tree = sandbox.accessibleTree();
        const qsizetype firstPill = tree.indexOf(QStringLiteral("\tMove to "));
        QVERIFY2(firstPill >= 0 && tree.mid(firstPill, 18) == QStringLiteral("\tMove to Personal\t"), qPrintable(tree));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Move to Deep work"), QStringLiteral("push button")));
        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT category FROM timeline_cards WHERE start_ts = %1 AND is_deleted = 0")
                            .arg(start.toSecsSinceEpoch())),
            QStringLiteral("Deep work"), 20000);

        // The hint's link opens the editor.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Change category"), QStringLiteral("push button")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Open the category editor")), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Create a new category"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A name that shows as nothing (zero-width spaces) typed over a
    // category's name in the editor: the category keeps
    // its name, and the categories do not count as customised (which would
    // keep a later role's preset from being applied).
    void aNameThatShowsAsNothingLeavesTheCategoryAsItWas()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Edit categories"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        // The first category's pencil (named with its category).
        QVERIFY2(sandbox.waitForAccessiblePrefix(QStringLiteral("Edit category "), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        const qsizetype pencil = sandbox.accessibleTree().indexOf(QStringLiteral("\tpush button\tEdit category "));
        QVERIFY(pencil >= 0);
        const QString tree = sandbox.accessibleTree();
        const QString pencilName = tree.mid(pencil + 13, tree.indexOf(u'\t', pencil + 13) - pencil - 13);
        QVERIFY2(sandbox.pressAccessible(pencilName, QStringLiteral("push button")), qPrintable(pencilName));
        const QString name = sandbox.accessibleText(QStringLiteral("Category name"));
        QVERIFY2(!name.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(typeInto(sandbox, QStringLiteral("Category name"), u"\u200B\u200B"_qs));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(QStringLiteral("Category name")), u"\u200B\u200B"_qs, 10000);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Save category edits"), QStringLiteral("push button")));
        // Saved: the card shows its name again, not a field.
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Save category edits")), 20000);
        QVERIFY2(!storedCategory(sandbox, name).isEmpty(), qPrintable(QJsonDocument(sandbox.settings()).toJson()));
        QVERIFY(!sandbox.settings().value(QStringLiteral("onboardingCategoriesCustomized")).toBool());
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(CategoriesRoadTest)
#include "tst_x11_categories_road.moc"
