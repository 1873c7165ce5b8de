#include "Platform/TextRecognizer.h"

#include "Platform/FreedMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

struct Module {
    void* (*open)(std::string*) = nullptr;
    void (*close)(void*) = nullptr;
    int (*recognize)(void*, const QImage*, const TextRecognizer::StopCondition*, QList<RecognizedTextLine>*,
                     std::string*) = nullptr;
    bool loaded() const { return open && close && recognize; }
};

// The engine's module, loaded on the first call: beside the program, where
// it is installed, or where it was built (tests). Stays loaded.
const Module& module()
{
    static const Module loaded = [] {
        const QStringList folders{QCoreApplication::applicationDirPath(), QStringLiteral(OMBRIX_INSTALLED_MODULES),
                                  QStringLiteral(OMBRIX_BUILT_MODULES)};
        for (const QString& folder : folders) {
            auto* library = new QLibrary(QDir(folder).filePath(QStringLiteral("ombrix-text-recognition.so")));
            if (library->load()) {
                Module found;
                found.open = reinterpret_cast<decltype(found.open)>(library->resolve("ombrixOpenTextEngine"));
                found.close = reinterpret_cast<decltype(found.close)>(library->resolve("ombrixCloseTextEngine"));
                found.recognize =
                    reinterpret_cast<decltype(found.recognize)>(library->resolve("ombrixReadTextLines"));
                if (found.loaded())
                    return found;
            }
            delete library;
        }
        return Module();
    }();
    return loaded;
}

} // namespace

namespace TextRecognizer {

Engine::Engine()
{
    const Module& engine = module();
    if (!engine.loaded())
        throw std::runtime_error("the text recognition module (ombrix-text-recognition.so) is missing");
    std::string error;
    m_engine = engine.open(&error);
    if (!m_engine)
        throw std::runtime_error(error);
}

Engine::~Engine()
{
    module().close(m_engine);
    // What the engine freed would otherwise stay with the allocator (tens of
    // megabytes of models and page analysis) for as long as the program runs.
    returnFreedMemoryToSystem();
}

QList<RecognizedTextLine> Engine::recognizeLines(const QImage& image, const StopCondition& stop)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw std::runtime_error("empty image");
    QList<RecognizedTextLine> lines;
    std::string error;
    switch (module().recognize(m_engine, &image, stop ? &stop : nullptr, &lines, &error)) {
    case 0: return lines;
    case 2: throw Stopped();
    default: throw std::runtime_error(error);
    }
}

QList<RecognizedTextLine> recognizeLines(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        throw std::runtime_error("empty image");
    return Engine().recognizeLines(image);
}

void runAtLowPriority(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::thread thread([&] {
        pthread_setname_np(pthread_self(), "ombrix-text");
        // The lowest nice level: recognition yields to everything else but
        // still gets its share on a loaded machine (the idle class can starve
        // it for as long as the load lasts). A thread of its own, since a
        // thread cannot take a nicer level back without a privilege.
        setpriority(PRIO_PROCESS, gettid(), kLowPriorityNice);
    try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace TextRecognizer
