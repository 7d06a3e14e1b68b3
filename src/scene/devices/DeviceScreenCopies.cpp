// What a device's screens give to copies and to a moved document: static copies of the screen
// materials (a duplicate shows the pictures its source shows, not the source's live players), and
// clips pointed at where their missing video files went.
#include "platform/scenegraph/ImageData.h"
#include "platform/scenegraph/Material.h"
#include "scene/desktop/DesktopScreenCompositor.h"
#include "scene/desktop/DeviceDesktopScreen.h"
#include "scene/devices/Device.h"
#include "scene/devices/DeviceFoldDisplayEffect.h"
#include "scene/devices/DeviceScreen.h"
#include "scene/devices/DeviceScreenCopies.h"
#include "scene/devices/DeviceScreenServices.h"
#include "scene/devices/DeviceWebCapture.h"
#include "scene/devices/DeviceScreenSupport.h"
#include "scene/devices/ScreenImagePalette.h"
#include "state/PivoraState.h"

#include <filesystem>

namespace pivora {

std::shared_ptr<const ImageData> DeviceScreen::displayedImage() const {
    const MaterialPropertyContents contents = m_material->diffuse()->contents();
    if (const auto* pixels = std::get_if<std::shared_ptr<const ImageData>>(&contents)) return *pixels;
    if (const auto* source = std::get_if<std::shared_ptr<VideoFrameSource>>(&contents); source && *source)
        return (*source)->frameAt(0);
    return nullptr;
}

std::map<const Material*, std::shared_ptr<Material>> snapshotMaterialReplacements(const Device& device) {
    // The fold effect's updates change these materials; nothing moves while they are copied.
    std::lock_guard lock(device.foldDisplayEffectLock);
    // Copies without the fold hook and its arguments.
    std::map<const Material*, std::shared_ptr<Material>> replacements =
        device.foldDisplayEffect ? device.foldDisplayEffect->cleanMaterialCopies()
                                 : std::map<const Material*, std::shared_ptr<Material>>{};
    const auto primary = device.screenMaterial();
    const auto screens = device.deviceScreens();
    // A foldable's two displays are copied plainly, whatever they show.
    if (const auto& fold = device.metadata().foldDisplayEffect) {
        if (primary) replacements.try_emplace(primary.get(), primary->copy());
        for (const auto& screen : screens)
            if (screen->metadata().id == fold->innerScreenID) {
                replacements.try_emplace(screen->material().get(), screen->material()->copy());
                break;
            }
    }
    // A desktop's copy has the material's own hooks back, without the desktop or its values.
    std::vector<std::shared_ptr<DesktopScreenCompositor>> compositors{desktopScreenCompositor(device)};
    for (const auto& screen : screens) compositors.push_back(desktopScreenCompositor(*screen));
    for (const auto& compositor : compositors)
        if (auto copy = compositor ? compositor->snapshotMaterialCopy() : nullptr) replacements[compositor->material().get()] = copy;
    // Each display's copy shows the picture it shows now.
    auto showPicture = [&](const std::shared_ptr<Material>& material, std::shared_ptr<const ImageData> picture) {
        if (!material || !picture) return;
        auto& replacement = replacements[material.get()];
        if (!replacement) replacement = material->copy();
        replacement->diffuse()->setContents(std::move(picture));
    };
    if (auto image = device.currentScreenImage()) showPicture(primary, screenImageData(image));
    for (const auto& screen : screens) showPicture(screen->material(), screen->displayedImage());
    // A capture preview still on the screen is not the screen's picture: copies show what the
    // screen showed before it.
    if (const auto& preview = device.webCapture().preview;
        preview && primary && preview->material == primary && device.isShowingWebCapturePreview()) {
        auto& replacement = replacements[primary.get()];
        if (!replacement) replacement = primary->copy();
        replacement->diffuse()->setContents(preview->originalContents);
    }
    return replacements;
}

void locateMissingScreenVideos(Device& device) {
    auto state = device.documentState();
    if (!state) return;
    auto services = device.services();
    state->locateMissingScreenVideos(device.id(), [&](const std::string& url) -> std::optional<std::string> {
        const std::string path = localPathFromURL(url);
        std::error_code error;
        if (std::filesystem::exists(path, error)) return std::nullopt;
        auto located = services->locateMissingFile(path);
        if (!located) return std::nullopt;
        return "file://" + *located;
    });
}

}  // namespace pivora
