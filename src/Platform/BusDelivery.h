#pragma once

// Qt holds back what the desktop's buses deliver to the process over its
// shared connections (QDBusConnection::sessionBus() and systemBus()) until
// the application's event loop first runs. A bus that ends before then
// (the session ends as the program starts) leaves every call that waits for
// an answer on it waiting for ever: the news that the bus has gone, which
// would end those waits, is held back with the rest. On the GUI thread, in
// the start, that is a start that never ends, and a quit that cannot begin.
namespace BusDelivery {

// Connects to the session and system buses (where they can be reached) and
// lets their delivery begin at once. Call on the GUI thread, once the
// application object exists, before the start calls anything on a bus.
void beginNow();

} // namespace BusDelivery
