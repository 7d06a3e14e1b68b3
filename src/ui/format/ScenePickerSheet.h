// The sheet that adds a device to the document, or swaps a shown device for another, by choosing a
// scene of the catalogue from a searchable grid. Adding and replacing go through the canvas that
// shows the document (a `DeviceDelegate`); while one runs the button tells so and the sheet cannot
// be dismissed; a failure is shown in an alert; the sheet stays open after a success and closes
// through its button. Main thread only.
#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace pivora {

class Device;
class DeviceDelegate;

class ScenePickerSheet : public QDialog {
    Q_OBJECT
public:
    // Without `replaceDevice` the sheet adds devices.
    ScenePickerSheet(std::weak_ptr<DeviceDelegate> canvas, std::shared_ptr<Device> replaceDevice, QWidget* parent = nullptr);
    ~ScenePickerSheet() override;

    bool isReplacing() const { return bool(m_replaceDevice); }
    bool isApplying() const { return m_applying; }
    QString title() const;
    QListWidget* grid() const { return m_grid; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* actionButton() const { return m_button; }
    // Adds (or replaces with) the device of the named scene; false when it failed or was ignored.
    bool choose(const std::string& sceneName);

    // Shows a failure ("Couldn’t add device" and the error's message); replaceable for tests.
    std::function<void(const QString& title, const QString& message)> showError;

    void reject() override;

private:
    void filter(const QString& text);
    void setApplying(bool applying);
    std::weak_ptr<DeviceDelegate> m_canvas;
    std::shared_ptr<Device> m_replaceDevice;
    QListWidget* m_grid = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_button = nullptr;
    bool m_applying = false;
    // False once the sheet is gone: the picture loader stops asking.
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace pivora
