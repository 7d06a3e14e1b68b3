// The one door through which colour, clay, glass, screen and artboard operations reach the model's
// material groups.
#include "scene/devices/Device.h"

namespace pivora {

std::optional<DeviceModel::Materials> Device::materials() const {
    // Before the device is attached to its scene its model may already hold materials that belong to
    // nodes nobody shows yet; handing out empty groups makes every caller change nothing then.
    if (!isConnected()) return DeviceModel::Materials{};
    if (!m_deviceModel) return std::nullopt;
    return m_deviceModel->materials;
}

}  // namespace pivora
