#pragma once

#include <QCoreApplication>
#include <QThreadPool>

// Waits for every job on the global pool and delivers the events they queued
// to the GUI thread. A fixture calls it in its destructor, after the models it
// made are gone and before its own members go: the models leave their loads
// running when they are destroyed, and those loads call back into the storage,
// services and recording lambdas the fixture owns.
inline void drainGlobalPool()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}
