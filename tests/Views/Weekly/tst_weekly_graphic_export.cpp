// Saving a weekly card as a picture: the card drawn anew at twice the
// resolution in the light appearance with the watermark in its corner, and
// the file written only where the person chose, whole or not at all.

#include "helpers/TestPaths.h"

#include "Views/Components/ThemeSingleton.h"
#include "Views/Weekly/WeeklyGraphicExporter.h"
#include "helpers/QmlHarness.h"

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Recorder {
    QStringList proposed;
    QString answer;
    int beeps = 0;
    WeeklyGraphicExporter::Services services()
    {
        return {[this](const QString& name) {
                    proposed << name;
                    return answer;
                },
                [this] { ++beeps; }};
    }
};

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    return image;
}

} // namespace

class TestWeeklyGraphicExport : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void savesOnlyWhereChosen()
    {
        QTemporaryDir dir;
        Recorder r;
        WeeklyGraphicExporter exporter(r.services());

        // Cancelled: nothing written, no sound.
        QVERIFY(!exporter.save(picture(1200, 800), QStringLiteral("ombrix-weekly-x-focus-heatmap.png")));
        QCOMPARE(r.proposed, QStringList{QStringLiteral("ombrix-weekly-x-focus-heatmap.png")});
        QCOMPARE(r.beeps, 0);
        QVERIFY(QDir(dir.path()).isEmpty());

        // Chosen: the whole PNG at the picture's size.
        r.answer = dir.filePath(QStringLiteral("card.png"));
        QSignalSpy saved(&exporter, &WeeklyGraphicExporter::saved);
        QVERIFY(exporter.save(picture(1200, 800), QStringLiteral("card.png")));
        QCOMPARE(saved.size(), 1);
        QImageReader reader(r.answer);
        QCOMPARE(QByteArray(reader.format()), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(1200, 800));

        // A place that cannot be written: the bell, and no file left behind.
        r.answer = dir.filePath(QStringLiteral("missing/card.png"));
        QVERIFY(!exporter.save(picture(10, 10), QStringLiteral("card.png")));
        QCOMPARE(r.beeps, 1);
        QVERIFY(!QFile::exists(r.answer));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("card.png")});

        // No picture: the bell, without asking.
        QVERIFY(!exporter.save(QImage(), QStringLiteral("card.png")));
        QCOMPARE(r.beeps, 2);
        QCOMPARE(r.proposed.size(), 3);
    }

    void watermarkCornersAndHelp()
    {
        Recorder r;
        WeeklyGraphicExporter exporter(r.services());
        const QSizeF picture(600, 400), mark(120, 26);
        QCOMPARE(exporter.watermarkPosition(QStringLiteral("bottomTrailing"), picture, mark), QPointF(466, 360));
        QCOMPARE(exporter.watermarkPosition(QStringLiteral("bottomLeading"), picture, mark), QPointF(14, 360));
        QCOMPARE(exporter.watermarkPosition(QStringLiteral("topLeading"), picture, mark), QPointF(14, 14));
        QCOMPARE(exporter.watermarkPosition(QStringLiteral("topTrailing"), picture, mark), QPointF(466, 14));
        QCOMPARE(exporter.helpText(QStringLiteral("Weekly workflow")),
                 QStringLiteral("Download Weekly workflow as a full-resolution PNG"));
    }

    void drawsAFreshLightCardAtTwiceTheSize()
    {
        ThemeSingleton::instance().setDark(true);
        QTemporaryDir dir;
        Recorder r;
        r.answer = dir.filePath(QStringLiteral("picture.png"));
        WeeklyGraphicExporter exporter(r.services());
        QmlHarness qml;
        const QByteArray text = "import QtQuick\nimport Ombrix.Components\nimport \""
                                + QmlHarness::viewUrl(QStringLiteral("Weekly")).toString().toUtf8() + "\"\n"
                                "WeeklyExportFrame {\n"
                                "  width: 300; height: 200\n"
                                "  fileName: \"ombrix-weekly-test-card.png\"\n"
                                "  pictureSize: Qt.size(600, 400)\n"
                                "  pictureContent: Component { Item { property bool dark: Theme.isDark\n"
                                "    Rectangle { objectName: \"swatch\"; width: 100; height: 100; color: parent.dark ? \"black\" : \"white\" } } }\n"
                                "  Rectangle { anchors.fill: parent; color: Theme.isDark ? \"black\" : \"white\" }\n"
                                "}\n";
        QQuickItem* frame = qml.loadText(text, {{QStringLiteral("exporter"), QVariant::fromValue<QObject*>(&exporter)}});
        QVERIFY(frame);
        QSignalSpy taken(frame, SIGNAL(pictureTaken()));
        QMetaObject::invokeMethod(frame, "exportPicture");
        QVERIFY(taken.wait(10000));
        const QImage image = frame->property("lastPicture").value<QImage>();
        QCOMPARE(image.size(), QSize(1200, 800));
        QCOMPARE(image.pixelColor(100, 100), QColor(Qt::white));              // the card's light colours
        QCOMPARE(image.pixelColor(1190, 10), QColor(0xFB, 0xFB, 0xFB));         // the light background
        QVERIFY(image.pixelColor(1200 - 2 * 20, 800 - 2 * 20) != QColor(0xFB, 0xFB, 0xFB)); // the watermark, bottom right
        QCOMPARE(image.pixelColor(2 * 20, 800 - 2 * 20), QColor(0xFB, 0xFB, 0xFB)); // not bottom left
        QCOMPARE(r.proposed, QStringList{QStringLiteral("ombrix-weekly-test-card.png")});
        QCOMPARE(QImageReader(r.answer).size(), QSize(1200, 800));
        QTRY_VERIFY(!qml.findItem(QStringLiteral("swatch"))); // the picture's card is gone again
        image.save(TestPaths::screenshots("/weekly_export_picture.png"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(TestWeeklyGraphicExport)
#include "tst_weekly_graphic_export.moc"
