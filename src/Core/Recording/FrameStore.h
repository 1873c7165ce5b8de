#pragma once

#include <QString>

#include <optional>

// The recorder's segment store, as far as the storage relies on it: the
// segment file its writer has open. The storage reaches it through
// StorageEnvironment::activeSegmentPath, so that tests can hand in a live
// segment of their own.
class FrameStore {
public:
    virtual ~FrameStore() = default;

    // The full path of the segment file being written at this moment, or none
    // while no segment is open. Read on the store's own write queue, so it
    // waits for an append in progress. Never fails.
    virtual std::optional<QString> activeSegmentPath() = 0;
};
