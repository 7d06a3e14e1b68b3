#include "ui/format/DevicePoseMenu.h"

#include "scene/poses/DevicePoseActions.h"
#include "ui/format/SidebarControls.h"

#include <QStandardItemModel>

namespace pivora {

DevicePoseMenu::DevicePoseMenu(const std::shared_ptr<Device>& device, QWidget* parent)
    : QComboBox(parent), m_device(device) {
    setObjectName("devicePoseMenu");
    setAccessibleName("Device pose");
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_updating || index < 0) return;
        const QVariant id = itemData(index);
        if (id.typeId() == QMetaType::QString) choosePose(id.toString().toStdString());
    });
    refresh();
}

void DevicePoseMenu::refresh() {
    auto device = m_device.lock();
    const auto poses = device ? devicePoseDefinitions(*device) : std::vector<DevicePoseDefinition>{};
    setVisible(poses.size() >= 2);
    if (poses.size() < 2) return;
    m_updating = true;
    clear();
    const auto current = matchingPose(*device);
    auto* items = qobject_cast<QStandardItemModel*>(model());
    if (!current) {
        addItem(sidebarSymbol("rotate.3d"), kCustomPoseTitle);
        if (items) items->item(0)->setFlags(items->item(0)->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        setCurrentIndex(0);
    }
    for (const auto& pose : poses) {
        addItem(QIcon::fromTheme(QString::fromStdString(pose.icon)), QString::fromStdString(pose.name),
                QString::fromStdString(pose.id));
        const int index = count() - 1;
        const auto reason = validatePoseTarget(*device, pose);
        if (items) {
            auto* item = items->item(index);
            if (reason) item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setToolTip(reason ? QString::fromStdString(*reason) : QString());
        }
        if (current && current->id == pose.id) setCurrentIndex(index);
    }
    m_updating = false;
}

bool DevicePoseMenu::choosePose(const std::string& poseID) {
    auto device = m_device.lock();
    if (!device) return false;
    for (const auto& pose : devicePoseDefinitions(*device)) {
        if (pose.id != poseID) continue;
        applyPose(*device, pose);
        refresh();
        return true;
    }
    return false;
}

}  // namespace pivora
