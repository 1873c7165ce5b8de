#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

// One line of text found in an image.
struct RecognizedTextLine {
    QString text;
    float confidence = 0; // 0 to 1
    // Normalised to the image (0 to 1 on both axes) with the origin at the
    // lower-left corner: (x, y) is the box's lower-left corner.
    QRectF boundingBox;
};

// On-device text recognition with Tesseract (English, automatic page layout,
// Otsu thresholding), one text line per result in the engine's order. Each
// call builds its own engine, so calls may run on any thread at once; never
// call it on the GUI thread (a 1080p frame takes seconds). Tesseract is held
// to one thread per call (OMP_THREAD_LIMIT=1).
namespace TextRecognizer {

// Throws std::runtime_error when the engine can't start (language data
// missing) or the image is empty.
QList<RecognizedTextLine> recognizeLines(const QImage& image);

} // namespace TextRecognizer
