// The scene background's editor in the format sidebar: a "Transparent" switch and, while the
// background is not transparent, the material contents editor limited to the types its owner
// offers. Switching transparency on remembers the type it replaces; switching it off returns to
// that type (a colour when none was remembered) with its settings untouched. Every change is
// written whole through the binding, whose owner stores it. Main thread only.
#pragma once

#include <QWidget>

#include "model/materials/MaterialContents.h"
#include "util/Binding.h"
#include "util/ColorPickerPresets.h"

#include <vector>

class QCheckBox;

namespace pivora {

class MaterialContentsEditor;

class BackgroundSidebarEditor : public QWidget {
    Q_OBJECT
public:
    BackgroundSidebarEditor(Binding<MaterialContents> contents, ColorPickerPresets presets,
                            std::vector<MaterialContents::ContentType> contentTypes, QWidget* parent = nullptr);
    void refresh();

    // The switch's value: whether the background is transparent.
    bool isTransparent() const;
    void setTransparent(bool transparent);

    QCheckBox* transparentSwitch() const { return m_switch; }
    // Null while the background is transparent.
    MaterialContentsEditor* contentsEditor() const { return m_editor; }

private:
    Binding<MaterialContents> m_contents;
    ColorPickerPresets m_presets;
    std::vector<MaterialContents::ContentType> m_types;
    QCheckBox* m_switch = nullptr;
    MaterialContentsEditor* m_editor = nullptr;
};

}  // namespace pivora
