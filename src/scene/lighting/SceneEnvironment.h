// The twelve built-in lighting environments and their image cache. An environment is named by the
// file name of its map (its id). Maps come from the download host when one is set (a setting
// shared with scene downloads: "<host>/environments/<id>"), else from the environments this build
// draws itself (resources folder "environments/"), and are kept in the folder "Environments" of the
// application's support folder; later uses read the cached file. There is no in-memory cache: a
// fetch reads and decodes the file again.
//
// Everything here may run on any thread; fetches of one id are not coalesced, and each replaces
// the cached file as a whole.
#pragma once

#include "platform/graphics/ImageRef.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pivora {

struct ImageData;

struct SceneEnvironment {
    std::string id;    // file name of the map, on the host and in the cache
    std::string name;  // shown by the editor

    static const std::vector<SceneEnvironment>& builtInEnvironments();
    // The first entry whose id equals `id` exactly (letter case matters).
    static std::optional<SceneEnvironment> builtInEnvironment(const std::string& id);

    // The cache folder, created when missing (a failure to create it is ignored).
    static std::filesystem::path cacheFolder();
    // Where maps are fetched from: "<host>/environments/" when a download host is set, else the
    // file URL of the built-in environments folder.
    static std::string baseURL();

    // The cached picture of `id`, or the one fetched now (written to the cache first). None when
    // the fetched bytes hold no picture. Throws pivora::Error when the fetch or the cache write
    // fails. HDR maps come back as linear RGBA32F, other pictures as sRGB RGBA8.
    static std::shared_ptr<const ImageData> fetchImage(const std::string& id);
    // Removes the cache folder and everything in it; failures are ignored.
    static void eraseCache();

    // Sounds the system beep; set by the application's start-up (nothing sounds without it).
    static void setBeep(std::function<void()> beep);
    static void beep();

    friend bool operator==(const SceneEnvironment&, const SceneEnvironment&) = default;
};

// A picture handle holding the image's pixels: linear float images as RGBA32FPx4 without a colour
// space (the material path keeps them linear), others as sRGB RGBA8888.
ImageRef imageRefFromImageData(const ImageData& image);

// Makes environment-preset settings render through the catalogue (the renderable is the map as a
// picture). Called by the scene library's start-up hooks.
void installEnvironmentRenderHook();

}  // namespace pivora
