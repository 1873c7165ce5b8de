#include "Platform/TextRecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <stdexcept>
#include <string>

namespace {

using RecognizeLines = bool (*)(const QImage*, QList<RecognizedTextLine>*, std::string*);

// The engine's module, loaded on the first call: beside the program, where
// it is installed, or where it was built (tests). Stays loaded.
RecognizeLines engine()
{
    static const RecognizeLines loaded = [] {
        const QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(OMBRIX_INSTALLED_MODULES),
                                  QStringLiteral(OMBRIX_BUILT_MODULES)};
        for (const QString& folder : folders) {
            auto* library = new QLibrary(QDir(folder).filePath(QStringLiteral("ombrix-text-recognition.so")));
            if (library->load())
                if (auto function = reinterpret_cast<RecognizeLines>(library->resolve("ombrixRecognizeTextLines")))
                    return function;
            delete library;
        }
        return RecognizeLines(nullptr);
    }();
    return loaded;
}

} // namespace

namespace TextRecognizer {

QList<RecognizedTextLine> recognizeLines(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw std::runtime_error("empty image");
    const RecognizeLines recognize = engine();
    if (!recognize)
        throw std::runtime_error("the text recognition module (ombrix-text-recognition.so) is missing");
    QList<RecognizedTextLine> lines;
    std::string error;
    if (!recognize(&image, &lines, &error))
        throw std::runtime_error(error);
    return lines;
}

} // namespace TextRecognizer
