// A document's save, taken in two halves. On the main thread the snapshot records every keyed write
// the root object (the document state) and the objects it reaches make, capturing their values as they
// are at that moment; later, on the background save thread, `archivedData()` replays the recording into
// a keyed archiver. Saving therefore holds the main thread only for the recording.
//
// The snapshot must be made on the main thread. Once made it belongs to whoever holds it and may move
// to one other thread for `archivedData()`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pivora {

class KeyedCodable;
class Keyframe;
class ArchiveRecord;

class DocumentArchiveSnapshot {
public:
    // Records root now. With viewportCameraOverride, that keyframe is written under "viewportCamera"
    // in place of whatever the root writes there (problem reports save the on-screen camera).
    explicit DocumentArchiveSnapshot(const std::shared_ptr<KeyedCodable>& root,
                                     std::shared_ptr<Keyframe> viewportCameraOverride = nullptr);
    ~DocumentArchiveSnapshot();
    DocumentArchiveSnapshot(const DocumentArchiveSnapshot&) = delete;
    DocumentArchiveSnapshot& operator=(const DocumentArchiveSnapshot&) = delete;

    // The keyed archive of the recorded root; throws what a deferred write or the archiver throws.
    std::vector<uint8_t> archivedData();

private:
    class Context;
    std::unique_ptr<Context> context_;
    std::shared_ptr<ArchiveRecord> root_;
};

}  // namespace pivora
