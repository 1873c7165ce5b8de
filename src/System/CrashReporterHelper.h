#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <chrono>
#include <memory>

// One entry of the crash reporter's trail.
struct Breadcrumb {
    enum class Level { Debug, Info, Warning, Error, Fatal };

    Level level = Level::Info;
    QString category;
    QString message;
    QString type;
    // Keys in the order they were added; values are integers or texts.
    QList<QPair<QString, QVariant>> data;

    static Breadcrumb make(Level level, const QString& category, const QString& message,
                           QList<QPair<QString, QVariant>> data = {});

    QVariant dataValue(const QString& key) const;
    QStringList dataKeys() const;
};

// What receives breadcrumbs and messages while crash reporting runs. The
// shipped reporter client implements it; tests install a recorder.
class CrashReporterSink {
public:
    virtual ~CrashReporterSink() = default;
    virtual void addBreadcrumb(const Breadcrumb& crumb) = 0;
    virtual void captureMessage(const QString& message) = 0;
    virtual void flush(std::chrono::milliseconds timeout) = 0;
};

// Process-wide wrapper of the crash reporter. Everything it is handed is
// dropped unless crash reporting was started for this process (a reporter sink
// is installed) and is enabled (the user is opted in). Callable from any thread.
class CrashReporterHelper {
public:
    static bool isEnabled();
    // Starts (sink given, which also enables it) or stops (null) crash
    // reporting for this process.
    static void start(std::shared_ptr<CrashReporterSink> sink);
    static void stop();
    // Switches a started reporter off and on again; while off, everything it
    // is handed is dropped.
    static void setEnabled(bool enabled);

    static void addBreadcrumb(const Breadcrumb& crumb);
    static void captureMessage(const QString& message);
    static void flush(std::chrono::milliseconds timeout);
};
