// The device scenes a document can be built on: the stage of a user's own model ("Custom Model")
// and the catalogue entries, which are the built-in device scenes plus any scene document already
// downloaded into the local scenes folder. Also installs what the document state needs of scene
// assembly at start-up (scene lookup by name, the archived classes of custom scenes and labels).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pivora {

class DeviceScene;

struct SceneCatalogueEntry {
    std::string name;
    std::string displayName;
};

// Built-in entries in catalogue order, then downloaded ones by name.
std::vector<SceneCatalogueEntry> sceneCatalogueEntries();
// "Custom Model" gives the custom stage; other names are matched case-insensitively against the
// catalogue; an unknown name gives null.
std::shared_ptr<DeviceScene> makeDeviceScene(const std::string& name);

// Installs the document state's hooks into scene assembly. Idempotent.
void installSceneAssemblyHooks();

}  // namespace pivora
