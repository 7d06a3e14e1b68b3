#include "ui/camera/CameraEditors.h"

#include "document/NotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/scenegraph/Node.h"
#include "state/PivoraState.h"
#include "state/PivoraStateValues.h"
#include "state/neighbours/DocumentHelpers.h"
#include "ui/camera/SidebarLayoutHelpers.h"
#include "ui/editors/SelectedDeviceEditor.h"
#include "ui/editors/TransformValues.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pivora {

namespace {

InspectorField* makeField(const QString& label, InspectorField::Options options, QWidget* parent) {
    return new InspectorField(label, options, parent);
}

// The six pose values in field order: camera position x, y, z, then rig rotation x, y, z.
double* poseComponent(VisibleCameraPose& pose, int index) {
    double* components[] = {&pose.camPosX, &pose.camPosY, &pose.camPosZ, &pose.rigRotX, &pose.rigRotY, &pose.rigRotZ};
    return components[index];
}

InspectorField::Options unitRange() { return {std::pair{0.0, 1.0}, 0.1, 0.1, 2}; }

QLabel* header(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Refreshes a widget on the main loop after its state announced a change (the state fires before
// it stores the new value).
AnyCancellable refreshOnChange(const std::shared_ptr<PivoraState>& state, QWidget* widget, std::function<void()> refresh) {
    if (!state) return {};
    QPointer<QWidget> guard(widget);
    return state->objectWillChange.sink([guard, refresh] {
        QTimer::singleShot(0, guard, [guard, refresh] {
            if (guard) refresh();
        });
    });
}

// Stores a changed copy of the document's configuration: one "Change Lens Settings" step.
void editCameraConfig(const std::weak_ptr<PivoraState>& weakState, const std::function<void(CameraConfig&)>& change) {
    auto state = weakState.lock();
    if (!state) return;
    CameraConfig config = state->values().cameraConfig;
    change(config);
    state->setCameraConfig(config);
}

}  // namespace

// ---- DSLR --------------------------------------------------------------------------------------

DSLRSettingsView::DSLRSettingsView(std::weak_ptr<PivoraState> state, std::shared_ptr<CameraEditorCanvas> canvas, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_canvas(std::move(canvas)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto addSection = [&](const QString& title) {
        column->addWidget(header(title, this));
        auto* grid = new InspectorGridView(this);
        column->addWidget(grid);
        return grid;
    };
    auto addField = [&](InspectorGridView* grid, const QString& label, InspectorField::Options options,
                        std::function<void(CameraConfig&, double)> write) {
        auto* field = makeField(label, options, grid);
        grid->addItem(field);
        m_fields.append(field);
        connect(field, &InspectorField::valueEdited, this, [this, write](double v) {
            edit([&](CameraConfig& c) { write(c, v); });
        });
        return field;
    };

    auto* general = addSection(QStringLiteral("General"));
    addField(general, QStringLiteral("Contrast"), unitRange(), [](CameraConfig& c, double v) { c.contrast = v; });
    addField(general, QStringLiteral("Saturation"), unitRange(), [](CameraConfig& c, double v) { c.saturation = v; });
    auto* perspective = makeField(QStringLiteral("Perspective"), {std::nullopt, 0.1, 0.1, 2}, general);
    general->addItem(perspective);
    m_fields.append(perspective);
    connect(perspective, &InspectorField::valueEdited, this, [this](double v) { setPerspective(v); });

    auto* vignette = addSection(QStringLiteral("Vignette"));
    addField(vignette, QStringLiteral("Power"), unitRange(), [](CameraConfig& c, double v) { c.vignette.vignettingPower = v; });
    addField(vignette, QStringLiteral("Intensity"), unitRange(),
             [](CameraConfig& c, double v) { c.vignette.vignettingIntensity = v; });

    auto* hdr = addSection(QStringLiteral("HDR"));
    m_hdr = new QCheckBox(QStringLiteral("Enable"), hdr);
    m_auto = new QCheckBox(QStringLiteral("Auto"), hdr);
    hdr->addItem(m_hdr);
    hdr->addItem(m_auto);
    connect(m_hdr, &QCheckBox::clicked, this, [this](bool on) { edit([on](CameraConfig& c) { c.hdr.wantsHDR = on; }); });
    connect(m_auto, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](CameraConfig& c) { c.hdr.wantsExposureAdaptation = on; }); });
    m_hdrRows.append(m_auto);
    m_hdrRows.append(addField(hdr, QStringLiteral("Exposure"), {std::pair{-3.0, 3.0}, 0.1, 0.1, 2},
                              [](CameraConfig& c, double v) { c.hdr.exposureOffset = v; }));
    m_hdrRows.append(addField(hdr, QStringLiteral("Gray"), unitRange(), [](CameraConfig& c, double v) { c.hdr.averageGray = v; }));
    m_hdrRows.append(addField(hdr, QStringLiteral("White"), unitRange(), [](CameraConfig& c, double v) { c.hdr.whitePoint = v; }));

    auto* fringe = addSection(QStringLiteral("Color Fringe"));
    addField(fringe, QStringLiteral("Strength"), unitRange(),
             [](CameraConfig& c, double v) { c.fringe.colorFringeStrength = v; });
    addField(fringe, QStringLiteral("Intensity"), unitRange(),
             [](CameraConfig& c, double v) { c.fringe.colorFringeIntensity = v; });
    refresh();
}

InspectorField* DSLRSettingsView::field(const QString& label, int occurrence) const {
    for (auto* f : m_fields)
        if (f->label()->text() == label && occurrence-- == 0) return f;
    return nullptr;
}

void DSLRSettingsView::refresh() {
    auto state = m_state.lock();
    if (!state) return;
    const auto& c = state->values().cameraConfig;
    const double values[] = {c.contrast, c.saturation, c.fieldOfView,
                             c.vignette.vignettingPower, c.vignette.vignettingIntensity,
                             c.hdr.exposureOffset, c.hdr.averageGray, c.hdr.whitePoint,
                             c.fringe.colorFringeStrength, c.fringe.colorFringeIntensity};
    for (int i = 0; i < m_fields.size() && i < 10; ++i) m_fields[i]->setValue(values[i]);
    m_hdr->setChecked(c.hdr.wantsHDR);
    m_auto->setChecked(c.hdr.wantsExposureAdaptation);
    for (auto* row : m_hdrRows) row->setVisible(c.hdr.wantsHDR);
}

void DSLRSettingsView::edit(const std::function<void(CameraConfig&)>& change) {
    editCameraConfig(m_state, change);
    refresh();
}

void DSLRSettingsView::setPerspective(double fieldOfView) {
    edit([fieldOfView](CameraConfig& c) { c.fieldOfView = fieldOfView; });
    // The camera keeps the scene's size on screen: it moves along z to the distance of the new angle.
    const double z = perspectiveCameraDistance(fieldOfView);
    if (!m_canvas || !m_canvas->cameraNode || !std::isfinite(z)) return;
    auto camera = m_canvas->cameraNode();
    if (!camera) return;
    if (m_canvas->endCameraEdit) m_canvas->endCameraEdit(true);
    glm::vec3 p = camera->position();
    p.z = static_cast<float>(z);
    camera->setPosition(p);
    if (m_canvas->cameraDidMove) m_canvas->cameraDidMove(CameraControlSource::sidebar, true);
}

// ---- Blurs -------------------------------------------------------------------------------------

FocusBlurEditor::FocusBlurEditor(std::weak_ptr<PivoraState> state, std::shared_ptr<CameraEditorCanvas> canvas, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_canvas(std::move(canvas)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_focusToggle = new QCheckBox(QStringLiteral("Focus Blur"), this);
    column->addWidget(m_focusToggle);
    connect(m_focusToggle, &QCheckBox::clicked, this, [this](bool on) { setFocusBlurEnabled(on); });

    m_focusBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_focusBlock);
    block->setContentsMargins(0, 0, 0, 0);
    m_tip = new TipView("wdofsb", QStringLiteral("Rotate the device and adjust the blur amount to see the focus blur effect."),
                        m_focusBlock);
    block->addWidget(m_tip);
    auto* row = new InspectorGridView(m_focusBlock);
    auto* centre = new QToolButton(row);
    centre->setText(QStringLiteral("Center"));
    centre->setAutoRaise(true);
    connect(centre, &QToolButton::clicked, this, [this] {
        if (m_canvas && m_canvas->focusAtCentre) m_canvas->focusAtCentre();
    });
    m_custom = new QToolButton(row);
    m_custom->setText(QStringLiteral("Custom"));
    m_custom->setAutoRaise(true);
    m_custom->setCheckable(true);
    connect(m_custom, &QToolButton::clicked, this, [this] { toggleFocusTool(); });
    m_blur = new InspectorField(QStringLiteral("Blur"), {std::nullopt, 0.5, 0.1, 0}, row);
    connect(m_blur, &InspectorField::valueEdited, this, [this](double p) { setBlurPercent(p); });
    row->addItem(centre);
    row->addItem(m_custom);
    row->addItem(m_blur);
    block->addWidget(row);
    auto* caption = new QLabel(QStringLiteral("Also ⌥ + click to focus"), m_focusBlock);
    caption->setEnabled(false);
    block->addWidget(caption);
    column->addWidget(m_focusBlock);

    m_motionToggle = new QCheckBox(QStringLiteral("Motion Blur"), this);
    column->addWidget(m_motionToggle);
    connect(m_motionToggle, &QCheckBox::clicked, this, [this](bool on) { setMotionBlurEnabled(on); });
    m_motion = new InspectorField(QStringLiteral("Motion Blur"), unitRange(), this);
    column->addWidget(m_motion);
    connect(m_motion, &InspectorField::valueEdited, this,
            [this](double v) { edit([v](CameraConfig& c) { c.motionBlurIntensity = v; }); });
    refresh();
}

void FocusBlurEditor::refresh() {
    auto state = m_state.lock();
    if (!state) return;
    const auto& c = state->values().cameraConfig;
    m_focusToggle->setChecked(c.focus.wantsDepthOfField);
    m_focusBlock->setVisible(c.focus.wantsDepthOfField);
    m_blur->setValue(focusBlurPercentFromFStop(c.focus.fStop));
    m_custom->setChecked(state->values().focusBlurTool.isShown);
    m_motionToggle->setChecked(c.motionBlurIntensity > 0);
    m_motion->setVisible(c.motionBlurIntensity > 0);
    m_motion->setValue(c.motionBlurIntensity);
}

void FocusBlurEditor::edit(const std::function<void(CameraConfig&)>& change) {
    editCameraConfig(m_state, change);
    refresh();
}

double FocusBlurEditor::blurPercent() const {
    auto state = m_state.lock();
    return state ? focusBlurPercentFromFStop(state->values().cameraConfig.focus.fStop) : 0;
}

void FocusBlurEditor::setBlurPercent(double percent) {
    edit([percent](CameraConfig& c) { c.focus.fStop = fStopFromFocusBlurPercent(percent); });
}

void FocusBlurEditor::setFocusBlurEnabled(bool on) {
    auto state = m_state.lock();
    if (!state) return;
    if (!on) {
        edit([](CameraConfig& c) { c.focus.wantsDepthOfField = false; });
        if (m_canvas && m_canvas->refreshCanvasLayering) m_canvas->refreshCanvasLayering();
        return;
    }
    if (m_canvas && m_canvas->confirmMovingOverlaysInFront && !m_canvas->confirmMovingOverlaysInFront("Focus Blur")) {
        refresh();  // the switch stays off
        return;
    }
    edit([](CameraConfig& c) { c.focus.wantsDepthOfField = true; });
    if (m_canvas && m_canvas->refreshCanvasLayering) m_canvas->refreshCanvasLayering();
    if (m_canvas && m_canvas->focusAtCentre) m_canvas->focusAtCentre();
}

void FocusBlurEditor::setMotionBlurEnabled(bool on) {
    edit([on](CameraConfig& c) { c.motionBlurIntensity = on ? 0.5 : 0; });
}

void FocusBlurEditor::toggleFocusTool() {
    auto state = m_state.lock();
    if (!state) return;
    auto tool = state->values().focusBlurTool;
    tool.isShown = !tool.isShown;
    state->setFocusBlurTool(tool);
    refresh();
}

// ---- the editor --------------------------------------------------------------------------------

CameraConfigEditor::CameraConfigEditor(std::shared_ptr<Shared> shared, std::shared_ptr<CameraEditorCanvas> canvas,
                                       bool transformOnly, QWidget* parent)
    : QWidget(parent), m_shared(shared), m_canvas(std::move(canvas)) {
    auto* column = new QVBoxLayout(this);
    auto* transform = new InspectorGridView(this);
    struct FieldRow {
        const char* label;
        double keyStep;
        bool rotation;
    } rows[] = {{"Pos x", 0.1, false}, {"y", 0.1, false}, {"z", 0.1, false},
                {"Rot x", 10, true},   {"y", 10, true},   {"z", 10, true}};
    for (const auto& row : rows) {
        auto* field = new InspectorField(QString::fromUtf8(row.label), {std::nullopt, 0.1, row.keyStep, 2}, transform);
        transform->addItem(field);
        m_poseFields.append(field);
        const bool rotation = row.rotation;
        connect(field, &InspectorField::valueEdited, this, [this, rotation](double) {
            readFields();
            rotation ? applyRigRotation(false) : applyCameraPosition(false);
        });
        connect(field, &InspectorField::dragStarted, this, [this, rotation] {
            beginFieldDrag(rotation ? CameraInteraction::rotating : CameraInteraction::translatingWithDragWidget);
        });
        connect(field, &InspectorField::dragEnded, this, [this, rotation] { endFieldDrag(rotation); });
    }
    // The block's "…" menu: Reset, Copy All, Paste All.
    auto* header = new QHBoxLayout;
    header->addStretch(1);
    auto* menu = makeTransformValuesOverflowMenu([this] { resetCameraView(); }, [this] { copyCameraTransform(); },
                                                 [this] { pasteCameraTransform(); }, this);
    menu->setObjectName(QStringLiteral("cameraTransformMenu"));
    header->addWidget(menu);
    column->addLayout(header);
    column->addWidget(transform);
    auto state = shared ? shared->pivoraState() : nullptr;
    // While any text field of the application is being edited, the fields ignore the canvas.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        m_isActivelyEditing = qobject_cast<QLineEdit*>(now) != nullptr;
    });
    // The fields follow the pose the canvas last drew (the stream hands its latest pose at once).
    if (state && state->values().cameraPreview) {
        QPointer<CameraConfigEditor> guard(this);
        m_poses = state->values().cameraPreview->values.sink([guard](const std::optional<VisibleCameraPose>& pose) {
            if (guard) guard->syncFields(pose);
        });
    }
    if (!transformOnly) {
        m_blursGroup = new SidebarDisclosureGroup(QStringLiteral("Blurs"), QString(), "sb.camera.blurs", false, this);
        m_blurs = new FocusBlurEditor(state, m_canvas, m_blursGroup->contentArea());
        m_blursGroup->contentLayout()->addWidget(m_blurs);
        m_dslrGroup = new SidebarDisclosureGroup(QStringLiteral("DSLR"), QString(), "sb.camera.dslr", false, this);
        m_dslr = new DSLRSettingsView(state, m_canvas, m_dslrGroup->contentArea());
        m_dslrGroup->contentLayout()->addWidget(m_dslr);
        column->addWidget(m_blursGroup);
        column->addWidget(m_dslrGroup);
        m_stateChanges = refreshOnChange(state, this, [this] {
            m_blurs->refresh();
            m_dslr->refresh();
        });
    }
    column->addStretch(1);
}

CameraConfigEditor::~CameraConfigEditor() = default;

void CameraConfigEditor::readFields() {
    for (int i = 0; i < 6; ++i) *poseComponent(m_pose, i) = m_poseFields[i]->value();
}

void CameraConfigEditor::syncFields(const std::optional<VisibleCameraPose>& pose) {
    if (!pose || m_isActivelyEditing || m_isDragging) return;
    m_pose = *pose;
    for (int i = 0; i < 6; ++i) m_poseFields[i]->setValue(*poseComponent(m_pose, i));
}

void CameraConfigEditor::report(bool isFinal) {
    const bool personal = m_canvas->personalCameraShowing && m_canvas->personalCameraShowing();
    if (personal) {
        if (m_canvas->cameraDidMove) m_canvas->cameraDidMove(CameraControlSource::sidebar, isFinal);
    } else if (isFinal) {
        if (auto shared = m_shared.lock(); shared && shared->notificationCenter())
            shared->notificationCenter()->post(NotificationName::cameraSettingsChanged, CameraControlSource::sidebar);
    } else if (m_canvas->cameraDidMove) {
        m_canvas->cameraDidMove(CameraControlSource::sidebar, false);
    }
}

void CameraConfigEditor::applyCameraPosition(bool isFinal) {
    auto camera = m_canvas && m_canvas->cameraNode ? m_canvas->cameraNode() : nullptr;
    if (!camera) return;
    const bool final = isFinal || !m_isDragging;
    auto shared = m_shared.lock();
    if (!final && shared) shared->userIsMovingCamera = CameraInteraction::translatingWithDragWidget;
    if (m_canvas->endCameraEdit) m_canvas->endCameraEdit(true);
    glm::vec3 p = camera->position();
    for (int axis = 0; axis < 3; ++axis) {
        p[axis] = static_cast<float>(*poseComponent(m_pose, axis));
        camera->setPosition(p);
    }
    report(final);
}

void CameraConfigEditor::applyRigRotation(bool isFinal) {
    auto rig = m_canvas && m_canvas->rigNode ? m_canvas->rigNode() : nullptr;
    if (!rig) return;
    const bool final = isFinal || !m_isDragging;
    auto shared = m_shared.lock();
    if (!final && shared) shared->userIsMovingCamera = CameraInteraction::rotating;
    if (m_canvas->endCameraEdit) m_canvas->endCameraEdit(true);
    constexpr double radiansPerDegree = 0.017453292519943295;
    glm::vec3 e = rig->eulerAngles();
    for (int axis = 0; axis < 3; ++axis) {
        e[axis] = static_cast<float>(*poseComponent(m_pose, axis + 3) * radiansPerDegree);
        rig->setEulerAngles(e);
    }
    report(final);
}

void CameraConfigEditor::beginFieldDrag(CameraInteraction interaction) {
    m_isDragging = true;
    if (auto shared = m_shared.lock()) shared->userIsMovingCamera = interaction;
    if (m_canvas && m_canvas->endCameraEdit) m_canvas->endCameraEdit(false);
}

void CameraConfigEditor::endFieldDrag(bool rotation) {
    m_isDragging = false;
    if (auto shared = m_shared.lock()) shared->userIsMovingCamera = CameraInteraction::notInteracting;
    rotation ? applyRigRotation(true) : applyCameraPosition(true);
}

void CameraConfigEditor::resetCameraView() {
    if (m_canvas && m_canvas->resetView) m_canvas->resetView();
}

void CameraConfigEditor::copyCameraTransform() const {
    TransformValues values;
    VisibleCameraPose pose = m_pose;
    for (int i = 0; i < 3; ++i) {
        values.position[i] = *poseComponent(pose, i);
        values.rotation[i] = *poseComponent(pose, i + 3);
    }
    values.writeToPasteboard();
}

bool CameraConfigEditor::pasteCameraTransform() {
    const auto values = TransformValues::fromPasteboard();
    if (!values) {
        QApplication::beep();
        return false;
    }
    // A scale, when the values carry one, means nothing to a camera.
    const VisibleCameraPose pose{values->position[0], values->position[1], values->position[2],
                                 values->rotation[0], values->rotation[1], values->rotation[2]};
    const bool editing = m_isActivelyEditing;
    m_isActivelyEditing = false;
    syncFields(pose);
    m_isActivelyEditing = editing;
    applyCameraPosition(false);
    applyRigRotation(false);
    return true;
}

}  // namespace pivora
