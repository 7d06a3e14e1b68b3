// DeviceAnimationAdapter: a shown `Device` as the canvas animation controller sees it. The canvas
// makes one per shown device when the controller asks for them; the adapter keeps the device and
// the document state weakly, so an adapter that outlives either answers "nothing there".
#pragma once

#include "canvas/animation/AnimationControllerDelegate.h"

#include <memory>

namespace pivora {

class Device;
class PivoraState;

class DeviceAnimationAdapter final : public AnimatedDevice {
public:
    DeviceAnimationAdapter(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state);
    static std::shared_ptr<DeviceAnimationAdapter> make(const std::shared_ptr<Device>& device,
                                                        const std::shared_ptr<PivoraState>& state) {
        return std::make_shared<DeviceAnimationAdapter>(device, state);
    }
    // One adapter per device of the state's shown devices, in document order.
    static std::vector<std::shared_ptr<AnimatedDevice>> shownDevices(const std::shared_ptr<PivoraState>& state);

    std::shared_ptr<Device> device() const { return m_device.lock(); }

    std::string id() const override;
    std::shared_ptr<Node> deviceNode() const override;
    std::shared_ptr<Node> hingeNode() const override;
    bool hasLidConfig() const override;
    std::optional<std::vector<LidJoint>> resolvedLidJoints() const override;
    bool isConnected() const override;
    std::shared_ptr<MaterialProperty> screenDiffuse() const override;
    std::shared_ptr<Node> artboardScreenPlaceholder() const override;
    double artboardLayerDepth(size_t layerIndex, double level) const override;
    bool supportsScreenScroll() const override;
    bool showsVideo() const override;
    bool hasPrimaryDesktopScreenSettings() const override;
    glm::mat4 screenContentsTransform(double scroll) const override;
    void rewindVideo() override;

private:
    std::weak_ptr<Device> m_device;
    std::weak_ptr<PivoraState> m_state;
    std::string m_id;  // kept so that the controller's keys stay valid after the device is gone
};

}  // namespace pivora
