// The settings of a sky: the sun, haze and ground in a grid of number fields, a "Ground Color"
// switch with its colour well, the tone fields, the "Background" and "Lighting" switches, and a
// "Reset" button that puts back every default. Every edit writes a whole new value through the
// binding; its owner decides what the change means for the document. The ground colour switch
// starts off each time the editor is made, whatever the sky stores, and the well starts green.
// Main thread only.
#pragma once

#include <QWidget>

#include "model/materials/MaterialContents.h"
#include "util/Binding.h"
#include "util/ColorPickerPresets.h"

#include <vector>

class QCheckBox;
class QPushButton;

namespace pivora {

class ColorWell;
class InspectorField;

class SkyEditor : public QWidget {
    Q_OBJECT
public:
    using Settings = MaterialContents::SkySettings;
    SkyEditor(Binding<Settings> settings, ColorPickerPresets presets, QWidget* parent = nullptr);
    // Shows the bound value again.
    void refresh();

    // The ten number fields in order: Horizon, Blur, Azi, Elev, Atmos, Albedo, Gamma, Exposure,
    // brightness (no label), Sat.
    const std::vector<InspectorField*>& fields() const { return m_fields; }
    QCheckBox* groundColorSwitch() const { return m_groundSwitch; }
    ColorWell* groundColorWell() const { return m_groundWell; }
    QCheckBox* backgroundSwitch() const { return m_background; }
    QCheckBox* lightingSwitch() const { return m_lighting; }
    QPushButton* resetButton() const { return m_reset; }

private:
    void edit(const std::function<void(Settings&)>& change);

    Binding<Settings> m_settings;
    std::vector<InspectorField*> m_fields;
    std::vector<std::function<double(const Settings&)>> m_readers;
    QCheckBox* m_groundSwitch = nullptr;
    ColorWell* m_groundWell = nullptr;
    Color m_groundColor;
    QCheckBox* m_background = nullptr;
    QCheckBox* m_lighting = nullptr;
    QPushButton* m_reset = nullptr;
};

}  // namespace pivora
