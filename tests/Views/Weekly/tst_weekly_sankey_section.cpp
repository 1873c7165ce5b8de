// The Weekly tab's Sankey section through the real QML engine: its size, the
// labels' accessible names, hover and pin over ribbons and labels, and the
// dataset controls' seeds.

#include "Views/Weekly/WeeklySankeyViewModel.h"
#include "helpers/QmlHarness.h"

#include <QAccessible>
#include <QtTest>

class TestWeeklySankeySection : public QObject {
    Q_OBJECT

private slots:
    void drawsTheTimelineSample()
    {
        WeeklySankeyViewModel model;
        model.setWidth(958);
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/WeeklySankeySection.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                     {QStringLiteral("width"), 958}, {QStringLiteral("height"), 958 * 933.0 / 1748}});
        QVERIFY(root);
        QVERIFY(qAbs(root->implicitHeight() - 511.3) < 0.1);
        QQuickItem* source = qml.find(QStringLiteral("sankeyLabel_source-weekly-activity"));
        QVERIFY(source);
        QAccessibleInterface* label = QAccessible::queryAccessibleInterface(source);
        QVERIFY(label);
        QVERIFY2(label->text(QAccessible::Name).contains(QStringLiteral("35hr 1min")), qPrintable(label->text(QAccessible::Name)));
        QVERIFY(label->text(QAccessible::Name).endsWith(QStringLiteral("100%")));
        qml.saveScreenshot(QStringLiteral("weekly_sankey_timeline"));

        // Pin a category by its label: it and its apps stay, the others dim.
        const QString category = model.model().categories.first().id;
        QQuickItem* categoryLabel = qml.find(QStringLiteral("sankeyLabel_") + category);
        QVERIFY(categoryLabel);
        qml.click(categoryLabel);
        QCOMPARE(model.pinnedId(), category);
        QTRY_VERIFY(QAccessible::queryAccessibleInterface(qml.find(QStringLiteral("sankeyLabel_") + category))
                        ->state().checked);
        QCOMPARE(qml.find(QStringLiteral("sankeyLabel_") + model.model().categories.last().id)->opacity(), 0.25);
        qml.saveScreenshot(QStringLiteral("weekly_sankey_pinned"));
        qml.click(qml.find(QStringLiteral("sankeyLabel_") + category));
        QCOMPARE(model.pinnedId(), QString());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void controlsRow()
    {
        WeeklySankeyViewModel model;
        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Weekly/WeeklySankeySection.qml")),
                                    {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                     {QStringLiteral("showsControls"), true},
                                     {QStringLiteral("width"), 958}, {QStringLiteral("height"), 958 * 933.0 / 1748 + 33}});
        QVERIFY(root);
        QVERIFY(qAbs(root->implicitHeight() - (511.3 + 33)) < 0.1);
        qml.saveScreenshot(QStringLiteral("weekly_sankey_controls"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void ribbonsTakeHoverAndClicks()
    {
        WeeklySankeyViewModel model;
        model.setWidth(874);
        const WeeklySankeyFlow flow = model.model().flows.last(); // drawn last: nothing wins over it
        const double sx = 874 / 1748.0, sy = 466.5 / 933.0;
        // Just right of the ribbon's left end, in the middle of its thickness.
        const QPointF inside((flow.x0 + 2) * sx, (flow.y0Top + flow.y0Bottom) / 2 * sy);
        model.hoverAt(inside.x(), inside.y());
        QCOMPARE(model.activeId(), std::optional(flow.to));
        int dimmed = 0;
        for (int i = 0; i < model.model().flows.size(); ++i)
            dimmed += model.flowAlpha(i, model.activeIdText()) == 0.12 ? 1 : 0;
        QVERIFY(dimmed > 0);
        QCOMPARE(model.flowAlpha(model.model().flows.size() - 1, model.activeIdText()), 1.0);
        model.clickAt(inside.x(), inside.y());
        QCOMPARE(model.pinnedId(), flow.to);
        model.hoverEnded();
        QCOMPARE(model.activeId(), std::optional(flow.to)); // the pin outlives the hover
        model.clickAt(1, 1);                                  // empty space unpins
        QCOMPARE(model.pinnedId(), QString());
        QVERIFY(!model.activeId());
    }

    void paletteFollowsTheAppearance()
    {
        WeeklySankeyViewModel model;
        const QVariantMap light = model.palette(false);
        const QVariantMap dark = model.palette(true);
        QCOMPARE(light.value("title").value<QColor>(), QColor("#FF9A64"));
        QCOMPARE(dark.value("title").value<QColor>(), QColor("#FF9A64"));
        QCOMPARE(light.value("text").value<QColor>(), QColor("#333333"));
        QCOMPARE(dark.value("text").value<QColor>(), QColor(Qt::white));
        QCOMPARE(light.value("secondaryText").value<QColor>(), QColor("#777777"));
        QCOMPARE(dark.value("swatchNeutral").value<QColor>(), QColor("#6E6E6E"));
        QVERIFY(qAbs(light.value("cardFill").value<QColor>().alphaF() - 0.46) < 0.003); // 8-bit alpha
        QCOMPARE(dark.value("cardFill").value<QColor>().name(), QStringLiteral("#7f7a94"));
        QVERIFY(qAbs(dark.value("cardFill").value<QColor>().alphaF() - 0.1) < 0.003);
        QCOMPARE(light.value("cardBorder").value<QColor>(), QColor("#EBE6E3"));
    }

    void datasetControls()
    {
        WeeklySankeyViewModel model;
        QCOMPARE(model.dataset(), QStringLiteral("timeline"));
        model.chooseDataset(QStringLiteral("random"));
        QCOMPARE(model.model().id, QStringLiteral("random-2417"));
        model.chooseDataset(QStringLiteral("timeline"));
        model.chooseDataset(QStringLiteral("random"));
        QCOMPARE(model.model().id, QStringLiteral("random-2826"));
        model.chooseDataset(QStringLiteral("random"));
        QCOMPARE(model.model().id, QStringLiteral("random-47438"));

        // A snapshot always decides the diagram.
        model.setSnapshot(WeeklySankeySnapshot::empty(QStringLiteral("Oct 26-Nov 1")));
        model.chooseDataset(QStringLiteral("figma"));
        QCOMPARE(model.model().id, QStringLiteral("empty-weekly-sankey"));
        QCOMPARE(model.dataset(), QStringLiteral("figma"));
    }
};

QTEST_MAIN(TestWeeklySankeySection)
#include "tst_weekly_sankey_section.moc"
