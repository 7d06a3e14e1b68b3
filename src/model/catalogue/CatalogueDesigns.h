// Which of our generated device designs stands for each catalogue scene. The catalogue names
// ninety scenes; they are drawn by a dozen table-driven generators (model/devices/BuiltInDeviceScenes),
// chosen here from the entry's categories and family with a few named exceptions (foldables, the
// browser window, home displays, displays and computers).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pivora {

// The generated design for a scene name: a design's own name ("phone", "laptop", …) gives itself;
// a catalogue entry's name (any letter case) gives its design; anything else gives nullopt.
std::optional<std::string> builtInDesignForScene(const std::string& sceneName);

// Every design a scene shows, left to right: one for a single-device scene, several for a scene of
// the catalogue's multi-device category (a family of devices, a phone with a laptop, two or three
// phones); empty for an unknown name.
std::vector<std::string> builtInDesignsForScene(const std::string& sceneName);

// The catalogue's own spelling of a scene name given in any letter case; the design names and
// unknown names come back unchanged.
std::string canonicalSceneName(const std::string& sceneName);

}  // namespace pivora
