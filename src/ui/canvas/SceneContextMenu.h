// The canvas's right-click menus: for the empty background (exports, fade, white or black), for a
// device (select, screen media, case colour, shadow, pose, replace, duplicate, delete; props get only
// select, duplicate and delete), for the shadow choices, for a 2D overlay placed in the scene, and
// for a device's 3D label. The menus are
// built afresh each time from the document; each item re-reads what it needs through weak
// references when chosen, so a document closed meanwhile makes it do nothing. What a menu cannot do
// in this build is shown disabled with the reason as its tool tip. Main thread only.
#pragma once

#include "canvas/operations/SceneContextTarget.h"
#include "platform/foundation/Uuid.h"

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QWidget;

namespace pivora {

class Device;
class PivoraState;
class Shared;

// What the menus reach outside the document: the window's commands and the canvas's selection.
struct SceneContextMenuActions {
    std::weak_ptr<Shared> shared;
    QWidget* window = nullptr;
    std::function<void(const std::shared_ptr<Device>&)> selectDevice;
    std::function<void()> exportImage;
    std::function<void()> exportMovie;
    std::function<void(const std::shared_ptr<Device>&)> duplicateDevice;
    std::function<void(const std::shared_ptr<Device>&)> deleteDevice;
    std::function<void(const std::shared_ptr<Device>&, const std::string& position)> editLabel;
    // Selecting and editing a 2D overlay (the canvas selects it for both).
    std::function<void(const Uuid& overlayID)> selectOverlay;
    std::function<void(const Uuid& overlayID)> editOverlay;
    std::function<bool()> duplicationInProgress;
    // Asks for media files; the default opens a file panel (several files only when `several`).
    std::function<std::vector<std::string>(QWidget* window, bool several)> chooseMediaFiles;
};

// The menu opens only while the document is edited with its editing chrome shown.
bool canOpenSceneContextMenu(const PivoraState& state);

// The menu for a target; an empty menu without a document.
QMenu* sceneContextMenu(const SceneContextTarget& target, const SceneContextMenuActions& actions, QWidget* parent);
QMenu* backgroundContextMenu(const SceneContextMenuActions& actions, QWidget* parent);
QMenu* deviceContextMenu(const std::shared_ptr<Device>& device, const SceneContextMenuActions& actions, QWidget* parent);
QMenu* makeShadowsMenu(const std::shared_ptr<Device>& device, const std::shared_ptr<PivoraState>& state, QWidget* parent);
// The menu of one 2D overlay: replace its picture (or edit its text), select it, its animation
// preset, delete it. Nothing without the overlay in the document.
QMenu* overlayContextMenu(const Uuid& overlayID, const SceneContextMenuActions& actions, QWidget* parent);
QMenu* sceneLabelContextMenu(const std::shared_ptr<Device>& device, const std::string& position,
                             const SceneContextMenuActions& actions, QWidget* parent);

// "Select " and the device's name among the shown devices (" (n)" when several share it).
std::string deviceDisplayName(const Device& device, const PivoraState& state);

}  // namespace pivora
