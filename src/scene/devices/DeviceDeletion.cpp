// Deleting one device of a multi-device scene: the device hands the request to its canvas and
// reports the outcome to the usage analytics, or to the log and the user's ears when it fails.

#include "scene/devices/Device.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "scene/devices/DeviceDelegate.h"

namespace pivora {

MultiSceneServices& MultiSceneServices::shared() {
    static MultiSceneServices services;
    return services;
}

namespace {
void trackDeletion(const std::string& location) {
    auto& services = MultiSceneServices::shared();
    if (services.track) services.track("multiscene_delete_device", {{"location", location}});
}
}  // namespace

void Device::deleteFromMultiScene(const std::string& location) {
    // Callers start the deletion and go on; it runs in its own turn of the main queue.
    std::weak_ptr<Device> weakSelf = weak_from_this();
    DispatchQueue::main().async([weakSelf, location] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto canvas = self->delegate.lock();
        if (!canvas) {
            trackDeletion(location);
            return;
        }
        try {
            canvas->multiSceneDeleteDevice(self);
        } catch (const std::exception& error) {
            logDebug(std::string("multiscene: can't delete: ") + error.what());
            if (auto& beep = MultiSceneServices::shared().beep) beep();
            return;
        }
        trackDeletion(location);
    });
}

MultiSceneRemovedDevice::MultiSceneRemovedDevice(std::shared_ptr<Node> transformNode,
                                                 std::shared_ptr<Node> transformNodeParent,
                                                 std::shared_ptr<Device> device,
                                                 std::shared_ptr<const DeviceState> documentState,
                                                 std::optional<double> screenScrollMaximum, int64_t deviceIndex,
                                                 int64_t transformNodeIndex, bool wasLegacyLabelAnimationOwner)
    : transformNode(std::move(transformNode)),
      transformNodeParent(std::move(transformNodeParent)),
      device(std::move(device)),
      documentState(std::move(documentState)),
      screenScrollMaximum(screenScrollMaximum),
      deviceIndex(deviceIndex),
      transformNodeIndex(transformNodeIndex),
      wasLegacyLabelAnimationOwner(wasLegacyLabelAnimationOwner) {}

}  // namespace pivora
