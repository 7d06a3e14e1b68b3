#include "ui/scene/AddObjectsView.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/scenegraph/Node.h"
#include "scene/devices/Device.h"
#include "ui/scene/SceneNodeEditors.h"

namespace pivora {

AddObjectsView::AddObjectsView(AddObjectsModel::CanvasSource canvas, QWidget* parent)
    : QWidget(parent), m_model(std::move(canvas)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto button = [&](const char* title, const char* name, std::function<void()> action) {
        auto* b = new QPushButton(QString::fromUtf8(title), content);
        b->setObjectName(QString::fromUtf8(name));
        connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] { run(action); });
        column->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    button("Add box", "addBoxButton", [this] { m_model.addBox(); });
    button("Add sphere", "addSphereButton", [this] { m_model.addSphere(); });
    button("Add floor", "addFloorButton", [this] { m_model.addFloor(); });
    chooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Import"), {},
                                            QStringLiteral("3D models (*.glb *.gltf *.obj *.fbx *.dae *.stl *.ply *.3ds)"))
            .toStdString();
    };
    button("Import", "importButton", [this] {
        const auto path = chooseImportFile ? chooseImportFile() : std::string();
        if (!path.empty()) m_model.importFile(path);
    });
    button("Deselect", "deselectButton", [this] { m_model.deselect(); });

    // The document's own props stand beside the devices and are saved, moved and undone like them.
    auto* propsTitle = new QLabel(QStringLiteral("Props"), content);
    column->addWidget(propsTitle, 0, Qt::AlignHCenter);
    button("Add Floor", "addFloorPropButton", [this] { m_model.addProp(ScenePropKind::floor); });
    button("Add Box", "addBoxPropButton", [this] { m_model.addProp(ScenePropKind::box); });

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_selectionRow = new QWidget(content);
    auto* selection = new QVBoxLayout(m_selectionRow);
    selection->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    m_delete = new QPushButton(m_selectionRow);
    m_delete->setObjectName(QStringLiteral("deleteNodeButton"));
    m_clone = new QPushButton(m_selectionRow);
    m_clone->setObjectName(QStringLiteral("cloneNodeButton"));
    connect(m_delete, &QPushButton::clicked, this, [this] { run([this] { m_model.deleteSelected(); }); });
    connect(m_clone, &QPushButton::clicked, this, [this] { run([this] { m_model.cloneSelected(); }); });
    row->addWidget(m_delete);
    row->addWidget(m_clone);
    selection->addLayout(row);
    m_editor = new EditObjectView(nullptr, m_selectionRow);
    // The editor writes straight into the node; the canvas shows it and the document keeps it.
    connect(m_editor, &EditObjectView::nodeChanged, this, [this] { m_model.sceneDidChange(); });
    selection->addWidget(m_editor);
    column->addWidget(m_selectionRow);

    m_model.changed = [this] { refresh(); };
    refresh();
}

AddObjectsView::~AddObjectsView() { m_model.changed = nullptr; }

void AddObjectsView::run(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Couldn’t add the object"), QString::fromUtf8(error.what()));
    }
}

void AddObjectsView::refresh() {
    const auto& node = m_model.selectedNode();
    m_selectionRow->setVisible(bool(node));
    m_delete->setText(QString::fromStdString(m_model.deleteTitle()));
    m_clone->setText(QString::fromStdString(m_model.cloneTitle()));
    // A deleted object is let go of at once; the editor follows every new selection.
    if (node != m_editor->selectedNode()) m_editor->setSelectedNode(node);
}

}  // namespace pivora
