#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QSGRendererInterface>
#include <QSize>
#include <QString>

class QMediaPlayer;
class QQuickItem;
class QmlHarness;

// A short H.264 movie of upright colour bands, for checking where a view
// draws a video's frames: 320 × 180, yellow for the outer 64 px on each
// side, red and blue halves between them.
namespace ColourBandsVideo {

inline constexpr QSize frameSize{320, 180};
// Writes the movie (2 s at 10 frames a second) into `folder`; its path, or
// empty when it could not be written.
QString write(const QString& folder);

// The views' white-background video player in a 200 × 200 window over
// `background`, of `fillMode`, with a MediaPlayer (looping, the property
// `media`, also `mediaOf(view)`) that has opened `movie`. Null, with the
// reasons among the harness's warnings, when it cannot be loaded.
QQuickItem* loadPlayer(QmlHarness& qml, const QString& movie, int fillMode, const QColor& background);
QMediaPlayer* mediaOf(QQuickItem* view);

// Where the movie's picture should show in a 200 × 200 view of one fill
// mode (a VideoPicture fill mode), over a background of another colour.
struct FillModeCase {
    QString name;
    int fillMode = 0;
    QList<QPair<QPoint, QColor>> samples; // a point of the view and its colour
};
QList<FillModeCase> fillModeCases(const QColor& background);
// One row of the column "fillModeCase" for each case.
void addFillModeRows(const QColor& background);
// Loads the player of `fillModeCase` over `background` (see loadPlayer),
// checks that its window renders with `graphicsApi`, plays `movie` and waits
// until the player knows the frame's size and its grab shows the picture as
// the case says, saved as the screenshot `screenshot` when named; stops the
// player. The caller checks
// QTest::currentTestFailed() and the harness's warnings.
void verifyFillMode(QmlHarness& qml, const QString& movie, const FillModeCase& fillModeCase, const QColor& background,
                    QSGRendererInterface::GraphicsApi graphicsApi, const QString& screenshot = {});
// The samples `grab` gets wrong (empty when none), allowing for compression.
QString mismatches(const QImage& grab, const FillModeCase& fillModeCase);

} // namespace ColourBandsVideo

Q_DECLARE_METATYPE(ColourBandsVideo::FillModeCase)
