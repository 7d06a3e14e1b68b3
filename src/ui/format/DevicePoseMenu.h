// The pose pop-up under a device page's title: the named poses the device offers (portrait and
// landscape for a phone; closed, half closed and open angles for a laptop), the one it is in now or
// a disabled "Custom" when it is in none, and each pose disabled with the reason as tooltip while it
// cannot be applied. Choosing a pose applies it as one undo step ("Change Device Pose"). The menu is
// rebuilt on `refresh`, which its page calls whenever the device or the document changed; with
// fewer than two poses it hides. Holds the device weakly. Main thread only.
#pragma once

#include <QComboBox>

#include <memory>
#include <string>

namespace pivora {

class Device;

class DevicePoseMenu : public QComboBox {
    Q_OBJECT
public:
    explicit DevicePoseMenu(const std::shared_ptr<Device>& device, QWidget* parent = nullptr);
    void refresh();
    // Applies the pose with this id as the user's choice; false when the device offers none such.
    bool choosePose(const std::string& poseID);

private:
    std::weak_ptr<Device> m_device;
    bool m_updating = false;
};

}  // namespace pivora
