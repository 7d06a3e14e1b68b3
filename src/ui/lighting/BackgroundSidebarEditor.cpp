#include "ui/lighting/BackgroundSidebarEditor.h"

#include "ui/editors/MaterialContentsEditor.h"
#include "ui/format/SidebarControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pivora {

BackgroundSidebarEditor::BackgroundSidebarEditor(Binding<MaterialContents> contents, ColorPickerPresets presets,
                                                 std::vector<MaterialContents::ContentType> contentTypes, QWidget* parent)
    : QWidget(parent), m_contents(std::move(contents)), m_presets(std::move(presets)), m_types(std::move(contentTypes)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 3, 0, 3);
    rowLayout->addWidget(new SidebarLabel("checkerboard.rectangle", "Transparent", false, row));
    rowLayout->addStretch(1);
    m_switch = new QCheckBox(row);
    m_switch->setObjectName("transparentBackground");
    m_switch->setAccessibleName("Transparent");
    rowLayout->addWidget(m_switch);
    column->addWidget(row);
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { setTransparent(on); });
    refresh();
}

bool BackgroundSidebarEditor::isTransparent() const {
    return m_contents().contentType == MaterialContents::ContentType::transparent;
}

void BackgroundSidebarEditor::setTransparent(bool transparent) {
    using T = MaterialContents::ContentType;
    auto contents = m_contents();
    if (transparent != (contents.contentType == T::transparent)) {
        if (transparent) {
            contents.contentTypeBeforeTransparency = contents.contentType;
            contents.contentType = T::transparent;
        } else {
            contents.contentType = contents.contentTypeBeforeTransparency.value_or(T::color);
            contents.contentTypeBeforeTransparency.reset();
        }
    }
    m_contents.write(contents);
    refresh();
}

void BackgroundSidebarEditor::refresh() {
    const bool transparent = isTransparent();
    {
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(transparent);
    }
    if (transparent) {
        delete m_editor;
        m_editor = nullptr;
        return;
    }
    if (!m_editor) {
        m_editor = new MaterialContentsEditor(m_contents, m_presets, m_types, "Scene Background Type Changed", true, this);
        layout()->addWidget(m_editor);
    }
    m_editor->refresh();
}

}  // namespace pivora
