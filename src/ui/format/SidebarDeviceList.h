// The list of the scene's devices at the top of the format sidebar: one row per device with a small
// picture and its name (selecting it), a delete button that shows on the hovered row, and "Add"
// below the rows. Pictures of catalogue devices load on a worker thread; a row whose device
// changed model drops the late answer of the earlier load. Rows of devices not yet connected are
// disabled. The list holds the devices strongly only while it shows them. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pivora {

class Device;

class SidebarDeviceRow : public QWidget {
    Q_OBJECT
public:
    SidebarDeviceRow(std::shared_ptr<Device> device, const QString& name, std::function<void()> select,
                     std::function<void()> remove, QWidget* parent = nullptr);
    QPushButton* selectButton() const { return m_select; }
    QToolButton* deleteButton() const { return m_delete; }
    QLabel* thumbnail() const { return m_thumbnail; }
    QLabel* nameLabel() const { return m_nameLabel; }
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // Starts (again) the picture load for the device's current model.
    void loadThumbnail();
    bool hasLoadedThumbnail() const { return m_hasImage; }

signals:
    void thumbnailLoaded();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPlaceholderSymbol();
    std::weak_ptr<Device> m_device;
    QString m_name;
    QPushButton* m_select = nullptr;
    QToolButton* m_delete = nullptr;
    QLabel* m_thumbnail = nullptr;
    QLabel* m_nameLabel = nullptr;
    bool m_hovering = false;
    bool m_hasImage = false;
    quint64 m_loadGeneration = 0;
};

class SidebarDeviceList : public QWidget {
    Q_OBJECT
public:
    using DeviceAction = std::function<void(const std::shared_ptr<Device>&)>;
    SidebarDeviceList(DeviceAction select, DeviceAction remove, std::function<void()> add, QWidget* parent = nullptr);
    // Rebuilds the rows when the list of devices (or a device's model) changed.
    void setDevices(const std::vector<std::shared_ptr<Device>>& devices);
    const std::vector<SidebarDeviceRow*>& rows() const { return m_rows; }
    QPushButton* addButton() const { return m_add; }

private:
    DeviceAction m_selectAction;
    DeviceAction m_removeAction;
    std::function<void()> m_addAction;
    std::vector<std::weak_ptr<Device>> m_shown;
    std::vector<std::string> m_shownModels;
    std::vector<SidebarDeviceRow*> m_rows;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPushButton* m_add = nullptr;
};

}  // namespace pivora
