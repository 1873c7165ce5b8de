#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <chrono>
#include <functional>
#include <stdexcept>

// One line of text found in an image.
struct RecognizedTextLine {
    QString text;
    float confidence = 0; // 0 to 1
    // Normalised to the image (0 to 1 on both axes) with the origin at the
    // lower-left corner: (x, y) is the box's lower-left corner.
    QRectF boundingBox;
};

// On-device text recognition with Tesseract (English, automatic page layout,
// Otsu thresholding), one text line per result in the engine's order. Never
// call it on the GUI thread (a busy 1080p frame takes seconds). Tesseract is
// held to one thread per call, whatever OMP_THREAD_LIMIT says.
namespace TextRecognizer {

// A reading ended early because it was told to stop.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("the text recognition was stopped") {}
};

// Asked while a reading runs (between words, so several times a second):
// true stops it. Called on the reading thread; keep it cheap.
using StopCondition = std::function<bool()>;

// Builds its own engine for the one image, so calls may run on any thread at
// once. Throws std::runtime_error when the engine can't start (language data
// missing) or the image is empty.
QList<RecognizedTextLine> recognizeLines(const QImage& image);

// One engine started once (the language data read once) for many images,
// used by one thread at a time. Ending it gives the memory it held back to
// the system, the language data included, unless another engine still
// uses that.
class Engine {
public:
    Engine(); // throws std::runtime_error when the engine can't start
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Throws std::runtime_error when the image is empty or can't be read,
    // and Stopped once `stop` says so: before the reading begins, or within
    // a fraction of a second while it runs (the page's layout analysis,
    // which comes first, can't be cut short).
    QList<RecognizedTextLine> recognizeLines(const QImage& image, const StopCondition& stop = {});

private:
    void* m_engine = nullptr;
};

// The nice level recognition runs at.
inline constexpr int kLowPriorityNice = 19;

// The least time the reading process may take over one step of a reading
// (its start, one image, its end), the time it waits for a processor aside:
// far beyond any reading's, which takes a second or two of a processor per
// megapixel, on a slow machine a few times that. An image is allowed half a
// minute per megapixel when that is longer.
inline constexpr std::chrono::milliseconds kLeastStepTimeLimit = std::chrono::seconds(60);

// The reading process's program, ombrix-text-reader: beside the program,
// where it is installed, or where it was built; empty when there is none.
QString readerProgram();

// Reads the lines of each image, in order, with one engine in a process of
// its own (`program`) at the lowest nice level, in the normal scheduling
// class: it yields to everything else and still finishes under load, and the
// memory it took goes with it. An image whose text can't be read has none.
// `stop` is asked every few hundredths of a second while the process reads;
// once it says so, the process is killed at once and the lines of the images
// read by then come back: fewer than the images, as when the process ends
// before the last, or takes longer over one image than any reading does
// (`leastStepTimeLimit`, or half a minute per megapixel, of its own time,
// the time it waits for a processor aside), when it is killed. A thread of
// ours at that priority would have to reach a check of its own first, and
// on a busy processor it gets a few thousandths of it, seconds for a word;
// nor can a thread take a higher priority back without a privilege. Throws
// std::runtime_error when the process or its engine can't start. The first
// failure of a run is logged, once. Blocks: never call it on the GUI thread.
QList<QList<RecognizedTextLine>> recognizeAtLowPriority(const QList<QImage>& images, const StopCondition& stop = {},
                                                        const QString& program = readerProgram(),
                                                        std::chrono::milliseconds leastStepTimeLimit = kLeastStepTimeLimit);

} // namespace TextRecognizer
