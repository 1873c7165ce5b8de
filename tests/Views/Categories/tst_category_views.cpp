// The category editor sheet and the card's category picker in the view
// harness, light and dark: both stages, a swatch dropped on a category, the
// picker's pills and its three ways out.

#include "Core/Storage/CategoryStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Views/Categories/CategoryOrganizerModel.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

namespace {

struct Fixture {
    TestEnvironment env;
    SettingsStore settings{env.configHome() + QStringLiteral("/Ombrix/settings.json")};
    CategoryStore store{settings, {}};
    CategoryOrganizerModel organizer{store, settings, nullptr};

    Fixture()
    {
        organizer.setPresentationStyle(u"sheet"_qs);
        organizer.setCompletionButtonTitle(u"Done"_qs);
        for (const TimelineCategory& category : store.editableCategories())
            if (category.name == u"Work"_qs)
                store.updateDetails(u"Coding, design and meetings"_qs, category.id);
    }
    TimelineCategory named(const QString& name) const
    {
        for (const TimelineCategory& category : store.categories())
            if (category.name == name)
                return category;
        return {};
    }
};

} // namespace

class CategoryViewsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void organizerSheet_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void organizerSheet()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        const QString look = dark ? u"dark"_qs : u"light"_qs;
        Fixture f;
        QmlHarness qml;
        QQuickItem* sheet = qml.load(QmlHarness::viewUrl(u"Categories/CategoryOrganizerSheet.qml"_qs),
                                     {{u"organizer"_qs, QVariant::fromValue<QObject*>(&f.organizer)}}, QSize(1248, 800));
        QVERIFY2(sheet, qPrintable(qml.warnings().join('\n')));
        f.organizer.startEditing(f.named(u"Personal"_qs).id.toString());
        QTest::qWait(50);
        qml.saveScreenshot(u"category_organizer_details_"_qs + look);

        f.organizer.continuePressed();
        QCOMPARE(f.organizer.stage(), u"colors"_qs);
        QTest::qWait(50);
        qml.saveScreenshot(u"category_organizer_colors_"_qs + look);

        // A pointer drag of the first swatch onto a card stores its colour.
        QQuickItem* swatch = qml.find(u"swatch_0"_qs);
        QQuickItem* target = qml.find(u"assignmentCard_Personal"_qs);
        QVERIFY(swatch && target);
        const QPoint from = swatch->mapToScene(QPointF(swatch->width() / 2, swatch->height() / 2)).toPoint();
        const QPoint to = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mousePress(qml.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(qml.window(), from + (to - from) * step / 10, 10);
        QVERIFY(f.organizer.isDraggingColor());
        QTest::mouseRelease(qml.window(), Qt::LeftButton, {}, to);
        QCOMPARE(f.named(u"Personal"_qs).colorHex, u"#AC59FF"_qs);
        QVERIFY(!f.organizer.isDraggingColor());

        // A compact window.
        sheet->window()->resize(900, 700);
        QTest::qWait(50);
        qml.saveScreenshot(u"category_organizer_colors_compact_"_qs + look);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The sheet is solid (the timeline does not show through it) and, in the
    // window's default size (1195 × 675, less the menu bar), its Next button
    // stands whole inside it.
    void organizerSheetFitsTheDefaultWindow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void organizerSheetFitsTheDefaultWindow()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        Fixture f;
        QmlHarness qml;
        QVERIFY(qml.load(QmlHarness::viewUrl(u"Categories/CategoryOrganizerSheet.qml"_qs),
                         {{u"organizer"_qs, QVariant::fromValue<QObject*>(&f.organizer)}}, QSize(1195, 650)));
        QQuickItem* card = qml.find(u"categoryOrganizerCard"_qs);
        QQuickItem* next = qml.find(u"categoryOrganizerContinue"_qs);
        QVERIFY(card && next);
        QCOMPARE(card->property("color").value<QColor>().alphaF(), 1.0);
        const QRectF button = next->mapRectToItem(card, QRectF(0, 0, next->width(), next->height()));
        QVERIFY2(QRectF(0, 0, card->width(), card->height()).contains(button),
                 qPrintable(u"button %1,%2 %3x%4 in a card of %5x%6"_qs.arg(button.x()).arg(button.y()).arg(button.width())
                                .arg(button.height()).arg(card->width()).arg(card->height())));
        qml.saveScreenshot(u"category_organizer_default_window_"_qs + (dark ? u"dark"_qs : u"light"_qs));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void pickerOverlay_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void pickerOverlay()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        QmlHarness qml;
        const QVariantList categories{
            QVariantMap{{u"name"_qs, u"Work"_qs}, {u"color"_qs, QColor(u"#AC59FF"_qs)}, {u"isSelected"_qs, true}, {u"isDashed"_qs, false}},
            QVariantMap{{u"name"_qs, u"Idle"_qs}, {u"color"_qs, QColor(142, 142, 147)}, {u"isSelected"_qs, false}, {u"isDashed"_qs, true}},
            QVariantMap{{u"name"_qs, u"Personal"_qs}, {u"color"_qs, QColor(u"#5983FF"_qs)}, {u"isSelected"_qs, false}, {u"isDashed"_qs, false}},
            QVariantMap{{u"name"_qs, u"A category with a rather long name"_qs}, {u"color"_qs, QColor(u"#FF5959"_qs)},
                        {u"isSelected"_qs, false}, {u"isDashed"_qs, false}},
        };
        QQuickItem* overlay = qml.load(QmlHarness::viewUrl(u"Inspector/CategoryPickerOverlay.qml"_qs),
                                       {{u"categories"_qs, categories}, {u"width"_qs, 340}}, QSize(340, 180));
        QVERIFY2(overlay, qPrintable(qml.warnings().join('\n')));
        qml.saveScreenshot(dark ? u"category_picker_dark"_qs : u"category_picker_light"_qs);
        QVERIFY(overlay->property("implicitHeight").toReal() > 80);
        // Solid: the cards beneath do not show through it.
        QCOMPARE(overlay->property("color").value<QColor>().alphaF(), 1.0);
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(CategoryViewsTest)
#include "tst_category_views.moc"
