// The add-objects page of the scene editor: puts auxiliary objects ("aux-box", "aux-sphere",
// "aux-floor", or a whole model file as "aux-import") into the "Props" group of the scene the front
// document's canvas shows, keeps one of them selected, deletes or clones it, and follows clicks on
// the canvas ("pivora.editor.hittest"). Auxiliary objects are plain scene nodes kept and archived
// with the document's custom scene; they are not devices. The page also adds the document's own
// floor and box props (devices with a surface, undoable). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/devices/DeviceMetadata.h"
#include "platform/foundation/NotificationCenter.h"

namespace pivora {

class CanvasViewController;
class Device;
class Node;

class AddObjectsModel {
public:
    using CanvasSource = std::function<std::shared_ptr<CanvasViewController>()>;
    // Works on the canvas `canvas` gives (by default the front document's), listening for canvas
    // clicks on that canvas's document.
    explicit AddObjectsModel(CanvasSource canvas = frontDocumentCanvas);
    ~AddObjectsModel();
    AddObjectsModel(const AddObjectsModel&) = delete;
    AddObjectsModel& operator=(const AddObjectsModel&) = delete;

    static std::shared_ptr<CanvasViewController> frontDocumentCanvas();

    // Each returns the added node (selected), or null when there is no canvas showing a scene.
    std::shared_ptr<Node> addBox();
    std::shared_ptr<Node> addSphere();
    std::shared_ptr<Node> addFloor();
    // Reads a model or scene file (glTF/GLB, OBJ, FBX, DAE, STL, PLY, 3DS) and adds its root as
    // "aux-import". Throws pivora::Error with one sentence when the file cannot be read; nothing
    // changes then.
    std::shared_ptr<Node> importFile(const std::string& path);
    // The document's own props ("Add Floor", "Add Box" undo steps); throws the canvas's error.
    std::shared_ptr<Device> addProp(ScenePropKind kind);

    void deselect() { select(nullptr); }
    void deleteSelected();
    // A copy of the selection sharing its geometry, named after it with " clone", one bounding-box
    // width further along x; selected. Null without a selection.
    std::shared_ptr<Node> cloneSelected();
    // A canvas click: the first hit node whose name contains "aux", else nothing, is selected.
    void handleCanvasClick(const Notification& notification);

    const std::shared_ptr<Node>& selectedNode() const { return m_selected; }
    // "Delete aux-box" / "Clone aux-box" ("Node" for a node without a name).
    std::string deleteTitle() const;
    std::string cloneTitle() const;
    // Called after every change of the selection or the scene.
    std::function<void()> changed;
    // An object was changed in place (by the node editor): the document is marked edited and the
    // canvas draws again.
    void sceneDidChange();

private:
    std::shared_ptr<Node> add(std::shared_ptr<Node> node);
    void select(std::shared_ptr<Node> node);
    void listenToClicks();

    CanvasSource m_canvas;
    std::shared_ptr<Node> m_selected;
    NotificationObserverBag m_observers;
    std::weak_ptr<NotificationCenter> m_listeningTo;
};

}  // namespace pivora
