// The content of the format sidebar's "Environment" panel: a pop-up of what lights the scene (the
// environment's content types, then "Screens only", which can be shown but not picked), the
// settings of the chosen contents, the reflection rotation (-180 to 180 degrees; one drag is one
// undo step), and the switches "Show environment in background", "Simple lighting" and "Reflect
// background on device" with its "Splash" strength (0 to 500). Everything below the pop-up goes
// while the screens light the scene.
//
// The editor owns no state: it reads and writes through the bindings and callbacks its host hands
// in. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "model/materials/MaterialContents.h"
#include "state/SceneLightSource.h"
#include "ui/format/SidebarControls.h"

class QCheckBox;
class QVBoxLayout;

namespace pivora {

class InspectorField;
class MaterialContentsEditor;

class EnvironmentSidebarEditor : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Binding<SceneLightSource> lightSource;
        Binding<MaterialContents> contents;
        Binding<bool> showEnvironmentBackground;
        Binding<bool> simpleLighting;
        Binding<bool> reflectionProbe;
        Binding<double> reflectionProbeIntensity;
        std::function<void(MaterialContents::ContentType)> selectEnvironmentType;
        Binding<double> reflectionRotation;
        std::function<void()> beginReflectionRotationDrag;
        std::function<void()> endReflectionRotationDrag;
        std::vector<MaterialContents::ContentType> contentTypes;
    };
    // The option value of "Screens only" in the pop-up.
    static constexpr int screensOption = -1;

    explicit EnvironmentSidebarEditor(Inputs inputs, QWidget* parent = nullptr);
    void refresh();

    SidebarPopupButton* popup() const { return m_popup; }
    InspectorField* rotationField() const { return m_rotation; }
    InspectorField* splashField() const { return m_splash; }
    QCheckBox* backgroundSwitch() const { return m_background; }
    QCheckBox* simpleLightingSwitch() const { return m_simple; }
    QCheckBox* reflectionSwitch() const { return m_reflect; }
    MaterialContentsEditor* settings() const { return m_settings; }
    QWidget* environmentPart() const { return m_environmentPart; }

private:
    Inputs m_inputs;
    SidebarPopupButton* m_popup = nullptr;
    QWidget* m_environmentPart = nullptr;
    MaterialContentsEditor* m_settings = nullptr;
    InspectorField* m_rotation = nullptr;
    QCheckBox* m_background = nullptr;
    QCheckBox* m_simple = nullptr;
    QCheckBox* m_reflect = nullptr;
    InspectorField* m_splash = nullptr;
};

}  // namespace pivora
