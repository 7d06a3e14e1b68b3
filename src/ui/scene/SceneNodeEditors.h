// The editors of the internal scene-preparation tools for one live scene node.
//
// `Edit3DProperties` edits one three-component value (a position, a scale or Euler angles): a number
// field per component with a drag strip under it that scrubs the value, and one "Step" field whose
// value is a single user setting ("step", default 0.01) shared by every group and kept across
// launches. `EditObjectView` is the node editor: name, the three groups, the first material's colour,
// metalness and roughness, and the own parameters of a box (`BoxEditor`) or a floor (`FloorEditor`).
// Every edit writes straight into the live node or geometry and then sends `nodeChanged`; nothing
// registers undo or posts a notification: these are authoring tools, not document edits.
// Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "platform/foundation/Published.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace pivora {

class BoxGeometry;
class ColorWell;
class FloorGeometry;
class Material;
class Node;

// The drag step the strips share ("step" in the user defaults).
double sceneNodeDragStep();
void setSceneNodeDragStep(double step);

// One change event of a drag strip: the value after it. ⌘ (Ctrl here) with ⇧ makes the step a tenth,
// ⇧ alone ten times; only the direction of the horizontal translation since the last event counts.
double scrubbedValue(double value, double translation, double lastTranslation, double step,
                     Qt::KeyboardModifiers modifiers);

class EditProperty : public QWidget {
    Q_OBJECT
public:
    EditProperty(const QString& name, std::function<double()> get, std::function<void(double)> set,
                 QWidget* parent = nullptr);
    void refresh();
    QDoubleSpinBox* field() const { return m_field; }
    QWidget* strip() const { return m_strip; }
    // A change event of the strip's drag at `translation` points from where it began.
    void dragChanged(double translation, Qt::KeyboardModifiers modifiers);
    double lastValue() const { return m_lastValue; }

private:
    std::function<double()> m_get;
    std::function<void(double)> m_set;
    QDoubleSpinBox* m_field = nullptr;
    QWidget* m_strip = nullptr;
    double m_lastValue = 0;
};

class Edit3DProperties : public QWidget {
    Q_OBJECT
public:
    using Getter = std::function<double()>;
    using Setter = std::function<void(double)>;
    Edit3DProperties(const QString& name, Getter x, Setter setX, Getter y, Setter setY, Getter z, Setter setZ,
                     QWidget* parent = nullptr);
    void refresh();
    EditProperty* component(int index) const { return m_components[index]; }
    QDoubleSpinBox* stepField() const { return m_step; }

private:
    QDoubleSpinBox* m_step = nullptr;
    EditProperty* m_components[3] = {};
    AnyCancellable m_stepObserver;
};

class BoxEditor : public QWidget {
    Q_OBJECT
public:
    BoxEditor(std::shared_ptr<BoxGeometry> box, std::function<void()> changed, QWidget* parent = nullptr);
    void refresh();

private:
    std::shared_ptr<BoxGeometry> m_box;
    std::vector<std::function<void()>> m_refreshers;
};

class FloorEditor : public QWidget {
    Q_OBJECT
public:
    FloorEditor(std::shared_ptr<FloorGeometry> floor, std::function<void()> changed, QWidget* parent = nullptr);
    QSlider* reflectivity() const { return m_reflectivity; }
    void refresh();

private:
    std::shared_ptr<FloorGeometry> m_floor;
    QSlider* m_reflectivity = nullptr;
};

class EditObjectView : public QWidget {
    Q_OBJECT
public:
    explicit EditObjectView(std::shared_ptr<Node> selectedNode, QWidget* parent = nullptr);
    // Shows and edits another node at once (the host's selection changed).
    void setSelectedNode(std::shared_ptr<Node> node);
    const std::shared_ptr<Node>& selectedNode() const { return m_node; }

    // The node's first material, made first when missing: an empty geometry for a node without one,
    // a white material for a geometry without one. An existing geometry is never replaced.
    static std::shared_ptr<Material> material(Node& node);

    QLineEdit* nameField() const { return m_name; }
    QLabel* title() const { return m_title; }
    Edit3DProperties* group(int index) const { return m_groups[index]; }
    ColorWell* colorWell() const { return m_color; }
    QSlider* metalness() const { return m_metalness; }
    QSlider* roughness() const { return m_roughness; }
    BoxEditor* boxEditor() const { return m_box; }
    FloorEditor* floorEditor() const { return m_floor; }

signals:
    void nodeChanged();

private:
    void rebuild();
    void refresh();
    std::shared_ptr<Node> m_node;
    QWidget* m_content = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_title = nullptr;
    Edit3DProperties* m_groups[3] = {};
    ColorWell* m_color = nullptr;
    QSlider* m_metalness = nullptr;
    QSlider* m_roughness = nullptr;
    BoxEditor* m_box = nullptr;
    FloorEditor* m_floor = nullptr;
    // Our nodes have no "no name" apart from the empty name: one the user cleared shows as empty.
    bool m_nameEdited = false;
};

}  // namespace pivora
