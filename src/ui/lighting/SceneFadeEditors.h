// The editors of the scene fade.
//
// SceneFadePresetEditor is the compact control: a "Fade" row with a switch and, while the fade is
// on, a popup of the named presets ("A little", "Just enough", "A lot", "Custom") showing the preset
// the values match. A named preset replaces all ten values in one write and switches the fade on.
// With a configure action "Custom" opens the detailed editor (and a gear button "Customize Fade"
// does too); without one "Custom" is shown but cannot be chosen.
//
// SceneFadeEditor is the detailed panel: the preset control, then, while the fade is on, the
// sections "Area" (the area diagram and X, Y and Angle), "Gradient" (Start, Length, Feather) and
// "Edges" (Width, Height, Blur), all open when the editor is made. It edits the document's
// effective fade; a scrub of a field or a drag in the diagram runs inside a fade preview, so the
// canvas follows every value and the end of the drag leaves one "Change Fade" undo step. Typed
// values, the switch and presets are written at once, each its own step. Closing the editor in the
// middle of a drag commits the value reached. Main thread only.
#pragma once

#include <QWidget>

#include "model/scene/SceneFadeSettings.h"
#include "platform/foundation/Published.h"
#include "util/Binding.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QToolButton;

namespace pivora {

class ChevronSidebarView;
class InspectorField;
class PivoraState;
class SceneFadeAreaDiagram;
class SidebarPopupButton;

class SceneFadePresetEditor : public QWidget {
    Q_OBJECT
public:
    SceneFadePresetEditor(Binding<SceneFadeSettings> settings, std::function<void()> configure = {},
                          QWidget* parent = nullptr);
    // Shows the bound value again.
    void refresh();

    QCheckBox* fadeSwitch() const { return m_switch; }
    QWidget* presetRow() const { return m_presetRow; }
    SidebarPopupButton* presetPopup() const { return m_popup; }
    // The gear button; null without a configure action.
    QToolButton* customizeButton() const { return m_customize; }

private:
    Binding<SceneFadeSettings> m_settings;
    std::function<void()> m_configure;
    QCheckBox* m_switch = nullptr;
    QWidget* m_presetRow = nullptr;
    SidebarPopupButton* m_popup = nullptr;
    QToolButton* m_customize = nullptr;
};

// The proportion of the canvas the diagram draws: width ÷ height, inverted when flipped.
double sceneFadeDiagramRatio(const PivoraState& state);

class SceneFadeEditor : public QWidget {
    Q_OBJECT
public:
    explicit SceneFadeEditor(const std::shared_ptr<PivoraState>& state, QWidget* parent = nullptr);
    ~SceneFadeEditor() override;
    // Shows the document's effective fade again (the editor also does it by itself after a change).
    void refresh();

    SceneFadePresetEditor* presetEditor() const { return m_presets; }
    SceneFadeAreaDiagram* diagram() const { return m_diagram; }
    // "Area", "Gradient" and "Edges".
    const std::vector<ChevronSidebarView*>& sections() const { return m_sections; }
    // X, Y, Angle, Start, Length, Feather, Width, Height, Blur.
    const std::vector<InspectorField*>& fields() const { return m_fields; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void endPreview();

    std::weak_ptr<PivoraState> m_state;
    SceneFadePresetEditor* m_presets = nullptr;
    SceneFadeAreaDiagram* m_diagram = nullptr;
    std::vector<ChevronSidebarView*> m_sections;
    std::vector<InspectorField*> m_fields;
    std::vector<std::function<double(const SceneFadeSettings&)>> m_readers;
    bool m_areaExpanded = true, m_gradientExpanded = true, m_edgesExpanded = true;
    bool m_refreshScheduled = false;
    CancellableSet m_subscriptions;
};

}  // namespace pivora
