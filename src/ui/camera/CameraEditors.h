// The camera editors of the format sidebar.
//
// `CameraConfigEditor` shows the live pose of the canvas camera in six fields (camera position, rig
// rotation in degrees) that write straight into the canvas's nodes, and below it two groups that
// edit the document's lens and effect settings: "Blurs" (`FocusBlurEditor` and motion blur) and
// "DSLR" (`DSLRSettingsView`: contrast, saturation, perspective, vignette, HDR, colour fringe).
// Lens edits go through `PivoraState::setCameraConfig`, one "Change Lens Settings" undo step each;
// pose edits register no undo step and post "rs.cameraSettingsChanged" with `sidebar` when final.
//
// The editors hold the state and hub strongly only while they run an action; what they need of the
// canvas comes through `CameraEditorCanvas`, which the canvas fills when it exists.
#pragma once

#include "canvas/camera/CameraControllers.h"
#include "model/camera/CameraConfig.h"
#include "model/camera/VisibleCameraPose.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QToolButton;

namespace pivora {

class InspectorField;
class InspectorGridView;
class Node;
class PivoraState;
class SidebarDisclosureGroup;
class TipView;

// What the camera editors ask of the canvas; an empty function means the canvas cannot do it.
struct CameraEditorCanvas {
    std::function<std::shared_ptr<Node>()> cameraNode;
    std::function<std::shared_ptr<Node>()> rigNode;
    // A pose change that is not final (a drag step), or any change while the personal camera shows.
    std::function<void(CameraControlSource source, bool isFinal)> cameraDidMove;
    std::function<void(bool forced)> endCameraEdit;
    std::function<void()> resetView;
    // Focus at the middle of the canvas (hit-testing the scene there).
    std::function<void()> focusAtCentre;
    // Asks about overlays behind the devices before a feature that needs them in front.
    std::function<bool(const std::string& featureName)> confirmMovingOverlaysInFront;
    std::function<void()> refreshCanvasLayering;
    std::function<bool()> personalCameraShowing;
};

class DSLRSettingsView : public QWidget {
    Q_OBJECT
public:
    DSLRSettingsView(std::weak_ptr<PivoraState> state, std::shared_ptr<CameraEditorCanvas> canvas, QWidget* parent = nullptr);
    // Shows the configuration's current values.
    void refresh();
    InspectorField* field(const QString& label, int occurrence = 0) const;
    QCheckBox* hdrToggle() const { return m_hdr; }
    QCheckBox* autoExposureToggle() const { return m_auto; }

private:
    void edit(const std::function<void(CameraConfig&)>& change);
    void setPerspective(double fieldOfView);
    std::weak_ptr<PivoraState> m_state;
    std::shared_ptr<CameraEditorCanvas> m_canvas;
    QList<InspectorField*> m_fields;
    QCheckBox* m_hdr = nullptr;
    QCheckBox* m_auto = nullptr;
    QList<QWidget*> m_hdrRows;
};

class FocusBlurEditor : public QWidget {
    Q_OBJECT
public:
    FocusBlurEditor(std::weak_ptr<PivoraState> state, std::shared_ptr<CameraEditorCanvas> canvas, QWidget* parent = nullptr);
    void refresh();
    void setFocusBlurEnabled(bool on);
    void setMotionBlurEnabled(bool on);
    void toggleFocusTool();
    // The blur amount users see: a percentage of the f-stop's scale.
    double blurPercent() const;
    void setBlurPercent(double percent);

    QCheckBox* focusBlurToggle() const { return m_focusToggle; }
    QCheckBox* motionBlurToggle() const { return m_motionToggle; }
    InspectorField* blurField() const { return m_blur; }
    InspectorField* motionBlurField() const { return m_motion; }
    QWidget* focusRow() const { return m_focusBlock; }
    TipView* tip() const { return m_tip; }
    QToolButton* customButton() const { return m_custom; }

private:
    void edit(const std::function<void(CameraConfig&)>& change);
    std::weak_ptr<PivoraState> m_state;
    std::shared_ptr<CameraEditorCanvas> m_canvas;
    QCheckBox* m_focusToggle = nullptr;
    QCheckBox* m_motionToggle = nullptr;
    InspectorField* m_blur = nullptr;
    InspectorField* m_motion = nullptr;
    QWidget* m_focusBlock = nullptr;
    TipView* m_tip = nullptr;
    QToolButton* m_custom = nullptr;
};

class CameraConfigEditor : public QWidget {
    Q_OBJECT
public:
    CameraConfigEditor(std::shared_ptr<Shared> shared, std::shared_ptr<CameraEditorCanvas> canvas, bool transformOnly,
                       QWidget* parent = nullptr);
    ~CameraConfigEditor() override;

    // Follows the canvas unless a field is being edited or dragged (the editor also follows the
    // document's camera preview stream by itself).
    void syncFields(const std::optional<VisibleCameraPose>& pose);
    void applyCameraPosition(bool isFinal);
    void applyRigRotation(bool isFinal);
    void beginFieldDrag(CameraInteraction interaction);
    void endFieldDrag(bool rotation);
    void resetCameraView();
    void copyCameraTransform() const;
    // False (and a beep) when the clipboard holds no transform values.
    bool pasteCameraTransform();
    void setActivelyEditing(bool editing) { m_isActivelyEditing = editing; }

    const VisibleCameraPose& pose() const { return m_pose; }
    InspectorField* poseField(int index) const { return m_poseFields.value(index); }
    DSLRSettingsView* dslr() const { return m_dslr; }
    FocusBlurEditor* blurs() const { return m_blurs; }
    SidebarDisclosureGroup* blursGroup() const { return m_blursGroup; }
    SidebarDisclosureGroup* dslrGroup() const { return m_dslrGroup; }

private:
    void readFields();
    void report(bool isFinal);
    std::weak_ptr<Shared> m_shared;
    std::shared_ptr<CameraEditorCanvas> m_canvas;
    VisibleCameraPose m_pose;
    bool m_isActivelyEditing = false;
    bool m_isDragging = false;
    QList<InspectorField*> m_poseFields;
    DSLRSettingsView* m_dslr = nullptr;
    FocusBlurEditor* m_blurs = nullptr;
    SidebarDisclosureGroup* m_blursGroup = nullptr;
    SidebarDisclosureGroup* m_dslrGroup = nullptr;
    AnyCancellable m_stateChanges;
    AnyCancellable m_poses;
};

}  // namespace pivora
