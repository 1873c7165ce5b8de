#include "Platform/TextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

// The engine behind `TextRecognizer`, built as a module of its own that the
// program loads on the first recognition: Tesseract and the libraries only
// it needs stay out of a program that never reads text.

namespace {

// Runs every OpenMP parallel region that Tesseract opens on the calling
// thread alone. Left alone, Tesseract spreads its work over a team of threads
// on every core, which spin while they wait: on a busy machine a recognition
// then costs a hundred times its CPU time. OMP_THREAD_LIMIT can't be relied
// on: the runtime reads it once, when the process starts. Allowing no active
// level of parallel work does it, but the OpenMP runtime keeps that setting
// per thread (a thread started later begins with the process's defaults), so
// every thread that reads text sets it for itself, before each recognition.
void keepParallelWorkOnThisThread()
{
    omp_set_max_active_levels(0);
}

// The image as 8-bit RGB, converted on the calling thread. Qt converts a
// large image on its shared pool of threads, one per core, started by and
// named after the thread that first asks and running at its own priority:
// the reading would then spread over every core again. A strip of fewer than
// 2^17 pixels Qt converts where it is asked.
QImage asRgb888(const QImage& image)
{
    if (image.format() == QImage::Format_RGB888)
        return image;
    constexpr int kPixelsPerStrip = (1 << 17) - 1;
    const int rowsPerStrip = std::max(1, kPixelsPerStrip / image.width());
    QImage rgb(image.size(), QImage::Format_RGB888);
    const qsizetype rowBytes = qsizetype(image.width()) * 3;
    for (int top = 0; top < image.height(); top += rowsPerStrip) {
        const QImage strip =
            image.copy(0, top, image.width(), std::min(rowsPerStrip, image.height() - top))
                .convertToFormat(QImage::Format_RGB888);
        for (int row = 0; row < strip.height(); ++row)
            std::memcpy(rgb.scanLine(top + row), strip.constScanLine(row), size_t(rowBytes));
    }
    return rgb;
}

// One started engine (the language data loaded), reused for any number of
// images on one thread at a time.
class Engine {
public:
    Engine()
    {
        keepParallelWorkOnThisThread();
        if (m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            throw std::runtime_error("Tesseract could not start (is tesseract-ocr-eng installed?)");
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
        m_api.SetVariable("thresholding_method", "1");
        m_api.SetVariable("debug_file", "/dev/null");
    }
    ~Engine() { m_api.End(); }

    // Throws TextRecognizer::Stopped when `stop` (may be null) says so.
    QList<RecognizedTextLine> recognizeLines(const QImage& image, const TextRecognizer::StopCondition* stop)
    {
        const auto stopped = [stop] { return stop && (*stop)(); };
        if (stopped())
            throw TextRecognizer::Stopped();
        keepParallelWorkOnThisThread(); // the engine may be used on another thread than the one that started it
        const QImage rgb = asRgb888(image);
        m_api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        // Screen captures carry no resolution; screens are about 96 dots per inch.
        m_api.SetSourceResolution(96);
        // The monitor asks the stop condition before each word it reads; a
        // true answer ends the recognition, which then reports a failure.
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = [](void* condition, int) {
            return (*static_cast<const TextRecognizer::StopCondition*>(condition))();
        };
        monitor.cancel_this = const_cast<TextRecognizer::StopCondition*>(stop);
        if (m_api.Recognize(stop ? &monitor : nullptr) != 0) {
            m_api.Clear();
            if (stopped())
                throw TextRecognizer::Stopped();
            throw std::runtime_error("Tesseract recognition failed");
        }

        QList<RecognizedTextLine> lines;
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        const double width = rgb.width();
        const double height = rgb.height();
        if (it) {
            do {
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text)
                    continue;
                const QString line = QString::fromUtf8(text.get()).trimmed();
                if (line.isEmpty())
                    continue;
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                RecognizedTextLine result;
                result.text = line;
                result.confidence = float(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0);
                result.boundingBox =
                    QRectF(left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height);
                lines.append(result);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        it.reset();
        m_api.Clear(); // the image and its results; the language data stays
        return lines;
    }

private:
    tesseract::TessBaseAPI m_api;
};

} // namespace

// Null with `error` set when the engine cannot start.
extern "C" Q_DECL_EXPORT void* ombrixOpenTextEngine(std::string* error)
{
    try {
        return new Engine;
    } catch (const std::exception& failure) {
        *error = failure.what();
        return nullptr;
    }
}

// Ends the engine, and lets go of the language data the library keeps for
// engines to come (dictionaries, about as much as an engine holds itself)
// once no other engine uses it.
extern "C" Q_DECL_EXPORT void ombrixCloseTextEngine(void* engine)
{
    delete static_cast<Engine*>(engine);
    tesseract::TessBaseAPI::ClearPersistentCache();
}

// Reads the image's lines into `lines`, asking `stop` (may be null) as it
// goes: 0 when read, 2 when stopped, 1 with `error` set when the engine
// cannot recognise.
extern "C" Q_DECL_EXPORT int ombrixReadTextLines(void* engine, const QImage* image,
                                                 const TextRecognizer::StopCondition* stop,
                                                 QList<RecognizedTextLine>* lines, std::string* error)
{
    try {
        *lines = static_cast<Engine*>(engine)->recognizeLines(*image, stop);
        return 0;
    } catch (const TextRecognizer::Stopped&) {
        return 2;
    } catch (const std::exception& failure) {
        *error = failure.what();
        return 1;
    }
}
