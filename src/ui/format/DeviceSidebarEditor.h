// The content of the format sidebar's "Devices & Shadows" panel: the scene's shadow (a pop-up of
// "No shadow", the scene's own shadow artwork, "Custom" behind the devices or "Custom bottom" below
// them, each with the fields of its kind) and the "Corners" slider of the device screens. It keeps
// no state and registers no undo: every field writes through its binding, whose document operation
// is the one undo step ("Adjust Custom Shadow", "Shadow Intensity", "Change Screen Corner").
// Main thread only.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "state/ShadowAppearance.h"
#include "ui/format/SidebarControls.h"

class QSlider;
class QVBoxLayout;

namespace pivora {

class Device;
class DeviceLayoutController;
class DeviceOrchestrationView;
class InspectorField;
class UndoManager;

// The "Levitation" field of an imported artboard's exploded layers (no range, 0.015 per step).
InspectorField* makeLevitationField(QWidget* parent = nullptr);

// "Explosion": the levitation of an imported artboard's layers, with a one-time hint until the user
// answers "Got it" (kept in "dsmsinfo" as `explosionsMiniOOBE`).
class ArtboardEditor : public QWidget {
    Q_OBJECT
public:
    explicit ArtboardEditor(Binding<double> levitation, QWidget* parent = nullptr);
    void refresh();
    InspectorField* levitationField() const { return m_field; }
    QWidget* hint() const { return m_hint; }
    // "Got it": the hint is gone for good.
    void dismissHint();

private:
    Binding<double> m_levitation;
    InspectorField* m_field = nullptr;
    QWidget* m_hint = nullptr;
};

class DeviceSidebarEditor : public QWidget {
    Q_OBJECT
public:
    enum class ShadowChoice { none = 0, legacy = 1, custom = 2, customBottom = 3 };
    struct Inputs {
        Binding<ShadowAppearance> shadowAppearance;
        Binding<double> masterIntensity;
        Binding<std::optional<double>> cornerRadius;
        std::vector<std::shared_ptr<Device>> shownDevices;
        std::function<bool()> isShowingArtboard;
        Binding<double> artboardLevitation;
        // The document's arrangement of several devices (the "Layout" row); none hides it.
        std::shared_ptr<DeviceLayoutController> layoutController;
        std::weak_ptr<UndoManager> undoManager;
    };
    explicit DeviceSidebarEditor(Inputs inputs, QWidget* parent = nullptr);
    void setShownDevices(const std::vector<std::shared_ptr<Device>>& devices);
    void refresh();

    static ShadowChoice shadowChoice(const ShadowAppearance& appearance);
    static ShadowAppearance applyingChoice(ShadowAppearance appearance, ShadowChoice choice);

    SidebarPopupButton* shadowPopup() const { return m_popup; }
    InspectorField* field(const QString& label) const;
    QSlider* cornersSlider() const { return m_corners; }
    ArtboardEditor* artboardEditor() const { return m_artboard; }
    DeviceOrchestrationView* layoutEditor() const { return m_layout; }

private:
    void rebuildFields(ShadowChoice choice, RealShadowSettings::Placement placement);
    Inputs m_inputs;
    SidebarPopupButton* m_popup = nullptr;
    QWidget* m_fields = nullptr;
    QVBoxLayout* m_fieldsLayout = nullptr;
    std::optional<std::pair<ShadowChoice, RealShadowSettings::Placement>> m_shownFields;
    std::vector<InspectorField*> m_fieldList;
    QWidget* m_cornerGroup = nullptr;
    QSlider* m_corners = nullptr;
    DeviceOrchestrationView* m_layout = nullptr;
    ArtboardEditor* m_artboard = nullptr;
};

}  // namespace pivora
