#include "Platform/BusDelivery.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>

namespace BusDelivery {

void beginNow()
{
    // Connecting to each shared bus posts, to this thread, the call that
    // lets its delivery begin, which Qt's event loop would make at its first
    // pass; made now, the buses deliver (and report their end) from here on.
    // Such calls posted to the GUI thread before now are made now as well,
    // ahead of the rest of the start, as the first pass would make them
    // ahead of what the loop then runs.
    QDBusConnection::sessionBus();
    QDBusConnection::systemBus();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace BusDelivery
