#include "Platform/TextRecognizer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

// The engine behind `TextRecognizer`, built as a module of its own that the
// program loads on the first recognition: Tesseract and the libraries only
// it needs stay out of a program that never reads text.

namespace {

QList<RecognizedTextLine> recognizeLines(const QImage& image)
{
    static std::once_flag once;
    std::call_once(once, [] { qputenv("OMP_THREAD_LIMIT", "1"); });

    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw std::runtime_error("Tesseract could not start (is tesseract-ocr-eng installed?)");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetVariable("thresholding_method", "1");
    api.SetVariable("debug_file", "/dev/null");

    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    api.SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, int(rgb.bytesPerLine()));
    // Screen captures carry no resolution; screens are about 96 dots per inch.
    api.SetSourceResolution(96);
    if (api.Recognize(nullptr) != 0)
        throw std::runtime_error("Tesseract recognition failed");

    QList<RecognizedTextLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return lines;
    const double width = rgb.width();
    const double height = rgb.height();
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
        result.boundingBox = QRectF(left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height);
        lines.append(result);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    api.End();
    return lines;
}

} // namespace

// False with `error` set when the engine cannot start or recognise.
extern "C" Q_DECL_EXPORT bool ombrixRecognizeTextLines(const QImage* image, QList<RecognizedTextLine>* lines,
                                                       std::string* error)
{
    try {
        *lines = recognizeLines(*image);
        return true;
    } catch (const std::exception& failure) {
        *error = failure.what();
        return false;
    }
}
