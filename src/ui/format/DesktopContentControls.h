// How the clip under the playhead sits on a simulated desktop screen: "Scroll" across the desktop or
// "As Window" with the window's scale and offset, and the screen's scroll in percent. It inspects
// one screen of one device (no screen id: the device's own screen). A typed or chosen value is one
// undo step ("Change Screen Presentation"); a drag on a field or in the placement diagram shows each
// value on the clip without undo and is one step when it ends (also when the clip under the playhead changes or the inspector goes
// away); a scroll drag shows each value on the screen meanwhile and stores the last one at the time
// the drag began. `refresh` re-reads the document; the sidebar calls it after every change. Main thread only.
#pragma once

#include "model/screens/DesktopScreenLayout.h"
#include "model/screens/DeviceScreenContentUnit.h"
#include "model/screens/ScreenVideoPresentation.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pivora {

using DesktopPlacementGeometry = DesktopScreenLayout::Geometry;
class Device;
class DesktopWindowPlacementEditor;
class InspectorField;
class InspectorGridView;
class PivoraState;
class SidebarPopupButton;

// The content window's placement fields ("Scale", "X" and "Y" for slots 0, 1 and 2, each within its
// range) and the screen's scroll field in whole percent, as the Screen section and these controls
// both show them. The caller connects them.
InspectorField* makeWindowPlacementField(int slot, QWidget* parent);
InspectorField* makeScrollPercentField(QWidget* parent);

class DesktopContentInspector : public QWidget {
    Q_OBJECT
public:
    DesktopContentInspector(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state,
                            std::optional<std::string> screenID, QWidget* parent = nullptr);
    ~DesktopContentInspector() override;

    void refresh();
    // The clip inspected: the last clip of the screen under the playhead that shows an image or video.
    std::optional<DeviceScreenContentUnit> resolveActiveUnit() const;
    const std::optional<DeviceScreenContentUnit>& activeUnit() const { return m_activeUnit; }
    const ScreenVideoPresentation& presentation() const { return m_presentation; }
    double maximumScroll() const;

    void setMode(ScreenVideoPresentation::Mode mode);
    // Slot 0 is the scale, 1 the horizontal and 2 the vertical offset.
    void setPlacementComponent(int slot, double value);
    void beginPlacementDrag();
    void commitPlacementDrag();
    double scrollPercent() const;
    void setScrollPercent(double percent);
    void beginScrollDrag();
    void commitScrollDrag();

    SidebarPopupButton* modePopup() const { return m_mode; }
    InspectorField* placementField(int slot) const { return m_fields[slot]; }
    InspectorField* scrollField() const { return m_scroll; }
    DesktopWindowPlacementEditor* placementEditor() const { return m_diagram; }
    // The screen and content sizes the placement diagram is drawn for; none without a clip or a
    // known screen size.
    std::optional<DesktopPlacementGeometry> placementGeometry() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void syncActiveUnit();
    void writePresentation(const ScreenVideoPresentation& presentation);
    void showPresentation(const ScreenVideoPresentation& presentation);

    std::weak_ptr<Device> m_device;
    std::weak_ptr<PivoraState> m_state;
    std::optional<std::string> m_screenID;
    std::optional<DeviceScreenContentUnit> m_activeUnit;
    ScreenVideoPresentation m_presentation = ScreenVideoPresentation::neutral();
    std::optional<std::pair<DeviceScreenContentUnit, ScreenVideoPresentation>> m_placementDrag;
    std::optional<std::pair<double, double>> m_scrollDrag;  // scene time at its start, latest value

    SidebarPopupButton* m_mode = nullptr;
    InspectorGridView* m_placementGrid = nullptr;
    InspectorField* m_fields[3] = {nullptr, nullptr, nullptr};
    DesktopWindowPlacementEditor* m_diagram = nullptr;
    InspectorGridView* m_scrollGrid = nullptr;
    InspectorField* m_scroll = nullptr;
};

}  // namespace pivora
