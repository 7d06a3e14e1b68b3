#include "document/DocumentArchiveSnapshot.h"

#include "platform/archive/ArchiveValue.h"
#include "platform/archive/RecordingCoder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/scenegraph/Camera.h"
#include "platform/scenegraph/Geometry.h"
#include "platform/scenegraph/Light.h"
#include "platform/scenegraph/Material.h"
#include "platform/scenegraph/SceneImageArchiveCache.h"
#include "timeline/TimelineArchiving.h"

#include <unordered_map>

namespace pivora {

class DocumentArchiveSnapshot::Context final : public RecordingContext {
public:
    Context(std::shared_ptr<Keyframe> override, std::shared_ptr<SceneImageArchiveCache> images,
            MaterialReplacements replacements)
        : viewportCameraOverride_(std::move(override)),
          sceneImages_(images ? std::move(images) : std::make_shared<SceneImageArchiveCache>()),
          materialReplacements_(std::move(replacements)) {}

    std::optional<ArchiveValue> replacementForKey(const std::string& key) override {
        if (key != "viewportCamera" || !viewportCameraOverride_) return std::nullopt;
        return snapshotValue(archiveValue(viewportCameraOverride_));
    }

    std::shared_ptr<SceneImageArchiveCache> sceneImages() const override { return sceneImages_; }

    ArchiveValue snapshotValue(const ArchiveValue& value) override {
        if (value.kind() == ArchiveValue::Kind::Object)
            if (auto copy = nativeCopy(value.asObject())) return RecordingContext::snapshotValue(ArchiveValue(copy));
        return RecordingContext::snapshotValue(value);
    }

    // A geometry is recorded from a fresh copy, so that edits after the snapshot never reach it.
    std::shared_ptr<KeyedCodable> subjectForRecording(const std::shared_ptr<KeyedCodable>& object) override {
        if (auto geometry = std::dynamic_pointer_cast<Geometry>(object)) return geometry->copy();
        return object;
    }

    std::size_t nativeCopyCount() const { return nativeCopies_.size(); }

private:
    // The copy a material, light or camera is written as, made once per source; none for anything else.
    std::shared_ptr<KeyedCodable> nativeCopy(const std::shared_ptr<KeyedCodable>& source) {
        if (!source) return nullptr;
        if (auto it = nativeCopies_.find(source.get()); it != nativeCopies_.end()) return it->second;
        std::shared_ptr<KeyedCodable> copy;
        if (auto material = std::dynamic_pointer_cast<Material>(source)) {
            auto replacement = materialReplacements_.find(material.get());
            copy = replacement != materialReplacements_.end() && replacement->second ? replacement->second->copy()
                                                                                      : material->copy();
        } else if (auto light = std::dynamic_pointer_cast<Light>(source)) {
            copy = light->copy();
        } else if (auto camera = std::dynamic_pointer_cast<Camera>(source)) {
            copy = camera->copy();
        } else {
            return nullptr;
        }
        nativeCopies_.emplace(source.get(), copy);
        // The sources stay alive until the recording ends, so no other object takes their address.
        sources_.push_back(source);
        return copy;
    }

    std::shared_ptr<Keyframe> viewportCameraOverride_;
    std::shared_ptr<SceneImageArchiveCache> sceneImages_;
    MaterialReplacements materialReplacements_;
    std::unordered_map<const KeyedCodable*, std::shared_ptr<KeyedCodable>> nativeCopies_;
    std::vector<std::shared_ptr<KeyedCodable>> sources_;

public:
    void endRecording() {
        finishRecording();
        sources_.clear();
    }
};

DocumentArchiveSnapshot::DocumentArchiveSnapshot(const std::shared_ptr<KeyedCodable>& root,
                                                 std::shared_ptr<Keyframe> viewportCameraOverride,
                                                 std::shared_ptr<SceneImageArchiveCache> sceneImages,
                                                 MaterialReplacements materialReplacements)
    : context_(std::make_unique<Context>(std::move(viewportCameraOverride), std::move(sceneImages),
                                         std::move(materialReplacements))) {
    // Objects of the document state belong to the main thread: recording elsewhere would race edits.
    if (!DispatchQueue::isMainThread()) throw Error("A document snapshot can only be taken on the main thread.");
    root_ = context_->record(root);
    context_->endRecording();
}

DocumentArchiveSnapshot::~DocumentArchiveSnapshot() = default;

std::vector<uint8_t> DocumentArchiveSnapshot::archivedData() {
    return context_->archivedData(ArchiveValue(std::static_pointer_cast<KeyedCodable>(root_)));
}

std::size_t DocumentArchiveSnapshot::nativeCopyCount() const { return context_->nativeCopyCount(); }

}  // namespace pivora
