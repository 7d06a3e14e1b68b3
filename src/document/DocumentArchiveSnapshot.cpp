#include "document/DocumentArchiveSnapshot.h"

#include "platform/archive/ArchiveValue.h"
#include "platform/archive/RecordingCoder.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "timeline/TimelineArchiving.h"

namespace pivora {

class DocumentArchiveSnapshot::Context final : public RecordingContext {
public:
    explicit Context(std::shared_ptr<Keyframe> override) : viewportCameraOverride_(std::move(override)) {}

    std::optional<ArchiveValue> replacementForKey(const std::string& key) override {
        if (key != "viewportCamera" || !viewportCameraOverride_) return std::nullopt;
        return snapshotValue(archiveValue(viewportCameraOverride_));
    }

private:
    std::shared_ptr<Keyframe> viewportCameraOverride_;
};

DocumentArchiveSnapshot::DocumentArchiveSnapshot(const std::shared_ptr<KeyedCodable>& root,
                                                 std::shared_ptr<Keyframe> viewportCameraOverride)
    : context_(std::make_unique<Context>(std::move(viewportCameraOverride))) {
    // Objects of the document state belong to the main thread: recording elsewhere would race edits.
    if (!DispatchQueue::isMainThread()) throw Error("A document snapshot can only be taken on the main thread.");
    root_ = context_->record(root);
    context_->finishRecording();
}

DocumentArchiveSnapshot::~DocumentArchiveSnapshot() = default;

std::vector<uint8_t> DocumentArchiveSnapshot::archivedData() {
    return context_->archivedData(ArchiveValue(std::static_pointer_cast<KeyedCodable>(root_)));
}

}  // namespace pivora
