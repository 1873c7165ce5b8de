#include "Core/Notifications/RecordingStorageNotice.h"

#include "System/AppNotifications.h"

#include <QCoreApplication>

namespace RecordingStorageNotice {

QString problemText(Problem problem)
{
    switch (problem) {
    case Problem::diskFull:
        return QStringLiteral("diskFull");
    case Problem::databaseNotWritable:
        return QStringLiteral("databaseNotWritable");
    }
    return {};
}

QString message(Problem problem)
{
    switch (problem) {
    case Problem::diskFull:
        return QCoreApplication::translate("RecordingStorageNotice",
                                           "Your disk is full, so new screenshots can't be saved. Recording continues "
                                           "as soon as some space is freed.");
    case Problem::databaseNotWritable:
        return QCoreApplication::translate("RecordingStorageNotice",
                                           "Recording stopped: Ombrix can't write to its database. Check that its data "
                                           "folder is writable, then start recording again.");
    }
    return {};
}

void post(Problem problem)
{
    AppNotifications::shared().post(AppNotifications::showRecordingStorageNoticeName(),
                                     {{QStringLiteral("problem"), problemText(problem)},
                                      {QStringLiteral("message"), message(problem)}});
}

} // namespace RecordingStorageNotice
