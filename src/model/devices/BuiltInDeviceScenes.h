// The built-in device scenes: our own generic device designs (phone, tablet, laptop, monitor,
// watch, television, foldable) built from the scene graph's shapes. Each scene holds one authored
// root node named "Device" carrying the node and material names the device code searches for
// ("Main", "Screen", "Glass_Screen", "Screen_Light", "Shadow", "artboardPlaceholder", "Hinge" on
// the lidded laptop, and the "_colorable", "_band_colorable" and "_clayable" material markers). The
// screen plane's size and corner radius follow from the device's metadata: its pixel size times the
// design's scene units per pixel.
//
// The asset generator under assets/ writes these scenes as glTF at build time; tests build them in
// memory. Sizes are in metres, the device stands upright with its screen facing +Z.
#pragma once

#include "model/devices/DeviceMetadata.h"

#include <memory>
#include <string>
#include <vector>

namespace pivora {

class Scene;

struct BuiltInDeviceScene {
    std::string name;         // "phone", "tablet", ... (also the file name without extension)
    DeviceMetadata metadata;  // what a device loaded from the scene carries
    double screenCornerRadiusPixels = 0;
    double metresPerPixel = 0;  // screen plane size = pixel size × this (in the plane's own units)
    std::shared_ptr<Scene> scene;
};

// The names in catalogue order.
const std::vector<std::string>& builtInDeviceSceneNames();
// Builds one scene; throws pivora::Error for a name that is not built in.
BuiltInDeviceScene generateBuiltInDeviceScene(const std::string& name);

}  // namespace pivora
