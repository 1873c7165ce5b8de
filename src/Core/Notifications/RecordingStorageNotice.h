#pragma once

#include <QString>

// The in-app notice that captures cannot be stored: the disk is full (the
// recorder keeps trying and stores again once space is freed), or the capture
// database cannot be written (recording has been stopped).
namespace RecordingStorageNotice {

enum class Problem { diskFull, databaseNotWritable };

// "diskFull", "databaseNotWritable"
QString problemText(Problem problem);
// What the notice tells the person.
QString message(Problem problem);

// Posts "showRecordingStorageNotice" with {"problem", "message"} on the main thread.
void post(Problem problem);

} // namespace RecordingStorageNotice
