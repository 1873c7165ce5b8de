#include "Platform/TextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

// The engine behind `TextRecognizer`, built as a module of its own that the
// program loads on the first recognition: Tesseract and the libraries only
// it needs stay out of a program that never reads text.

namespace {

// One started engine (the language data loaded), reused for any number of
// images on one thread at a time.
class Engine {
public:
    Engine()
    {
        // One thread per recognition. OMP_THREAD_LIMIT can't do it: the
        // OpenMP runtime reads it once, when the process starts (Qt already
        // loads the runtime), and left alone Tesseract runs its work on
        // threads over every core that spin while they wait, for a hundred
        // times the CPU time on a busy machine. Allowing no active level of
        // parallel work runs every parallel region on the calling thread.
        static std::once_flag once;
        std::call_once(once, [] { omp_set_max_active_levels(0); });
        if (m_api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
            throw std::runtime_error("Tesseract could not start (is tesseract-ocr-eng installed?)");
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
        m_api.SetVariable("thresholding_method", "1");
        m_api.SetVariable("debug_file", "/dev/null");
    }
    ~Engine() { m_api.End(); }

    QList<RecognizedTextLine> recognizeLines(const QImage& image)
    {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        m_api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
        // Screen captures carry no resolution; screens are about 96 dots per inch.
        m_api.SetSourceResolution(96);
        if (m_api.Recognize(nullptr) != 0) {
            m_api.Clear();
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

// False with `error` set when the engine cannot recognise.
extern "C" Q_DECL_EXPORT bool ombrixRecognizeTextLinesWith(void* engine, const QImage* image,
                                                           QList<RecognizedTextLine>* lines, std::string* error)
{
    try {
        *lines = static_cast<Engine*>(engine)->recognizeLines(*image);
        return true;
    } catch (const std::exception& failure) {
        *error = failure.what();
        return false;
    }
}
