// What choosing an entry of the Import or Export dropdown does (the same actions run from the Import
// and Export menus and the canvas menu's movie export): import a file onto the first device, the
// timeline or the background, mirror or record a connected phone, start presentation mode, save a
// snapshot, or open the render dialog with a named preset, each with its analytics event (location
// "toolbar_dropdown").
//
// The actions reach the window through ToolbarDropdownActionTarget; a document window's
// WindowController is adapted by `performToolbarDropdownAction(WindowController&, …)`. Pieces a window
// does not have yet (render dialog, canvas, audio clips) answer false, and the action tells the user
// so instead of pretending it worked, before it asks for a file or changes the document. Main thread
// only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/ToolbarDropdownItem.h"

namespace pivora {

class PivoraState;
class Shared;
class WindowController;

// A target refers to its window weakly: the import panels keep it until they close, and a window
// closed meanwhile answers no hub.
class ToolbarDropdownActionTarget {
public:
    virtual ~ToolbarDropdownActionTarget() = default;
    virtual std::shared_ptr<Shared> dropdownShared() const = 0;
    // Asks for one file of the allowed types (file name extensions; empty allows any) as a sheet on the
    // window; chosen runs only once the user confirmed a file. False when there is no window.
    virtual bool askForFile(const std::vector<std::string>& allowedTypes,
                            std::function<void(const std::string& file)> chosen) = 0;
    // Whether the window has a render dialog; asked before an export changes anything.
    virtual bool hasRenderDialog() const = 0;
    // Opens the render dialog with the named render preset; false when there is no render dialog.
    virtual bool renderWithPreset(const std::string& presetName) = 0;
    virtual void enterPresentation() = 0;
    virtual void shutterPressed() = 0;
    virtual bool hasRecordDeviceButton() const = 0;
    virtual void recordDeviceClicked() = 0;
    // Makes the mirror button enabled, visible and switched on; false when the window has none.
    virtual bool switchOnDeviceMirrorButton() = 0;
    // The canvas starts or stops mirroring as the button says; false without a canvas.
    virtual bool toggleDeviceMirror() = 0;
    // The prompt that asks to plug a phone in; completion(true) once one is connected.
    virtual void openDevicePluginPrompt(std::function<void(bool success)> completion) = 0;
    // Whether setSceneBackground can work; asked before the file panel opens.
    virtual bool canSetSceneBackground() const = 0;
    // The canvas makes the file the scene background; false without a canvas.
    virtual bool setSceneBackground(const std::string& file) = 0;
    // Tells the user why an action could not be carried out.
    virtual void showMessage(const std::string& text) = 0;
};

// What the actions call in areas that plug in later. Empty hooks take the fallbacks described.
struct ToolbarDropdownServices {
    // Records an analytics event; without it the event goes to the debug log.
    std::function<void(const std::string& event, const nlohmann::json& properties)> track;
    // Adds an audio file as a clip at the given time; without it audio cannot be imported.
    std::function<void(PivoraState& state, const std::string& file, double time)> addAudio;
    static ToolbarDropdownServices& shared();
};

void performToolbarDropdownAction(const std::shared_ptr<ToolbarDropdownActionTarget>& target,
                                  ToolbarDropdownItemAction action);
void performToolbarDropdownAction(WindowController& controller, ToolbarDropdownItemAction action);

// The name of the connected phone or tablet that can be mirrored or recorded, as the capture
// notifications last announced it; none while nothing is connected.
std::optional<std::string> connectedCaptureDeviceName();

// File types the import panels allow.
std::vector<std::string> readableImageTypes();
std::vector<std::string> audiovisualTypes();

}  // namespace pivora
