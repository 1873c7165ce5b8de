#pragma once

#include "Core/Storage/Screenshot.h"

#include <QList>
#include <QtPlugin>

// What a filmstrip reads the captures of a slideshow from (the inspector's
// card model), so that the player's pieces need not know the inspector.
class SlideshowCaptureSource {
public:
    virtual ~SlideshowCaptureSource() = default;
    virtual const QList<Screenshot>& slideshowCaptures() const = 0;
};

#define SlideshowCaptureSource_iid "ombrix.SlideshowCaptureSource"
Q_DECLARE_INTERFACE(SlideshowCaptureSource, SlideshowCaptureSource_iid)
