#pragma once

#include "Utilities/ScrollBurstTracker.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The helper ScrollBurstTracker (which knows no QML) as the type
// `ScrollBurstTracker` of the shared components.
struct ScrollBurstTrackerType {
    Q_GADGET
    QML_FOREIGN(ScrollBurstTracker)
    QML_NAMED_ELEMENT(ScrollBurstTracker)
};
