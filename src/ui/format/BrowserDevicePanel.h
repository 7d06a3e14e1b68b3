// The sidebar editor of a browser-window device, in two places chosen by its section: `screen` (the
// website address with its capture controls, "Auto Size" and the manual page size) in the selected
// device's screen editor, and `appearance` ("Dark Mode", button and glyph depth) in the device's
// own sidebar after its colours.
//
// Every committed edit goes through the browser settings operations (canvas/operations), so each is
// one undo step; while a number field is dragged the inspector keeps a draft and previews it on the
// device's chrome, and commits it once when the drag ends (or the inspector goes away). The address
// typed is stored 0.18 s after the last keystroke and when editing ends; Return, Ctrl+Return and the
// capture menu capture the website. `refresh` re-reads the document; the sidebar calls it after
// every change. Main thread only.
#pragma once

#include "model/screens/BrowserDeviceSettings.h"
#include "platform/foundation/Published.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QMessageBox;
class QProgressBar;
class QTimer;
class QToolButton;

namespace pivora {

class Device;
class InspectorField;
class PivoraState;

// The one-line address field. Typing reports every keystroke through `textEdited`; `commit` runs
// whenever editing ends; Return and Ctrl+Return (or Ctrl+Enter) end editing, which commits, and then
// run `capture`. Other modified Returns get the line edit's own handling.
class BrowserAddressField : public QLineEdit {
    Q_OBJECT
public:
    explicit BrowserAddressField(QWidget* parent = nullptr);
    std::function<void()> commit;
    std::function<void()> capture;
    // Shows text set from outside; an equal text leaves the field (and its cursor) alone.
    void setBoundText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void endEditing();
};

class BrowserDeviceInspector : public QWidget {
    Q_OBJECT
public:
    enum class Section { screen, appearance };

    BrowserDeviceInspector(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state,
                           Section section, QWidget* parent = nullptr);
    ~BrowserDeviceInspector() override;

    void refresh();
    Section section() const { return m_section; }

    // The stored settings of the device (never the chrome's preview), or the defaults.
    BrowserDeviceSettings storedSettings() const;
    // The draft while a field is dragged, else the device's settings now.
    BrowserDeviceSettings effectiveSettings() const;
    // The typed address as a capture URL: trimmed, "https://" put in front without "://", only http
    // and https with a host; none otherwise.
    std::optional<std::string> captureURL() const;
    static std::optional<std::string> captureURL(const std::string& address);
    void commitAddress();
    void captureWithPreset(BrowserCapturePreset preset);
    void beginDraft();
    void commitDraft();
    // The value binding of a number field (width, height, button depth, glyph depth).
    void setNumber(double BrowserDeviceSettings::*member, bool clampsSize, double value);
    void setAutoSize(bool on);
    void setDarkMode(bool on);
    bool darkModeShown() const;
    // The sidebar's colour scheme decides "Dark Mode" while the settings leave it unset.
    void setColorSchemeIsDark(bool dark);

    const std::string& address() const { return m_address; }
    void setAddress(const std::string& address);  // as typed into the field
    const std::optional<BrowserDeviceSettings>& draft() const { return m_draft; }
    const std::optional<std::string>& captureError() const { return m_captureError; }
    void showCaptureError();
    void dismissCaptureError();

    BrowserAddressField* addressField() const { return m_addressField; }
    QProgressBar* statusBar() const { return m_status; }
    QToolButton* failureButton() const { return m_failure; }
    QToolButton* captureMenuButton() const { return m_captureMenu; }
    QCheckBox* autoSizeSwitch() const { return m_autoSize; }
    QWidget* sizeRow() const { return m_sizeRow; }
    InspectorField* widthField() const { return m_width; }
    InspectorField* heightField() const { return m_height; }
    QCheckBox* darkModeSwitch() const { return m_darkMode; }
    InspectorField* buttonDepthField() const { return m_buttonDepth; }
    InspectorField* glyphDepthField() const { return m_glyphDepth; }
    QMessageBox* captureErrorAlert() const { return m_alert; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildScreenSection();
    void buildAppearanceSection();
    void apply(const BrowserDeviceSettings& settings, bool recapture);
    void showStatus();
    void addressTaskFired();

    std::weak_ptr<Device> m_device;
    std::weak_ptr<PivoraState> m_state;
    Section m_section;
    bool m_colorSchemeIsDark = false;
    std::string m_address;
    std::string m_deviceID;
    std::string m_seenStoredAddress;
    std::optional<BrowserDeviceSettings> m_draft;
    std::optional<std::string> m_captureError;
    // The debounced commit of the typed address: the text and stored address it started from.
    QTimer* m_addressTask = nullptr;
    std::string m_taskAddress;
    std::string m_taskStoredAddress;
    AnyCancellable m_statusSubscription;

    BrowserAddressField* m_addressField = nullptr;
    QProgressBar* m_status = nullptr;
    QToolButton* m_failure = nullptr;
    QToolButton* m_captureMenu = nullptr;
    QCheckBox* m_autoSize = nullptr;
    QWidget* m_sizeRow = nullptr;
    InspectorField* m_width = nullptr;
    InspectorField* m_height = nullptr;
    QCheckBox* m_darkMode = nullptr;
    InspectorField* m_buttonDepth = nullptr;
    InspectorField* m_glyphDepth = nullptr;
    QMessageBox* m_alert = nullptr;
};

}  // namespace pivora
