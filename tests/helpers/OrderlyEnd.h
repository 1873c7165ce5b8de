#pragma once

#include <QByteArray>

// What the program prints on its way out, that tells from outside how a run
// ended: only the orderly way out checkpoints the database (its termination
// steps), and only the quit's deadline says that it cuts the process short.
namespace OrderlyEnd {
inline const QByteArray kCheckpointed = "[StorageManager] WAL checkpoint completed";
inline const QByteArray kCutShort = "after the quit: ending the process now";
} // namespace OrderlyEnd
