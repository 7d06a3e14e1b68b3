// Writes the built-in device scenes: for every name given, <dir>/<name>.glb (the scene) and
// <dir>/<name>.json (the metadata a device loaded from it carries).
#include "model/devices/BuiltInDeviceScenes.h"
#include "platform/foundation/Codable.h"
#include "platform/scenegraph/SceneFile.h"

#include <exception>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " <output folder> <scene name>...\n";
        return 2;
    }
    const std::string folder = argv[1];
    try {
        for (int i = 2; i < argc; ++i) {
            const auto generated = pivora::generateBuiltInDeviceScene(argv[i]);
            pivora::writeScene(*generated.scene, folder + "/" + generated.name + ".glb");
            std::ofstream json(folder + "/" + generated.name + ".json", std::ios::trunc);
            json << pivora::encodeJSON(generated.metadata, 2) << "\n";
            if (!json) throw pivora::Error("The metadata of " + generated.name + " could not be written.");
        }
    } catch (const std::exception& error) {
        std::cerr << "device scenes: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
