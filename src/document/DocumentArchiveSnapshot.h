// A document's save, taken in two halves. On the main thread the snapshot records every keyed write
// the root object (the document state) and the objects it reaches make, capturing their values as they
// are at that moment; later, on the background save thread, `archivedData()` replays the recording into
// a keyed archiver. Saving therefore holds the main thread only for the recording.
//
// Scene objects the root reaches are recorded from copies made at the moment of the snapshot: each
// material, light and camera is copied once (a material with a replacement is written as a copy of
// its replacement), each geometry is recorded from a fresh copy, and the images of material
// properties are encoded when the archive is made, through the snapshot's scene image cache.
//
// The snapshot must be made on the main thread. Once made it belongs to whoever holds it and may move
// to one other thread for `archivedData()`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace pivora {

class KeyedCodable;
class Keyframe;
class ArchiveRecord;
class Material;
class SceneImageArchiveCache;

class DocumentArchiveSnapshot {
public:
    using MaterialReplacements = std::map<const Material*, std::shared_ptr<Material>>;

    // Records root now. With viewportCameraOverride, that keyframe is written under "viewportCamera"
    // in place of whatever the root writes there (problem reports save the on-screen camera). Without
    // a scene image cache the snapshot makes its own.
    explicit DocumentArchiveSnapshot(const std::shared_ptr<KeyedCodable>& root,
                                     std::shared_ptr<Keyframe> viewportCameraOverride = nullptr,
                                     std::shared_ptr<SceneImageArchiveCache> sceneImages = nullptr,
                                     MaterialReplacements materialReplacements = {});
    ~DocumentArchiveSnapshot();
    DocumentArchiveSnapshot(const DocumentArchiveSnapshot&) = delete;
    DocumentArchiveSnapshot& operator=(const DocumentArchiveSnapshot&) = delete;

    // The keyed archive of the recorded root; throws what a deferred write or the archiver throws.
    std::vector<uint8_t> archivedData();

    // How many material, light and camera copies the recording made.
    std::size_t nativeCopyCount() const;

private:
    class Context;
    std::unique_ptr<Context> context_;
    std::shared_ptr<ArchiveRecord> root_;
};

}  // namespace pivora
