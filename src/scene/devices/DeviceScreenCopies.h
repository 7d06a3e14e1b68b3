// What a device's screens give to copies and to a moved document: static stand-ins for the live
// screen materials, and clips pointed at where their missing video files went.
#pragma once

#include <map>
#include <memory>

namespace pivora {

class Device;
class Material;

// Each of the device's live screen materials mapped to a new copy that shows the picture the screen
// shows now instead of a playing source (a foldable's two displays are copied whatever they show).
// For copies of the device's nodes (a duplicate device); the live materials are not changed.
std::map<const Material*, std::shared_ptr<Material>> snapshotMaterialReplacements(const Device& device);

// Points the device's clips whose video files are gone at where the device's services find them
// (the application asks the user "Where is …?"), once per missing file.
void locateMissingScreenVideos(Device& device);

}  // namespace pivora
